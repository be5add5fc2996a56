/*
 * Puts a memory buffer in front of a C FILE, for read-ahead or for delayed writes depending on the
 * open mode. In read mode the bytes from m_readPos to m_filled are read but not yet handed out; in
 * write mode the first m_filled bytes still wait to be written. The C file's position can thus
 * differ from the caller's, and Position makes up the difference. In write mode, seeking, flushing
 * and closing write the waiting bytes out first and report a failure to do so.
 */
#include "ucbufferfile.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "timesource.h"
#include "ucfilelock.h"

CUCBufferFile::~CUCBufferFile()
{
    if (m_fp)
        fclose();
}

int CUCBufferFile::fopen(const std::string& name, const std::string& mode)
{
    UC_ASSERTE_RETURN(!m_fp, RV_ERROR_WRONG_STATUS);
    m_fp = ::fopen(name.c_str(), mode.c_str());
    if (!m_fp)
        return RV_ERROR_IO_FAILED;
    // A mode such as "r+" also counts as read mode; its writes bypass the buffer. "w+" and "a+"
    // get buffered writes and direct reads.
    m_readMode = mode.find('r') != std::string::npos;
    m_fileName = name;
    m_lastWriteTime = HvTime();
    DropBuffer();
    return RV_OK;
}

int CUCBufferFile::fclose()
{
    if (!m_fp)
        return RV_OK;
    bool ok = m_readMode || WriteOut();
    // fclose writes out the C library's own buffer: a full disk may show up only here.
    if (::fclose(m_fp) != 0)
        ok = false;
    m_fp = nullptr;
    DropBuffer();
    return ok ? RV_OK : RV_ERROR_IO_FAILED;
}

// The buffer is emptied even after a short write, so failed bytes are not tried again and the
// false result is the only sign of them.
bool CUCBufferFile::WriteOut()
{
    bool ok = true;
    if (m_filled > 0) {
        ok = ::fwrite(m_buffer, 1, m_filled, m_fp) == m_filled;
        m_filled = 0;
    }
    m_lastWriteTime = HvTime();
    return ok;
}

void CUCBufferFile::DropBuffer()
{
    m_readPos = 0;
    m_filled = 0;
}

// Reading: with the C file at 4096 and 4096 bytes buffered, of which 100 are used, the caller is
// at 100. Writing: with the C file at 8192 and 300 bytes waiting, the caller is at 8492.
int64_t CUCBufferFile::Position()
{
    int64_t filePos = ::ftello(m_fp);
    if (filePos < 0)
        return -1;
    if (m_readMode)
        return filePos - static_cast<int64_t>(m_filled - m_readPos);
    return filePos + m_filled;
}

uint32_t CUCBufferFile::BufferedBytes() const
{
    return m_readMode ? m_filled - m_readPos : m_filled;
}

int64_t CUCBufferFile::fwrite(const void* bytes, int64_t count)
{
    UC_ASSERTE_RETURN(m_fp, -1);
    if (!bytes || count <= 0)
        return 0;

    if (m_readMode) {
        // Direct write at the position the reader sees, not where the buffer
        // refill left the C file (the C library also needs a seek between a
        // read and a write).
        int64_t pos = Position();
        DropBuffer();
        if (pos < 0 || ::fseeko(m_fp, static_cast<off_t>(pos), SEEK_SET) != 0)
            return -1;
        return static_cast<int64_t>(::fwrite(bytes, 1, static_cast<size_t>(count), m_fp));
    }

    const char* src = static_cast<const char*>(bytes);
    int64_t left = count;
    // If m_bufferSize is 4096 and 4000 bytes are waiting, a write of 5000 is cut into 96, 4096 and
    // 808 bytes; the first two pieces each fill the buffer and send it out.
    while (left > 0) {
        if (m_filled >= m_bufferSize && !WriteOut())
            return -1;
        // m_filled is below m_bufferSize here, so the unsigned subtraction cannot wrap.
        uint32_t piece = static_cast<uint32_t>(std::min<int64_t>(left, m_bufferSize - m_filled));
        memcpy(m_buffer + m_filled, src, piece);
        m_filled += piece;
        src += piece;
        left -= piece;
        if (m_filled >= m_bufferSize && !WriteOut())
            return -1;
    }
    // Small writes do not wait for a full buffer forever, but the age is tested only when fwrite
    // is called; no timer runs.
    if (m_filled > 0 && HvTime() - m_lastWriteTime > kWriteOutSeconds && !WriteOut())
        return -1;
    return count;
}

