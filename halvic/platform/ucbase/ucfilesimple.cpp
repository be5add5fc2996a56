/*
 * Passes file operations straight to a C FILE, with no buffer besides the C library's own. Each
 * operation checks m_fp first, so a file that is not open gives a fixed result and never reaches
 * the library. fclose clears m_fp, after which the object can be opened again.
 */
#include "ucfilesimple.h"

#include <errno.h>
#include <string.h>

#include "ucfilelock.h"

// The result of this close is lost; call fclose first to learn whether the last bytes were
// written.
CUCFileSimple::~CUCFileSimple()
{
    if (m_fp)
        ::fclose(m_fp);
}

int CUCFileSimple::fopen(const std::string& name, const std::string& mode)
{
    UC_ASSERTE_RETURN(!m_fp, RV_ERROR_ALREADY_INITIALIZED);
    m_fileName = name;
    m_fp = ::fopen(name.c_str(), mode.c_str());
    if (!m_fp) {
        UC_WARNING_TRACE("CUCFileSimple::fopen,file=" << name << ",flag=" << mode << ",err=" << strerror(errno));
        return RV_ERROR_IO_FAILED;
    }
    return RV_OK;
}

int CUCFileSimple::fclose()
{
    if (!m_fp)
        return RV_OK;
    // fclose writes out the C library's buffer: a full disk shows up here.
    int rc = ::fclose(m_fp);
    m_fp = nullptr;
    return rc == 0 ? RV_OK : RV_ERROR_IO_FAILED;
}

int CUCFileSimple::fseek(int64_t offset, int origin)
{
    if (!m_fp)
        return RV_ERROR_WRONG_STATUS;
    return ::fseeko(m_fp, static_cast<off_t>(offset), origin) == 0 ? RV_OK : RV_ERROR_FAILURE;
}

int CUCFileSimple::fflush()
{
    if (!m_fp)
        return RV_ERROR_WRONG_STATUS;
    return ::fflush(m_fp) == 0 ? RV_OK : RV_ERROR_IO_FAILED;
}

// A short count signals a failed write, while 0 also stands for a closed file or an empty request.
int64_t CUCFileSimple::fwrite(const void* bytes, int64_t count)
{
    if (!m_fp)
        return 0;
    if (!bytes || count <= 0)
        return 0;
    return static_cast<int64_t>(::fwrite(bytes, 1, static_cast<size_t>(count), m_fp));
}

int64_t CUCFileSimple::fwrite(const std::string& text)
{
    return fwrite(text.data(), static_cast<int64_t>(text.size()));
}

int64_t CUCFileSimple::fread(void* buffer, int64_t count)
{
    if (!m_fp)
        return 0;
    if (!buffer || count <= 0)
        return 0;
    return static_cast<int64_t>(::fread(buffer, 1, static_cast<size_t>(count), m_fp));
}

int32_t CUCFileSimple::ftell()
{
    if (!m_fp)
        return -1;
    return static_cast<int32_t>(::ftello(m_fp));
}

// A closed file counts as ended, so a loop that reads until the end stops. For an open one, the
// flag is set only after a read has run into the end.
int CUCFileSimple::feof()
{
    if (!m_fp)
        return 1;
    return ::feof(m_fp);
}

int CUCFileSimple::Lock(bool lock, bool retry)
{
    if (!m_fp)
        return RV_ERROR_INVALID_ARG;
    return UCFileLock(m_fp, lock, retry);
}
