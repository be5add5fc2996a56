// Raw pictures made and converted by the ffmpeg program (our reference), and
// the measures the colour tests compare with: PSNR and RGB 5-6-5 steps.
#ifndef TESTS_HALVIC_COLOUR_COLOUR_TEST_SUPPORT_H
#define TESTS_HALVIC_COLOUR_COLOUR_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace colourtest {

using Bytes = std::vector<uint8_t>;

// ffmpeg's name of a colour code's layout ("yuv420p", "nv21", ...); RGB 5-6-5
// is named in the host's byte order.
std::string PixelFormatName(int aColor);
// RGB 5-6-5 in the host's byte order: "rgb565le" or "rgb565be".
std::string HostRgb565Name();

// One picture of the lavfi source aSource at aWidth x aHeight written by
// ffmpeg as raw aPixelFormat; empty (with a test failure) when ffmpeg failed.
Bytes MakeRawPicture(const std::string& aSource, int aWidth, int aHeight, const std::string& aPixelFormat);

// ffmpeg converting the raw picture aInput (aInFormat, aWidth x aHeight)
// through the filter chain aFilters (may be empty) to raw aOutFormat.
Bytes FfmpegConvert(const Bytes& aInput, const std::string& aInFormat, int aWidth, int aHeight,
                    const std::string& aFilters, const std::string& aOutFormat);

// PSNR in dB of two sample runs of equal length with peak aPeak; a large
// value (1000) when they are equal; 0 when the lengths differ.
double Psnr(const std::vector<int>& aA, const std::vector<int>& aB, int aPeak);
std::vector<int> AsSamples(const uint8_t* aData, size_t aLength);
// Host-order RGB 5-6-5 pixels expanded to 8-bit channels (r, g, b, ...).
std::vector<int> Rgb565Channels(const uint8_t* aData, size_t aPixels);

// The largest difference, in steps of each channel, between two runs of
// host-order RGB 5-6-5 pixels; -1 when they differ in length.
int MaxRgb565StepDifference(const uint8_t* aA, const uint8_t* aB, size_t aPixels);

// A picture's rows in reverse order (aLineBytes per row).
Bytes ReverseRows(const Bytes& aPicture, size_t aLineBytes);

}  // namespace colourtest

#endif
