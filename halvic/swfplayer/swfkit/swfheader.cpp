/*
 * Turns raw SWF bytes into a bounded, uncompressed body, then reads the movie facts and the tags
 * from it. SwfReadMovieBytes comes first: its body starts at the frame rectangle, where
 * SwfReadMovieInfo begins, and the offset that call reports is where SwfWalkTags can start.
 * SwfCountTags runs the three steps in that order. Failure shows as false, version 0 or -1,
 * depending on the call.
 */
#include "swfheader.h"

#include "swfinflate.h"
#include "swflimits.h"
#include "swfstream.h"

#include <algorithm>
#include <cstring>

bool SwfReadMovieBytes(const uint8_t* data, size_t size, SwfMovieBytes& out)
{
    out = {};
    if (!data || size < 8)
        return false;
    const bool plain = std::memcmp(data, "FWS", 3) == 0;
    const bool compressed = std::memcmp(data, "CWS", 3) == 0;
    if (!plain && !compressed)
        return false;
    // The length is little-endian and counts the eight header bytes, so bytes 08 01 00 00 declare
    // 264 and leave 256 for the body.
    const uint32_t declared = static_cast<uint32_t>(data[4]) | (static_cast<uint32_t>(data[5]) << 8) |
        (static_cast<uint32_t>(data[6]) << 16) | (static_cast<uint32_t>(data[7]) << 24);
    // Tested below 8 first, because the unsigned subtraction would wrap to a huge value.
    if (declared < 8 || declared - 8 > swflimits::kMaxMovieBytes)
        return false;
    const size_t bodyLimit = declared - 8;
    if (plain) {
        // A file shorter than it declares keeps what is there; bytes past the declared length are
        // dropped.
        out.body.assign(data + 8, data + 8 + std::min(bodyLimit, size - 8));
    } else if (!SwfInflate(data + 8, size - 8, bodyLimit, SwfInflateEnd::AtMost, out.body)) {
        return false;
    }
    out.version = data[3];
    return out.version > 0;
}

namespace {

constexpr long kMaxFrameTwips = swflimits::kMaxFrameSide * 20;

// Rounds up: 20 twips give 1 pixel and 21 give 2. SwfFrameFitsAPage checks order and reach before
// calling it, so the difference is small and not negative.
long PixelsOf(int32_t from, int32_t to) { return (static_cast<long>(to) - from + 19) / 20; }

bool WithinFrameReach(int32_t twips) { return twips >= -kMaxFrameTwips && twips <= kMaxFrameTwips; }

} // namespace

bool SwfFrameFitsAPage(const SwfRect& frame)
{
    if (frame.xMax < frame.xMin || frame.yMax < frame.yMin)
        return false;
    for (const int32_t edge : {frame.xMin, frame.xMax, frame.yMin, frame.yMax})
        if (!WithinFrameReach(edge))
            return false;
    return PixelsOf(frame.xMin, frame.xMax) <= swflimits::kMaxFrameSide &&
        PixelsOf(frame.yMin, frame.yMax) <= swflimits::kMaxFrameSide;
}

SwfMovieInfo SwfReadMovieInfo(const SwfMovieBytes& movie, size_t* tagsAt, const char** refused)
{
    SwfMovieInfo info;
    CSwfStream stream(movie.body.data(), movie.body.size());
    const SwfRect frame = stream.Rect();
    const float rate = stream.Fixed8();
    const int count = stream.U16();
    if (!stream.Ok() || movie.version == 0)
        return {};
    // A negative or huge frame would make a movie no view can show.
    if (!SwfFrameFitsAPage(frame)) {
        if (refused)
            *refused = "frame outside the sizes of a page";
        return {};
    }
    info.version = movie.version;
    info.frame = frame;
    info.width = static_cast<int>(PixelsOf(frame.xMin, frame.xMax));
    info.height = static_cast<int>(PixelsOf(frame.yMin, frame.yMax));
    info.frameRate = rate;
    info.frameCount = count;
    if (tagsAt)
        *tagsAt = stream.Position();
    return info;
}

SwfMovieInfo SwfReadMovieInfo(const uint8_t* data, size_t size)
{
    SwfMovieBytes movie;
    if (!SwfReadMovieBytes(data, size, movie))
        return {};
    return SwfReadMovieInfo(movie);
}

bool SwfWalkTags(const uint8_t* data, size_t size, const std::function<bool(const SwfTag&)>& visit, size_t* consumed)
{
    CSwfStream stream(data, size);
    size_t tags = 0;
    while (stream.Remaining() > 0) {
        if (++tags > swflimits::kMaxTags)
            return false;
        const uint16_t head = stream.U16();
        SwfTag tag;
        // The high ten bits are the code and the low six the size: 0x0043 is code 1 with 3 bytes.
        // A size of 0x3f means a 32-bit size follows.
        tag.code = head >> 6;
        tag.size = head & 0x3f;
        if (tag.size == 0x3f)
            tag.size = stream.U32();
        tag.data = stream.Bytes(tag.size);
        if (!stream.Ok())
            return false;
        if (!visit(tag))
            return false;
        // Tested after visit, so the End tag is visited and counted too.
        if (tag.code == 0) {
            if (consumed)
                *consumed = stream.Position();
            return true;
        }
    }
    return false;
}

int SwfCountTags(const uint8_t* data, size_t size)
{
    SwfMovieBytes movie;
    if (!SwfReadMovieBytes(data, size, movie))
        return -1;
    size_t tagsAt = 0;
    if (SwfReadMovieInfo(movie, &tagsAt).version == 0)
        return -1;
    int count = 0;
    size_t consumed = 0;
    const bool whole = SwfWalkTags(movie.body.data() + tagsAt, movie.body.size() - tagsAt,
        [&](const SwfTag&) { ++count; return true; }, &consumed);
    // End must close the body exactly; a single byte after it makes the count fail.
    if (!whole || tagsAt + consumed != movie.body.size())
        return -1;
    return count;
}
