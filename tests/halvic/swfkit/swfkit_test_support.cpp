#include "swfkit_test_support.h"

#include <cstdlib>

namespace {
// Every machine draws with Mesa's software rasteriser, GPU or not; set before
// the first EGL call of the program.
const bool softwareGl = [] { return setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1) == 0; }();
} // namespace

Rgba PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    if (!softwareGl || at + 3 >= pixels.size())
        return {-1, -1, -1, -1};
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

bool Near(const Rgba& got, const Rgba& want, int tolerance)
{
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}