int64_t CUCBufferFile::fwrite(const std::string& text)
{
    return fwrite(text.data(), static_cast<int64_t>(text.size()));
}

int64_t CUCBufferFile::fread(void* buffer, int64_t count)
{
    UC_ASSERTE_RETURN(m_fp, -1);
    if (!buffer || count <= 0)
        return 0;

    if (!m_readMode) {
        // Buffered writes go first so the read sees them; the seek switches
        // the C file from writing to reading.
        if (!WriteOut() || ::fseeko(m_fp, 0, SEEK_CUR) != 0)
            return -1;
        return static_cast<int64_t>(::fread(buffer, 1, static_cast<size_t>(count), m_fp));
    }

    char* dst = static_cast<char*>(buffer);
    int64_t copied = 0;
    // Buffered bytes are used up before the end of file is looked at, because a refill can reach
    // the end while its data is still unread. The result is short when the file ends or a read
    // fails.
    while (copied < count) {
        uint32_t avail = m_filled - m_readPos;
        if (avail > 0) {
            uint32_t piece = static_cast<uint32_t>(std::min<int64_t>(avail, count - copied));
            memcpy(dst + copied, m_buffer + m_readPos, piece);
            m_readPos += piece;
            copied += piece;
            continue;
        }
        if (::feof(m_fp))
            break;
        size_t got = ::fread(m_buffer, 1, m_bufferSize, m_fp);
        m_readPos = 0;
        m_filled = static_cast<uint32_t>(got);
        if (got == 0)
            break;
    }
    return copied;
}

int32_t CUCBufferFile::ftell()
{
    UC_ASSERTE_RETURN(m_fp, -1);
    return static_cast<int32_t>(Position());
}

int CUCBufferFile::fseek(int64_t offset, int origin)
{
    UC_ASSERTE_RETURN(m_fp, RV_ERROR_WRONG_STATUS);
    int whence = origin;
    int64_t target = offset;
    if (origin == SEEK_CUR) {
        // Relative to what the caller sees, so unread buffered bytes count.
        int64_t pos = Position();
        // This must come before WriteOut and DropBuffer, which change the counts Position relies
        // on. A caller at 100 who seeks by 10 gets target 110 from the start, wherever the C file
        // stands.
        if (pos >= 0) {
            target = pos + offset;
            whence = SEEK_SET;
        }
    }
    bool wroteOut = m_readMode || WriteOut();
    DropBuffer();
    if (::fseeko(m_fp, static_cast<off_t>(target), whence) != 0) {
        UC_INFO_TRACE("CUCBufferFile::fseek, offset=" << static_cast<long long>(offset) << ", errrason="
                                                     << strerror(errno) << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    return wroteOut ? RV_OK : RV_ERROR_IO_FAILED;
}

int CUCBufferFile::fflush()
{
    UC_ASSERTE_RETURN(m_fp, RV_ERROR_WRONG_STATUS);
    bool ok = m_readMode || WriteOut();
    if (::fflush(m_fp) != 0)
        ok = false;
    return ok ? RV_OK : RV_ERROR_IO_FAILED;
}

int CUCBufferFile::feof()
{
    UC_ASSERTE_RETURN(m_fp, 1);
    if (!::feof(m_fp))
        return 0;
    // The C file reports its end as soon as a refill meets it, so the caller is at the end only
    // once the buffer is used up too.
    if (m_readMode)
        return m_readPos >= m_filled ? 1 : 0;
    UC_ASSERTE(FALSE);
    return 1;
}

int CUCBufferFile::Lock(bool lock, bool retry)
{
    UC_ASSERTE_RETURN(m_fp, RV_ERROR_INVALID_ARG);
    return UCFileLock(m_fp, lock, retry);
}

// In read mode the bytes already buffered stay readable, and the new size applies from the next
// refill.
void CUCBufferFile::SetBufferSize(uint32_t bytes)
{
    m_bufferSize = std::clamp(bytes, kMinBufferSize, kMaxBufferSize);
    // A smaller buffer that is already full goes to the disk at once.
    if (m_fp && !m_readMode && m_filled >= m_bufferSize)
        WriteOut();
}
