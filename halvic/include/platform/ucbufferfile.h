// A file with its own buffer (64 KB by default) for large sequential reads
// and writes. Opened with a mode containing "r" it buffers reads; otherwise
// it buffers writes.
#ifndef HALVIC_PLATFORM_UCBUFFERFILE_H
#define HALVIC_PLATFORM_UCBUFFERFILE_H

#include <cstdio>
#include <ctime>
#include <string>

#include "ucfile.h"

class CUCBufferFile : public IUCFile, public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    static constexpr uint32_t kMaxBufferSize = 65536;
    static constexpr uint32_t kMinBufferSize = 1024;
    // Buffered writes older than this reach the disk with the next write.
    static constexpr time_t kWriteOutSeconds = 5;

    CUCBufferFile() = default;
    ~CUCBufferFile() override;

    uint32_t AddReference() override { return CReferenceControlT::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT::ReleaseReference(); }

    int fopen(const std::string& name, const std::string& mode) override;
    // A failed write-out of buffered bytes or a failed close gives RV_ERROR_IO_FAILED.
    int fclose() override;
    int fseek(int64_t offset, int origin) override;
    int fflush() override;
    // In write mode the count given, or -1 when buffered bytes could not be
    // written to the disk (they are dropped).
    int64_t fwrite(const void* bytes, int64_t count) override;
    int64_t fwrite(const std::string& text) override;
    int64_t fread(void* buffer, int64_t count) override;
    int32_t ftell() override;
    int feof() override;
    int Lock(bool lock, bool retry) override;
    std::string GetFileName() override { return m_fileName; }
    void SetBufferSize(uint32_t bytes) override;

    // Bytes held in the buffer (write mode) or not yet read (read mode).
    uint32_t BufferedBytes() const;

private:
    bool WriteOut();
    void DropBuffer();
    int64_t Position();

    FILE* m_fp = nullptr;
    char m_buffer[kMaxBufferSize];
    uint32_t m_readPos = 0;
    uint32_t m_filled = 0;
    bool m_readMode = true;
    std::string m_fileName;
    uint32_t m_bufferSize = kMaxBufferSize;
    time_t m_lastWriteTime = 0;
};

#endif
