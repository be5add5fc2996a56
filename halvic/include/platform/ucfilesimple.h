// The thin file over the C library's buffered files, and the read-only file
// over bytes in memory.
#ifndef HALVIC_PLATFORM_UCFILESIMPLE_H
#define HALVIC_PLATFORM_UCFILESIMPLE_H

#include <cstdio>
#include <string>

#include "ucfile.h"

class CUCFileSimple : public IUCFile, public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    CUCFileSimple() = default;
    ~CUCFileSimple() override;

    uint32_t AddReference() override { return CReferenceControlT::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT::ReleaseReference(); }

    int fopen(const std::string& name, const std::string& mode) override;
    int fclose() override;
    int fseek(int64_t offset, int origin) override;
    int fflush() override;
    int64_t fwrite(const void* bytes, int64_t count) override;
    int64_t fwrite(const std::string& text) override;
    int64_t fread(void* buffer, int64_t count) override;
    int32_t ftell() override;
    int feof() override;
    int Lock(bool lock, bool retry) override;
    std::string GetFileName() override { return m_fileName; }
    void SetBufferSize(uint32_t) override {}

private:
    FILE* m_fp = nullptr;
    std::string m_fileName;
};

// fopen's name argument is the content itself; the file can only be read.
class CUCFileMemory : public IUCFile, public CReferenceControlT<CSingleThreadMutexWrapper> {
public:
    CUCFileMemory() = default;
    ~CUCFileMemory() override = default;

    uint32_t AddReference() override { return CReferenceControlT::AddReference(); }
    uint32_t ReleaseReference() override { return CReferenceControlT::ReleaseReference(); }

    int fopen(const std::string& content, const std::string& mode) override;
    int fclose() override { return 0; }
    // Offsets count as in the C library (from the end: length + offset); a
    // target outside 0..length is refused with RV_ERROR_INVALID_ARG.
    int fseek(int64_t offset, int origin) override;
    int fflush() override { return 0; }
    int64_t fwrite(const void* bytes, int64_t count) override;
    int64_t fwrite(const std::string& text) override;
    int64_t fread(void* buffer, int64_t count) override;
    int32_t ftell() override { return m_position; }
    int feof() override;
    int Lock(bool, bool) override { return 0; }
    std::string GetFileName() override { return std::string(); }
    void SetBufferSize(uint32_t) override {}

private:
    std::string m_content;
    int32_t m_position = 0;
};

#endif
