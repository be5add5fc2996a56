// Reading FLV files of recorded lectures tag by tag: a finished file, a file
// still being downloaded (growing), or bytes held in memory; and a lecture
// recorded as several FLV files in one folder read as one stream.
#ifndef HALVIC_FLASH1_FLV_FLVREADER_H
#define HALVIC_FLASH1_FLV_FLVREADER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "refctl.h"
#include "ucfile.h"
#include "ucflvtag.h"

class CFlvReader {
public:
    // A growing file is not read before it holds this many bytes.
    static constexpr int32_t kMinGrowingHeaderSize = 16384;

    CFlvReader() = default;
    virtual ~CFlvReader();
    CFlvReader(const CFlvReader&) = delete;
    CFlvReader& operator=(const CFlvReader&) = delete;

    // Opens a file. aPlainHeader: no service block after the 13-byte header.
    // aFinished: the file is complete (buffered reads); otherwise it is still
    // growing and every tag is read afresh from the read position.
    // RV_ERROR_WRONG_STATUS when a file is already open; else the open result.
    virtual int Open(const std::string& aPath, bool aPlainHeader, bool aIgnored, bool aFinished);
    // Reads a package's bytes as a finished plain-header file.
    virtual int OpenMemory(CDataPackage* aPackage);
    virtual int Close();
    // The file header (and the service block when the file has one).
    // RV_ERROR_FAILURE when not open, or when a growing file is still under 16 KiB.
    virtual int ReadHeader(CFlvFileHeader& aHeader);
    // The next tag, one reference handed to aTag. On a growing file 0 may
    // come without a tag (not all of it there yet): check aTag.
    // Finished file: RV_ERROR_WRONG_STATUS at a reported end of file, RV_ERROR_FAILURE on a short read,
    // RV_ERROR_END_OF_DATA for an undecodable tag header, RV_ERROR_FAILURE for a bad trailer.
    virtual int GetNextTag(CSmartPointer<CUCFlvTag>& aTag);
    virtual int IsEof();
    // The file position; 0xFFFFFFFF when no file is open.
    virtual uint32_t Tell();
    // Origin 0 set, 1 current, 2 end; the read position stays.
    virtual int Seek(int32_t aOffset, int aOrigin);
    // The tag that ends at the current position, and its offset.
    virtual int GetRTag(CSmartPointer<CUCFlvTag>& aTag, uint32_t& aOffset);
    // Declares the file complete and reopens it at the read position.
    virtual int SetFinished();
    virtual const std::string& GetPath() const { return m_path; }
    virtual bool IsFinished() const { return m_bFinished; }

    // Offset just after the last whole tag read (or after the header).
    uint32_t GetReadPosition() const { return m_readPos; }

protected:
    // Opens m_path again with "rb" on the existing file object.
    int ReopenAtReadPosition();
    // Bytes of the file from aPosition on as far as known; -1 when unknown.
    int64_t BytesAfter(int64_t aPosition);

    CSmartPointer<IUCFile> m_flvFile;
    bool m_plainHeader = true;
    bool m_bFinished = false;
    uint32_t m_readPos = 0;
    std::string m_path;
    // Size of a finished or in-memory file (-1 when not known).
    int64_t m_fileSize = -1;
    // The file object's position as the reader moved it: asking the file
    // costs a system call per tag.
    int64_t m_filePos = 0;
};

// A lecture recorded as several FLV files of one folder, read as one stream:
// tag time stamps are shifted by each file's start time; seeking works by
// byte offset across the files or by time.
class CFlvMultiReader : public CFlvReader {
public:
    struct CFlvEntry {
        std::string m_strName;
        uint32_t dwStartTimeStamp = 0;
        int32_t m_FileSize = 0;  // 0: not on disk (yet)
    };

    CFlvMultiReader() = default;
    ~CFlvMultiReader() override;

    // aFolder ends with a separator; file names are appended as they are.
    // aApplyStartTimes adds each file's start time to its tags' time stamps.
    // RV_ERROR_INVALID_ARG for an empty folder. No file is opened yet.
    int Open(const std::string& aFolder, bool aPlainHeader, bool aApplyStartTimes, bool aIgnored) override;
    int OpenMemory(CDataPackage* aPackage) override;
    int Close() override;
    int ReadHeader(CFlvFileHeader& aHeader) override;
    int GetNextTag(CSmartPointer<CUCFlvTag>& aTag) override;
    int IsEof() override;
    // Offset across all files. When the current file could not be opened,
    // the sizes of the files before it; 0xFFFFFFFF when no file is current
    // or a size before it is not known (yet).
    uint32_t Tell() override;
    // Origin 0: byte offset across all files; 2: end of the last file;
    // -1: by time (ms), opening the file that holds the time, header read.
    int Seek(int32_t aOffset, int aOrigin) override;
    int GetRTag(CSmartPointer<CUCFlvTag>& aTag, uint32_t& aOffset) override;

    // Appends a file; the first one is opened at once.
    int AddFlv(const std::string& aName, uint32_t aStartTimeStamp);
    // 1 when every file is on disk with a size; measures missing ones again.
    // A file that cannot be opened makes the one before it measured again too.
    int CheckAllDownloaded();
    // Sum of the sizes of the first n files.
    uint32_t GetSizeBefore(uint32_t n);

    int32_t GetCurrentIndex() const { return m_currentIndex; }
    const std::vector<CFlvEntry>& GetFiles() const { return m_flvs; }

private:
    // Opens the current file, reads its header and first tag.
    int OpenCurrentAndReadFirst(CSmartPointer<CUCFlvTag>& aTag);
    int OpenEntry(int32_t aIndex);
    void ShiftTimeStamp(CUCFlvTag* aTag) const;
    std::string EntryPath(int32_t aIndex) const { return m_strFolder + m_flvs[aIndex].m_strName; }
    // The file's size; -1 when it cannot be opened.
    static int32_t MeasureFile(const std::string& aPath);

    std::string m_strFolder;
    std::vector<CFlvEntry> m_flvs;
    int32_t m_currentIndex = -1;
    bool m_filesPlainHeader = true;
    bool m_applyStartTimes = false;
    bool m_allPresent = false;
};

#endif
