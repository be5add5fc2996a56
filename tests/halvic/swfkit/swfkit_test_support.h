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

#include <string>

// A JPEG picture made by ffmpeg from its test pattern (made once per size).
std::vector<uint8_t> TestJpeg(int width, int height);
// ffmpeg's own decode of that picture as RGBA rows.
std::vector<uint8_t> TestJpegDecodedByFfmpeg(int width, int height);

#include <gtest/gtest.h>

// Near() with the colours in the failure message.
::testing::AssertionResult NearRgba(const Rgba& got, const Rgba& want, int tolerance = 2);
