// Shared helpers of the kit's tests: pixel access on read-back pictures.
#pragma once

#include <cstdint>
#include <vector>

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};

Rgba PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y);
// True when every channel lies within tolerance of the expected colour.
bool Near(const Rgba& got, const Rgba& want, int tolerance = 2);
