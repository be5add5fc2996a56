// The SWF header: movie facts, the uncompressed body and the tag walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "swftypes.h"

struct SwfMovieInfo {
    int version = 0;  // 0: not an SWF the kit reads ("FWS" or "CWS")
    int width = 0;    // pixels, twips / 20 rounded up
    int height = 0;
    float frameRate = 0;
    int frameCount = 0;
    SwfRect frame;
};

// The movie with its body inflated: the bytes after the 8-byte signature,
// version and length, bounded by the declared length.
struct SwfMovieBytes {
    int version = 0;
    std::vector<uint8_t> body;  // frame rectangle, rate, count, then the tags
};

// False for a bad signature, a cut header or a broken compressed stream.
bool SwfReadMovieBytes(const uint8_t* data, size_t size, SwfMovieBytes& out);
SwfMovieInfo SwfReadMovieInfo(const uint8_t* data, size_t size);
// Facts from the body of SwfReadMovieBytes; the offset of the first tag in *tagsAt.
// A movie whose frame no page can have gives version 0, and *refused (when
// given) says why.
SwfMovieInfo SwfReadMovieInfo(const SwfMovieBytes& movie, size_t* tagsAt = nullptr, const char** refused = nullptr);

// False for a frame with its maximum below its minimum, a side of more than
// swflimits::kMaxFrameSide pixels, or an edge that far from the origin.
bool SwfFrameFitsAPage(const SwfRect& frame);

// Tags, the End tag included; -1 for a header that is not SWF, a tag that
// runs past the data, a missing End or bytes after it, or too many tags.
int SwfCountTags(const uint8_t* data, size_t size);

struct SwfTag {
    unsigned code = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Calls visit for every tag of the range up to and including End; false
// when a tag runs past the range, End is missing or visit returns false.
bool SwfWalkTags(const uint8_t* data, size_t size, const std::function<bool(const SwfTag&)>& visit,
    size_t* consumed = nullptr);
