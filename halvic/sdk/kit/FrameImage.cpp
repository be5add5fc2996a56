#include "halvic/sdk/kit/FrameImage.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HVKIT_FRAME_SSSE3 1
#endif

namespace hvkit {

namespace {

// Expands one row: each 3-byte pixel becomes red, green, blue, 255. Four
// pixels (12 bytes) are read as three words and written as four, which
// keeps the loop branch-free and never reads past the row's end.
void expandRow(const uint8_t* src, uint8_t* dst, int width)
{
    static_assert(std::endian::native == std::endian::little, "words are read little-endian");
    constexpr uint32_t kOpaque = 0xFF000000u;
    int x = 0;
    for (; x + 4 <= width; x += 4, src += 12, dst += 16) {
        uint32_t in[3];
        std::memcpy(in, src, 12);
        const uint32_t out[4] = {
            in[0] | kOpaque,
            (in[0] >> 24) | (in[1] << 8) | kOpaque,
            (in[1] >> 16) | (in[2] << 16) | kOpaque,
            (in[2] >> 8) | kOpaque,
        };
        std::memcpy(dst, out, 16);
    }
    for (; x < width; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 0xFF;
    }
}

#ifdef HVKIT_FRAME_SSSE3
// The same with one byte shuffle per four pixels where the processor has it.
// A 16-byte load covers 5 1/3 pixels, so the vector loop stops while six
// pixels remain unread and the word loop ends the row.
__attribute__((target("ssse3"))) void expandRowSsse3(const uint8_t* src, uint8_t* dst, int width)
{
    const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 6 <= width; x += 4, src += 12, dst += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_shuffle_epi8(in, shuffle), opaque));
    }
    expandRow(src, dst, width - x);
}

using RowExpander = void (*)(const uint8_t*, uint8_t*, int);
RowExpander rowExpander()
{
    static const RowExpander chosen = __builtin_cpu_supports("ssse3") ? expandRowSsse3 : expandRow;
    return chosen;
}
#else
auto rowExpander() { return expandRow; }
#endif

}  // namespace

FrameImage imageFromRgb24(const uint8_t* data, size_t size, int width, int height)
{
    if (width <= 0 || height <= 0 || !data)
        return {{}, QStringLiteral("Error context not created")};
    const uint64_t rowBytes = uint64_t(width) * 3;
    if (uint64_t(size) / rowBytes < uint64_t(height))
        return {{}, QStringLiteral("Error: picture of %1 x %2 needs %3 bytes, %4 delivered")
                        .arg(width)
                        .arg(height)
                        .arg(rowBytes * uint64_t(height))
                        .arg(size)};
    QImage image(width, height, QImage::Format_RGBX8888);
    if (image.isNull())
        return {{}, QStringLiteral("Error: Memory not allocated for bitmap")};
    const auto expand = rowExpander();
    for (int y = 0; y < height; ++y)
        expand(data + rowBytes * uint64_t(y), image.scanLine(y), width);
    return {image, {}};
}

}  // namespace hvkit
