// What the kit accepts of a page. Pages come from the service: anything
// beyond these limits is refused rather than allocated.
#pragma once

#include <cstddef>

namespace swflimits {
constexpr size_t kMaxMovieBytes = 64u << 20;        // inflated body of a page
constexpr size_t kMaxBitmapPixels = 4096u * 4096u;  // one decoded bitmap
constexpr size_t kMaxBitmapSide = 16384;
constexpr long kMaxFrameSide = 16384;             // pixels of a page's frame, either way
constexpr size_t kMaxShapeEdges = 1u << 18;         // edges of one shape or glyph
constexpr size_t kMaxTags = 1u << 18;               // tags of a page, sprites included
constexpr int kMaxDisplayNesting = 16;              // sprites inside sprites when drawn
constexpr size_t kMaxDisplayObjects = 1u << 16;     // placed objects of a movie, sprites' included
constexpr size_t kMaxMaskPolygons = 4096;           // mask polygons of one clip
} // namespace swflimits
