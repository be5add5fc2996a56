/*
 * Reads FLV data tag by tag through one file object: from a finished file, a growing file, memory,
 * or a list of files presented as one stream. A caller opens, reads the header, then asks for tags
 * until an error or, on a growing file, an empty result. The single-file reader keeps two offsets:
 * the read position, which passes a tag only once its body and trailer are in, and the file
 * position, which follows the file object. The multi-file reader applies the same steps to the
 * current entry and moves to the next one when a tag read fails with anything but end of data.
 */
#include "flvreader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "logwrapper.h"
#include "resultcode.h"

// __LINE__ expands where the macro is used, so the reported line is that of the failed check and
// not of this definition.
#define READER_ASSERT(cond) UC_ASSERTE_AS(UC_AT("flvreader.h", __LINE__), cond, #cond)

namespace {

// A package over caller memory holding the bytes just read.
struct CReadBuffer {
    // aSize is the room in the buffer and aRead the part that holds data, so a short read is
    // passed on as a shorter package. The buffer belongs to the caller and must outlive this
    // object.
    CReadBuffer(char* aData, uint32_t aSize, uint32_t aRead) : package(aSize, aData, 0, aRead) {}
    CDataPackage package;
};

}  // namespace

// ---- single file --------------------------------------------------------------------

CFlvReader::~CFlvReader() { CFlvReader::Close(); }

// An open file is not replaced; Close has to come first. After a failed fopen the path, flags and
// positions are set all the same, but m_flvFile is null again, which is how the other methods
// recognise a reader that is not open.
int CFlvReader::Open(const std::string& aPath, bool aPlainHeader, bool, bool aFinished) {
    if (m_flvFile)
        return RV_ERROR_WRONG_STATUS;
    // The kind chosen here stays with the object: later reopening calls fopen on this same object
    // as long as it exists.
    m_flvFile = CreateUCFile(aFinished ? UC_FILE_BUFFER : UC_FILE_SIMPLE);
    READER_ASSERT(m_flvFile.Get());
    int rv = RV_ERROR_FAILURE;
    if (m_flvFile) {
        rv = m_flvFile->fopen(aPath, "rb");
        if (RV_FAILED(rv))
            m_flvFile = nullptr;
    }
    m_plainHeader = aPlainHeader;
    m_bFinished = aFinished;
    m_path = aPath;
    m_readPos = 0;
    m_filePos = 0;
    // -1 stands for an unknown size and switches off the size check in GetNextTag. A growing file
    // keeps it, since BytesAfter measures such a file at each call.
    m_fileSize = -1;
    if (RV_SUCCEEDED(rv) && aFinished) {
        struct stat st;
        if (::stat(aPath.c_str(), &st) == 0)
            m_fileSize = st.st_size;
    }
    return rv;
}

int CFlvReader::OpenMemory(CDataPackage* aPackage) {
    if (m_flvFile)
        return RV_ERROR_WRONG_STATUS;
    m_flvFile = CreateUCFile(UC_FILE_MEMORY);
    if (!m_flvFile)
        return RV_ERROR_FAILURE;
    // The content itself is handed to fopen in the place of a path. A null package gives an empty
    // file. m_path is not touched, and because the file counts as finished, its size comes from
    // m_fileSize and not from a path on disk.
    const std::string content = aPackage ? aPackage->FlattenPackage() : std::string();
    int rv = m_flvFile->fopen(content, "rb");
    if (RV_FAILED(rv)) {
        m_flvFile = nullptr;
        return rv;
    }
    m_plainHeader = true;
    m_bFinished = true;
    m_readPos = 0;
    m_filePos = 0;
    m_fileSize = static_cast<int64_t>(content.size());
    return rv;
}

// May be called repeatedly, also when nothing is open. Flags and positions keep their values until
// the next open sets them.
int CFlvReader::Close() {
    if (m_flvFile) {
        m_flvFile->fclose();
        m_flvFile = nullptr;
    }
    return RV_OK;
}

