/*
 * Inflates a zlib stream into a vector that grows as output arrives and stops at the limit.
 * Corrupt data met before the limit fails in both modes, while a short result fails only for
 * Exactly.
 */
#include "swfinflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

bool SwfInflate(const uint8_t* data, size_t size, size_t limit, SwfInflateEnd end, std::vector<uint8_t>& out)
{
    out.clear();
    if (limit == 0)
        return true;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(std::min<size_t>(size, UINT_MAX));
    int result = Z_OK;
    size_t produced = 0;
    while (result == Z_OK && produced < limit) {
        // Grows to 64 KB, then to twice what was produced, capped at limit, so a small stream does
        // not cost the full limit.
        out.resize(std::min(limit, std::max<size_t>(64 * 1024, produced * 2)));
        stream.next_out = out.data() + produced;
        stream.avail_out = static_cast<uInt>(out.size() - produced);
        result = inflate(&stream, Z_NO_FLUSH);
        produced = out.size() - stream.avail_out;
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break;  // the input ended without the stream's end
    }
    inflateEnd(&stream);
    out.resize(produced);
    if (result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_NEED_DICT || result == Z_STREAM_ERROR)
        return false;
    return end == SwfInflateEnd::AtMost || produced == limit;
}
