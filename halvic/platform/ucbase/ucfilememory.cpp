/*
 * Serves a string as a read-only file. The first argument of fopen is the content itself, not a
 * file name. fseek and fread keep m_position from 0 up to the content length and within 32 bits,
 * and fread relies on this when it copies. Both forms of fwrite are refused.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include "ucfilesimple.h"

int CUCFileMemory::fopen(const std::string& content, const std::string& flag)
{
    UC_ASSERTE_RETURN(!flag.empty(), RV_ERROR_INVALID_ARG);
    // Only the first letter is tested, so "r+" opens, though writing is still refused.
    if (flag[0] == 'a' || flag[0] == 'w')
        return RV_ERROR_NOT_IMPLEMENTED;
    m_content = content;
    m_position = 0;
    return RV_OK;
}

int CUCFileMemory::fseek(int64_t offset, int origin)
{
    int64_t base = 0;
    switch (origin) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = m_position;
        break;
    case SEEK_END:
        base = static_cast<int64_t>(m_content.size());
        break;
    default:
        return RV_ERROR_INVALID_ARG;
    }
    // Positions are 32-bit; anything outside the content is refused so that
    // a later read can never start before or beyond it.
    int64_t length = static_cast<int64_t>(m_content.size());
    int64_t limit = std::min<int64_t>(length, std::numeric_limits<int32_t>::max());
    if (offset < -limit - 1 || offset > limit)   // keeps base + offset from overflowing
        return RV_ERROR_INVALID_ARG;
    int64_t target = base + offset;
    // With 10 bytes and m_position at 4, SEEK_CUR with 6 gives 10, the end, which is allowed; -5
    // gives -1 and leaves the position unchanged.
    if (target < 0 || target > limit)
        return RV_ERROR_INVALID_ARG;
    m_position = static_cast<int32_t>(target);
    return RV_OK;
}

int64_t CUCFileMemory::fwrite(const void*, int64_t)
{
    return RV_ERROR_NOT_IMPLEMENTED;
}

int64_t CUCFileMemory::fwrite(const std::string&)
{
    return RV_ERROR_NOT_IMPLEMENTED;
}

int64_t CUCFileMemory::fread(void* buffer, int64_t count)
{
    if (!buffer || count <= 0)
        return 0;
    int64_t length = static_cast<int64_t>(m_content.size());
    int64_t left = length - m_position;
    // Reading stops where m_position would pass the 32-bit limit, even if content remains.
    int64_t room = std::numeric_limits<int32_t>::max() - static_cast<int64_t>(m_position);
    int64_t n = std::min({count, left, room});
    if (n <= 0)
        return 0;
    std::memcpy(buffer, m_content.data() + m_position, static_cast<size_t>(n));
    m_position += static_cast<int32_t>(n);
    return n;
}

// True as soon as the position reaches the end, with no failed read needed; empty content is at
// its end from the start.
int CUCFileMemory::feof()
{
    return static_cast<int64_t>(m_position) >= static_cast<int64_t>(m_content.size()) ? 1 : 0;
}