// A finished file uses the size stored when it was opened, which saves a system call per tag; a
// growing one is measured each time. With 1100 bytes and position 1011 the result is 89.
int64_t CFlvReader::BytesAfter(int64_t aPosition) {
    int64_t size = m_fileSize;
    if (!m_bFinished) {
        struct stat st;
        size = ::stat(m_path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
    return size < 0 ? -1 : size - aPosition;
}

// Reads from where the file object stands, so that must be the start of the file. On success both
// offsets point at the first tag.
int CFlvReader::ReadHeader(CFlvFileHeader& aHeader) {
    if (!m_flvFile) {
        READER_ASSERT(m_flvFile.Get());
        return RV_ERROR_FAILURE;
    }
    if (!m_bFinished) {
        struct stat st;
        // A file that cannot be measured counts as 0 bytes and so falls under the minimum. Nothing
        // has been read at that point, so the call can be repeated when more has arrived.
        const int32_t nFileLen = ::stat(m_path.c_str(), &st) == 0 ? static_cast<int32_t>(st.st_size) : 0;
        if (nFileLen < kMinGrowingHeaderSize) {
            UC_INFO_TRACE("CFlvReader::ReadHeader,too small,nFileLen=" << nFileLen << ",file=" << m_path);
            return RV_ERROR_FAILURE;
        }
    }
    char buf[CFlvFileHeader::kSize];
    const int64_t nRead = m_flvFile->fread(buf, CFlvFileHeader::kSize);
    CReadBuffer header(buf, sizeof buf, nRead > 0 ? static_cast<uint32_t>(nRead) : 0);
    CFlashStream stream(&header.package, false);
    int rv = aHeader.Decode(stream);
    if (RV_FAILED(rv))
        return rv;
    // The service block starts with its length in one byte, followed by a byte that must be 0. The
    // length is thus at most 255 and fits the array. A length of 32 puts the first tag at 13 + 2 +
    // 32 = 47.
    if (!m_plainHeader) {
        unsigned char block[256];
        if (m_flvFile->fread(block, 2) != 2)
            return RV_ERROR_FAILURE;
        if (block[1] != 0) {
            UC_ASSERTE_AS(UC_AT("flvreader.h", __LINE__), false, "buf[1] == 0");
            return RV_ERROR_FAILURE;
        }
        const int64_t skip = block[0];
        // Reading the block instead of seeking over it also proves that the file holds all of it.
        if (skip > 0 && m_flvFile->fread(block, skip) != skip)
            return RV_ERROR_FAILURE;
    }
    m_filePos = m_flvFile->ftell();
    m_readPos = static_cast<uint32_t>(m_filePos);
    return RV_OK;
}

// m_flvFile stays set when fopen fails, so the reader still counts as open and GetNextTag can
// report "no tag yet". m_filePos changes only after a successful open.
int CFlvReader::ReopenAtReadPosition() {
    m_flvFile->fclose();
    int rv = m_flvFile->fopen(m_path, "rb");
    if (RV_FAILED(rv))
        return rv;
    m_filePos = m_readPos;
    return m_flvFile->fseek(m_readPos, SEEK_SET);
}

// Reads the tag header, checks the declared size against the file, then reads body and trailer in
// one go. m_readPos moves only after all of it was read, so an incomplete tag of a growing file is
// read again from its first byte by the next call. A finished file is not repositioned here and
// continues wherever Seek or the last read left it.
int CFlvReader::GetNextTag(CSmartPointer<CUCFlvTag>& aTag) {
    aTag = nullptr;
    if (!m_flvFile) {
        READER_ASSERT(m_flvFile.Get());
        return RV_ERROR_FAILURE;
    }
    if (m_flvFile->feof()) {
        if (m_bFinished)
            return RV_ERROR_WRONG_STATUS;
        // Reopening makes the bytes written since visible.
        // Not reopened (the file went away for now): no tag yet, try again later.
        if (RV_FAILED(ReopenAtReadPosition()))
            return RV_OK;
    } else if (!m_bFinished) {
        // The call before may have stopped in the middle of a tag; this goes back to the last tag
        // boundary.
        m_flvFile->fseek(m_readPos, SEEK_SET);
        m_filePos = m_readPos;
    }

    CSmartPointer<CUCFlvTag> tag(new CUCFlvTag);
    char head[CUCFlvTag::kHeaderSize];
    int64_t nRead = m_flvFile->fread(head, CUCFlvTag::kHeaderSize);
    m_filePos += nRead > 0 ? nRead : 0;
    if (nRead < static_cast<int64_t>(CUCFlvTag::kHeaderSize)) {
        UC_INFO_TRACE("CFlvReader::GetNextTag, nRead=" << static_cast<long long>(nRead) << ", dwLen=" << CUCFlvTag::kHeaderSize
                      << ", ptr=" << static_cast<const void*>(head) << ", file end=\t" << m_flvFile->feof());
        return m_bFinished ? RV_ERROR_FAILURE : RV_OK;
    }
    CReadBuffer header(head, sizeof head, sizeof head);
    CFlashStream headerStream(&header.package, false);
    // Only the header is decoded, as the body cannot be read before its size is known.
    int rv = tag->Decode(headerStream, true);
    if (RV_FAILED(rv)) {
        const int64_t filepos = m_filePos;
        UC_INFO_TRACE("CFlvReader::GetNextTag, decode error, rv=" << rv << ", dwLen=" << CUCFlvTag::kHeaderSize
                      << ", filepos=" << static_cast<long long>(filepos) << ",m_bFinished=" << m_bFinished);
        // A finished file reports a code of its own here, because CFlvMultiReader stops on it
        // instead of going on to the next file. In a growing file the read position has not moved,
        // so the same bytes are tried again.
        return m_bFinished ? RV_ERROR_END_OF_DATA : RV_OK;
    }

    // For 100 data bytes this is 104: the body and the four-byte trailer. Together with the
    // 11-byte header the tag takes 115 bytes.
    const uint32_t dwLen = tag->GetDataSize() + CUCFlvTag::kTrailerSize;
    // A declared size beyond what the file holds is not allocated.
    const int64_t after = BytesAfter(m_filePos);
    // An unknown size (-1) passes, and a shortage is then found by the read itself. With 89 bytes
    // left and 104 needed, nothing is allocated.
    if (after >= 0 && after < static_cast<int64_t>(dwLen)) {
        UC_INFO_TRACE("CFlvReader::GetNextTag, nRead=" << static_cast<long long>(after) << ", dwLen=" << dwLen
                      << ", ptr=" << static_cast<const void*>(nullptr) << ", file end?=\t" << m_flvFile->feof()
                      << ",m_bFinished=" << m_bFinished);
        return m_bFinished ? RV_ERROR_FAILURE : RV_OK;
    }
    CDataPackage body(dwLen);
    nRead = m_flvFile->fread(body.GetTopLevelWritePtr(), dwLen);
    m_filePos += nRead > 0 ? nRead : 0;
    if (nRead < static_cast<int64_t>(dwLen)) {
        UC_INFO_TRACE("CFlvReader::GetNextTag, nRead=" << static_cast<long long>(nRead) << ", dwLen=" << dwLen
                      << ", ptr=" << static_cast<const void*>(body.GetTopLevelWritePtr()) << ", file end?=\t"
                      << m_flvFile->feof() << ",m_bFinished=" << m_bFinished);
        return m_bFinished ? RV_ERROR_FAILURE : RV_OK;
    }
    // The bytes were written straight into the package, which counts them as content only after
    // this step. DecodeData checks that length.
    body.AdvancePackageWritePtr(dwLen);
    // Moved before the body is decoded, so a tag with a wrong trailer is reported once and the
    // next call continues behind it.
    m_readPos = static_cast<uint32_t>(m_filePos);
    CFlashStream bodyStream(&body, false);
    rv = tag->DecodeData(bodyStream);
    if (RV_FAILED(rv)) {
        UC_WARNING_TRACE("CFlvReader::GetNextTag, can't read, file pos=" << m_readPos << " this=" << static_cast<const void*>(this));
        return rv;
    }
    // Set at the very end, so a non-null aTag means a completely decoded tag.
    aTag = tag;
    return RV_OK;
}

// A reader without a file reports the end, so a loop that runs until the end stops.
int CFlvReader::IsEof() {
    if (!m_flvFile) {
        READER_ASSERT(m_flvFile.Get());
        return 1;
    }
    return m_flvFile->feof();
}

uint32_t CFlvReader::Tell() {
    if (!m_flvFile)
        return static_cast<uint32_t>(-1);
    return static_cast<uint32_t>(m_flvFile->ftell());
}

int CFlvReader::Seek(int32_t aOffset, int aOrigin) {
    // Origin -1 means seeking by time, which only CFlvMultiReader handles.
    if (aOrigin == -1) {
        READER_ASSERT(FALSE);
        return RV_ERROR_FAILURE;
    }
    if (!m_flvFile)
        return RV_ERROR_WRONG_STATUS;
    const int rv = m_flvFile->fseek(aOffset, aOrigin);
    // An absolute offset is known without asking the file; for the other origins the file has to
    // tell where it ended up.
    m_filePos = aOrigin == SEEK_SET ? aOffset : m_flvFile->ftell();
    return rv;
}

// Finds the tag through the size stored in the four bytes before the current position. The tag is
// then read forwards, which leaves the position behind it again, so a caller walking backwards has
// to seek to aOffset before the next call.
int CFlvReader::GetRTag(CSmartPointer<CUCFlvTag>& aTag, uint32_t& aOffset) {
    aTag = nullptr;
    if (!m_flvFile) {
        READER_ASSERT(m_flvFile.Get());
        return RV_ERROR_FAILURE;
    }
    const int64_t current = m_flvFile->ftell();
    int rv = current >= 4 ? m_flvFile->fseek(current - 4, SEEK_SET) : RV_ERROR_FAILURE;
    if (RV_FAILED(rv)) {
        UC_INFO_TRACE("CFlvReader::GetRTag, SEEK wrong, rv=" << rv << " this=" << static_cast<const void*>(this));
        return rv;
    }
    unsigned char size[4] = {};
    const int64_t nRead = m_flvFile->fread(size, 4);
    if (nRead != 4) {
        READER_ASSERT(nRead == 4);
        m_flvFile->fseek(current, SEEK_SET);
        return RV_ERROR_FAILURE;
    }
    // The size is big-endian. The first byte is widened before the shift so that a high bit does
    // not land in the sign of an int.
    const int64_t previous = (int64_t{size[0]} << 24) | (size[1] << 16) | (size[2] << 8) | size[3];
    // A size reaching before the file's start is not followed.
    if (previous + 4 > current) {
        UC_WARNING_TRACE("CFlvReader::GetRTag, previous tag size beyond the start, size=" << static_cast<long long>(previous)
                         << " this=" << static_cast<const void*>(this));
        // Puts the file back where the caller had it, as the trailer read has moved it by four
        // bytes.
        m_flvFile->fseek(current, SEEK_SET);
        return RV_ERROR_FAILURE;
    }
    // The stored size covers header and data but not the trailer. At position 1115 a stored size
    // of 111 gives 1115 - 111 - 4 = 1000.
    const int64_t offset = current - previous - 4;
    rv = m_flvFile->fseek(offset, SEEK_SET);
    if (RV_FAILED(rv)) {
        UC_INFO_TRACE("CFlvReader::GetRTag, SEEK wrong, rv=" << rv << " this=" << static_cast<const void*>(this));
        return rv;
    }
    // Set before the tag is read, so the offset is filled in even if reading the tag then fails.
    aOffset = static_cast<uint32_t>(offset);
    m_filePos = offset;
    // A growing file reads from the read position: point it at that tag too.
    m_readPos = static_cast<uint32_t>(offset);
    return GetNextTag(aTag);
}

// Works without an open file too: a new file object is then created for m_path.
int CFlvReader::SetFinished() {
    m_bFinished = true;
    if (!m_flvFile)
        m_flvFile = CreateUCFile(UC_FILE_BUFFER);
    if (!m_flvFile)
        return RV_ERROR_FAILURE;
    m_flvFile->fclose();
    int rv = m_flvFile->fopen(m_path, "rb");
    if (RV_FAILED(rv))
        return rv;
    struct stat st;
    // Has to be measured again, since BytesAfter relies on the stored size from now on.
    m_fileSize = ::stat(m_path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    // GetNextTag no longer seeks once the file is finished, so the position must be right here, at
    // the start of the first tag not yet read.
    m_flvFile->fseek(m_readPos, SEEK_SET);
    m_filePos = m_readPos;
    return rv;
}

// ---- several files ------------------------------------------------------------------

CFlvMultiReader::~CFlvMultiReader() { CFlvMultiReader::Close(); }

int CFlvMultiReader::Open(const std::string& aFolder, bool aPlainHeader, bool aApplyStartTimes, bool) {
    if (aFolder.empty()) {
        UC_ASSERTE_AS(UC_AT("flvreader.h", __LINE__), false, "strPath.length() > 0");
        return RV_ERROR_INVALID_ARG;
    }
    m_strFolder = aFolder;
    m_filesPlainHeader = aPlainHeader;
    m_applyStartTimes = aApplyStartTimes;
    // With -1, reads fail until AddFlv has made the first file current.
    m_currentIndex = -1;
    m_allPresent = false;
    return RV_OK;
}

// Tells a file that cannot be opened (-1) from an empty one (0); CheckAllDownloaded treats the two
// differently. A failed measurement counts as 0.
int32_t CFlvMultiReader::MeasureFile(const std::string& aPath) {
    FILE* fp = ::fopen(aPath.c_str(), "rb");
    if (!fp)
        return -1;
    int32_t size = 0;
    if (::fseek(fp, 0, SEEK_END) == 0)
        size = static_cast<int32_t>(::ftell(fp));
    ::fclose(fp);
    return size < 0 ? 0 : size;
}

// Files have to be added in playing order with rising start times, because reading follows the
// list and a seek by time stops at the first later start. The result is RV_OK even if the first
// file cannot be opened; index 0 is current then and GetNextTag tries it again.
int CFlvMultiReader::AddFlv(const std::string& aName, uint32_t aStartTimeStamp) {
    CFlvEntry entry;
    entry.m_strName = aName;
    entry.dwStartTimeStamp = aStartTimeStamp;
    entry.m_FileSize = std::max<int32_t>(MeasureFile(m_strFolder + aName), 0);
    m_flvs.push_back(entry);
    UC_INFO_TRACE("CFlvMultiReader::AddFlv, FILENAME=" << aName << ", dwStartTimeStamp=" << aStartTimeStamp
                  << ", file len=" << entry.m_FileSize << " this=" << static_cast<const void*>(this));
    if (m_flvs.size() == 1) {
        int rv = CFlvReader::Open(m_strFolder + aName, m_filesPlainHeader, false, true);
        READER_ASSERT(RV_SUCCEEDED(rv));
        m_currentIndex = 0;
    }
    return RV_OK;
}

// Measures only entries whose size is 0 and stops at the first one that is missing or empty. With
// A at 5000 bytes and B missing, A is set back to 0, and it stays unknown after each call until B
// appears. Once all sizes are known the answer is remembered and the disk is not asked again.
int CFlvMultiReader::CheckAllDownloaded() {
    if (m_allPresent)
        return 1;
    for (size_t i = 0; i < m_flvs.size(); ++i) {
        if (m_flvs[i].m_FileSize != 0)
            continue;
        const int32_t size = MeasureFile(EntryPath(static_cast<int32_t>(i)));
        if (size < 0) {
            // Not there yet: the file before may still be being written, so
            // it is measured again next time. The first file has none.
            if (i > 0)
                m_flvs[i - 1].m_FileSize = 0;
            return 0;
        }
        m_flvs[i].m_FileSize = size;
        if (size == 0)
            return 0;
    }
    m_allPresent = true;
    return 1;
}

// For sizes 5000, 3000 and 2000, an nNum of 2 gives 8000. nNum must be a valid index, so the total
// of all files cannot be asked for.
uint32_t CFlvMultiReader::GetSizeBefore(uint32_t nNum) {
    if (nNum >= m_flvs.size()) {
        UC_ASSERTE_AS(UC_AT("flvreader.h", __LINE__), false, "nNum < m_flvs.size()");
        return 0;
    }
    uint32_t total = 0;
    for (uint32_t i = 0; i < nNum; ++i) {
        UC_ASSERTE_AS(UC_AT("flvreader.h", __LINE__), m_flvs[i].m_FileSize != 0, "m_flvs[i]->m_FileSize != 0");
        total += static_cast<uint32_t>(m_flvs[i].m_FileSize);
    }
    return total;
}

int CFlvMultiReader::OpenMemory(CDataPackage*) { return RV_ERROR_NOT_IMPLEMENTED; }

int CFlvMultiReader::GetRTag(CSmartPointer<CUCFlvTag>& aTag, uint32_t&) {
    aTag = nullptr;
    READER_ASSERT(FALSE);
    return RV_ERROR_NOT_IMPLEMENTED;
}

// Also forgets the list. Code that only changes files must call CFlvReader::Close instead, as
// OpenEntry does.
int CFlvMultiReader::Close() {
    m_flvs.clear();
    return CFlvReader::Close();
}

// Only the last file can report the end; the end of an earlier one is just a change of file.
int CFlvMultiReader::IsEof() {
    if (m_currentIndex < 0 || m_currentIndex + 1 < static_cast<int32_t>(m_flvs.size()))
        return 0;
    return CFlvReader::IsEof();
}

uint32_t CFlvMultiReader::Tell() {
    if (m_currentIndex < 0 || m_currentIndex >= static_cast<int32_t>(m_flvs.size()))
        return static_cast<uint32_t>(-1);
    if (!m_flvFile) {
        // The current file could not be opened: reading stands at its start,
        // known only while the sizes of the files before it are.
        uint32_t before = 0;
        for (int32_t i = 0; i < m_currentIndex; ++i) {
            if (m_flvs[i].m_FileSize == 0)
                return static_cast<uint32_t>(-1);
            before += static_cast<uint32_t>(m_flvs[i].m_FileSize);
        }
        return before;
    }
    // With sizes 5000 and 3000, position 200 in the second file gives 5200.
    const uint32_t before = m_currentIndex > 0 ? GetSizeBefore(static_cast<uint32_t>(m_currentIndex)) : 0;
    return before + CFlvReader::Tell();
}

int CFlvMultiReader::OpenEntry(int32_t aIndex) {
    CFlvReader::Close();
    // Set before opening, so after a failure the index already names the wanted file and
    // GetNextTag can retry it.
    m_currentIndex = aIndex;
    int rv = CFlvReader::Open(EntryPath(aIndex), m_filesPlainHeader, false, true);
    READER_ASSERT(RV_SUCCEEDED(rv));
    return rv;
}

// The header of the first file stands for the whole stream, so this call also takes reading back
// to the beginning.
int CFlvMultiReader::ReadHeader(CFlvFileHeader& aHeader) {
    if (m_currentIndex < 0) {
        UC_ASSERTE_AS(UC_AT("flvreader.h", __LINE__), false, "m_currentIndex >=0");
        return RV_ERROR_FAILURE;
    }
    if (m_currentIndex != 0 || !m_flvFile) {
        // A failure needs no check here: it leaves no open file, and the base ReadHeader then
        // returns an error.
        OpenEntry(0);
    } else {
        m_flvFile->fseek(0, SEEK_SET);
    }
    return CFlvReader::ReadHeader(aHeader);
}

// Uses the start time of the current entry, so it must run before the index moves on. A tag at
// 1500 in a file that starts at 60000 becomes 61500.
void CFlvMultiReader::ShiftTimeStamp(CUCFlvTag* aTag) const {
    if (aTag && m_applyStartTimes)
        aTag->SetTimeStamp(aTag->GetTimeStamp() + m_flvs[m_currentIndex].dwStartTimeStamp);
}

int CFlvMultiReader::OpenCurrentAndReadFirst(CSmartPointer<CUCFlvTag>& aTag) {
    const std::string path = EntryPath(m_currentIndex);
    // Later files may be missing as long as the current one has a size. If the file right after it
    // is missing, a newly measured size has been set back to 0 and the current file is not opened
    // yet.
    if (m_flvs[m_currentIndex].m_FileSize == 0 && CheckAllDownloaded() == 0 &&
        m_flvs[m_currentIndex].m_FileSize == 0) {
        // The index stays on this file: the next call tries it again.
        UC_WARNING_TRACE("CFlvMultiReader::GetNextTag,file still don't download,file =" << path
                         << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    int rv = CFlvReader::Open(path, m_filesPlainHeader, false, true);
    UC_INFO_TRACE("CFlvMultiReader::GetNextTag, FILE=" << path << ", INDEX=" << m_currentIndex
                  << " this=" << static_cast<const void*>(this));
    if (RV_FAILED(rv))
        return rv;
    CFlvFileHeader header;
    // Decoded only to get past it to the first tag; the fields are dropped.
    rv = CFlvReader::ReadHeader(header);
    READER_ASSERT(RV_SUCCEEDED(rv));
    rv = CFlvReader::GetNextTag(aTag);
    if (RV_SUCCEEDED(rv))
        ShiftTimeStamp(aTag.Get());
    return rv;
}

int CFlvMultiReader::GetNextTag(CSmartPointer<CUCFlvTag>& aTag) {
    aTag = nullptr;
    // The upper bound matters after Close, which empties the list but leaves the index.
    if (m_currentIndex < 0 || m_currentIndex >= static_cast<int32_t>(m_flvs.size())) {
        READER_ASSERT(m_flvFile.Get());
        return RV_ERROR_FAILURE;
    }
    // A file that was not there when reading reached it is tried again.
    if (!m_flvFile)
        return OpenCurrentAndReadFirst(aTag);
    int rv = CFlvReader::GetNextTag(aTag);
    // An undecodable tag header ends the reading here. Any other error counts as the end of this
    // file and leads to the next one, or goes to the caller if this was the last.
    if (rv == RV_ERROR_END_OF_DATA)
        return rv;
    if (RV_SUCCEEDED(rv)) {
        ShiftTimeStamp(aTag.Get());
        return RV_OK;
    }
    if (m_currentIndex + 1 >= static_cast<int32_t>(m_flvs.size()))
        return rv;
    CFlvReader::Close();
    ++m_currentIndex;
    return OpenCurrentAndReadFirst(aTag);
}

int CFlvMultiReader::Seek(int32_t aOffset, int aOrigin) {
    UC_INFO_TRACE("CFlvMultiReader::Seek, offset=" << aOffset << ", origin=" << aOrigin << " this=" << static_cast<const void*>(this));
    if (m_flvs.empty())
        return RV_ERROR_FAILURE;
    if (aOrigin == SEEK_END) {
        READER_ASSERT(aOffset == 0);
        const int32_t last = static_cast<int32_t>(m_flvs.size()) - 1;
        int rv = OpenEntry(last);
        UC_INFO_TRACE("CFlvMultiReader::Seek, file=" << m_flvs[last].m_strName << ", real offset=" << aOffset
                      << " this=" << static_cast<const void*>(this));
        if (RV_FAILED(rv))
            return rv;
        return CFlvReader::Seek(0, SEEK_END);
    }
    if (aOrigin == -1) {
        const uint32_t time = static_cast<uint32_t>(aOffset);
        // The file that holds the time: the last one starting at or before
        // it (the first file for earlier times), the last file included.
        int32_t found = 0;
        // For starts 0, 60000 and 120000 a time of 90000 selects index 1. Reading then begins at
        // the first tag of that file, not at the tag nearest to the time.
        for (size_t i = 0; i < m_flvs.size(); ++i) {
            if (m_flvs[i].dwStartTimeStamp > time)
                break;
            found = static_cast<int32_t>(i);
        }
        int rv = OpenEntry(found);
        if (RV_FAILED(rv))
            return rv;
        CFlvFileHeader header;
        rv = CFlvReader::ReadHeader(header);
        READER_ASSERT(RV_SUCCEEDED(rv));
        return rv;
    }
    if (aOrigin == SEEK_SET) {
        CheckAllDownloaded();
        uint32_t remaining = static_cast<uint32_t>(aOffset);
        int32_t found = -1;
        for (size_t i = 0; i < m_flvs.size(); ++i) {
            // Without this size the offsets of all later files are unknown, so the seek fails
            // instead of landing in the wrong file.
            if (m_flvs[i].m_FileSize == 0) {
                UC_WARNING_TRACE("CFlvMultiReader::Seek,file still don't download,file =" << EntryPath(static_cast<int32_t>(i))
                                 << " this=" << static_cast<const void*>(this));
                return RV_ERROR_FAILURE;
            }
            // With sizes 5000 and 3000, offset 5200 becomes 200 in the second file and 5000 its
            // first byte. Offset 8000 lies in no file and fails.
            if (remaining < static_cast<uint32_t>(m_flvs[i].m_FileSize)) {
                found = static_cast<int32_t>(i);
                break;
            }
            remaining -= static_cast<uint32_t>(m_flvs[i].m_FileSize);
        }
        if (found < 0) {
            READER_ASSERT(FALSE);
            return RV_ERROR_FAILURE;
        }
        int rv = OpenEntry(found);
        UC_INFO_TRACE("CFlvMultiReader::Seek, file=" << m_flvs[found].m_strName << ", real offset=" << remaining
                      << ", m_currentIndex=" << m_currentIndex << " this=" << static_cast<const void*>(this));
        if (RV_FAILED(rv))
            return rv;
        // The offset counts the file's header bytes as well. No header is read on this path, so
        // the offset must be a tag boundary if GetNextTag is to follow.
        return CFlvReader::Seek(static_cast<int32_t>(remaining), SEEK_SET);
    }
    return RV_ERROR_NOT_IMPLEMENTED;
}
