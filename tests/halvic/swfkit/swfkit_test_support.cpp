/*
 * Looks up and compares colours in RGBA rows, and makes the JPEG pictures and reference decodes
 * that drawn pages are measured against. Both picture functions get their file from JpegPath, so
 * the encoded bytes and the decode belong to the same picture. A fixture that can't be made is
 * recorded as a test failure.
 */
#include "swfkit_test_support.h"

#include <cstdlib>

namespace {
// Every machine draws with Mesa's software rasteriser, GPU or not; set before
// the first EGL call of the program.
const bool softwareGl = [] { return setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1) == 0; }();
} // namespace

Rgba PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    // Four bytes a pixel, rows without padding: width 20, x 5, y 1 gives (20 + 5) * 4 = 100. x
    // must be below width, since only the end of the whole buffer is checked.
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    // An alpha of -1 is far from the 255 of an opaque colour, so a failed setting or a pixel past
    // the end fails the comparison.
    if (!softwareGl || at + 3 >= pixels.size())
        return {-1, -1, -1, -1};
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

bool Near(const Rgba& got, const Rgba& want, int tolerance)
{
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}

#include "demo/live/PeerProcess.h"
#include "demo/live/ProgramRunner.h"

#include <gtest/gtest.h>

namespace {
std::string JpegPath(int width, int height)
{
    std::string error;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The size is part of the name, so each size has its own file. Full chroma resolution (444)
    // keeps differences in chroma upsampling out of the comparison between decoders.
    const std::string path = hvtest::MakeMediaFixture("pattern-" + size + ".jpg",
        {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=1", "-frames:v", "1", "-q:v", "2", "-pix_fmt", "yuvj444p"},
        &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}
} // namespace

std::vector<uint8_t> TestJpeg(int width, int height)
{
    const std::string path = JpegPath(width, height);
    return path.empty() ? std::vector<uint8_t>() : Bytes(hvtest::ReadWholeFile(path));
}

std::vector<uint8_t> TestJpegDecodedByFfmpeg(int width, int height)
{
    const std::string path = JpegPath(width, height);
    const std::string raw = path + ".rgba";
    std::string error;
    // Accurate rounding and full chroma interpolation make this decode a fit reference. The raw
    // output has no header, so its length is width * height * 4.
    EXPECT_TRUE(hvtest::RunFfmpeg({"-i", path, "-sws_flags", "accurate_rnd+full_chroma_int", "-f", "rawvideo", "-pix_fmt", "rgba", raw}, &error)) << error;
    return Bytes(hvtest::ReadWholeFile(raw));
}

::testing::AssertionResult NearRgba(const Rgba& got, const Rgba& want, int tolerance)
{
    if (Near(got, want, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                                         << "), want (" << want.r << ", " << want.g << ", " << want.b << ", " << want.a
                                         << ") within " << tolerance;
}
