/*
 * Has ffmpeg make and convert raw pictures, and turns pixel buffers into numbers that can be
 * compared. Pictures travel to and from ffmpeg as files in the fixture folder. When ffmpeg fails,
 * a non-fatal test failure is recorded and an empty buffer returned, so callers must check for
 * empty before they use the result. The unpacking functions yield one int per sample or channel,
 * the form Psnr takes.
 */
#include "colour_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "demo/live/ProgramRunner.h"
#include "UcVideoColorSpace.h"

namespace colourtest {

namespace {

// A file that cannot be opened reads as empty, without an error of its own.
Bytes ReadAll(const std::string& aPath)
{
    std::ifstream in(aPath, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& aPath, const Bytes& aBytes)
{
    std::ofstream out(aPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(aBytes.data()), static_cast<std::streamsize>(aBytes.size()));
}

// aIndex counts pixels, not bytes. The copy avoids a cast that would need aligned data, and keeps
// the host's byte order.
uint16_t HostPixel(const uint8_t* aData, size_t aIndex)
{
    uint16_t pixel = 0;
    std::memcpy(&pixel, aData + 2 * aIndex, sizeof pixel);
    return pixel;
}

// Gives each FfmpegConvert call its own file names within the process. It is a plain int, so the
// calls must not run in parallel threads.
int g_serial = 0;

}  // namespace

std::string HostRgb565Name()
{
    return std::endian::native == std::endian::little ? "rgb565le" : "rgb565be";
}

// I420 and YV12 share one name, so the name alone does not identify a code. An unknown code gives
// an empty string.
std::string PixelFormatName(int aColor)
{
    switch (aColor) {
    case UC_COLOR_BGR24: return "bgr24";
    case UC_COLOR_RGBA: return "rgba";
    case UC_COLOR_BGRA: return "bgra";
    case UC_COLOR_RGB565: return HostRgb565Name();
    case UC_COLOR_BGR555LE: return "bgr555le";
    case UC_COLOR_YUYV: return "yuyv422";
    case UC_COLOR_UYVY: return "uyvy422";
    case UC_COLOR_YUV411P: return "yuv411p";
    case UC_COLOR_I420:
    case UC_COLOR_YV12: return "yuv420p";
    case UC_COLOR_NV21: return "nv21";
    case UC_COLOR_NV12: return "nv12";
    case UC_COLOR_RGB24: return "rgb24";
    }
    return std::string();
}

Bytes MakeRawPicture(const std::string& aSource, int aWidth, int aHeight, const std::string& aPixelFormat)
{
    std::string name = aSource + "_" + std::to_string(aWidth) + "x" + std::to_string(aHeight) + "." + aPixelFormat;
    // Characters other than letters, digits, '.' and '_' become '_' to give a plain file name. The
    // cast matters because isalnum is undefined for negative char values.
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_'; }, '_');
    std::string error;
    const std::string path = hvtest::MakeMediaFixture(
        name,
        {"-f", "lavfi", "-i", aSource + "=size=" + std::to_string(aWidth) + "x" + std::to_string(aHeight) + ":rate=1",
         "-frames:v", "1", "-pix_fmt", aPixelFormat, "-f", "rawvideo"},
        &error);
    EXPECT_FALSE(path.empty()) << error;
    return path.empty() ? Bytes() : ReadAll(path);
}

Bytes FfmpegConvert(const Bytes& aInput, const std::string& aInFormat, int aWidth, int aHeight,
                    const std::string& aFilters, const std::string& aOutFormat)
{
    const std::string stem = hvtest::MediaFixtureFolder() + "/convert" + std::to_string(++g_serial);
    const std::string in = stem + ".in";
    const std::string out = stem + ".out";
    WriteAll(in, aInput);
    // Raw video has no header, so format and size must be given ahead of -i for ffmpeg to split
    // the bytes into a picture.
    std::vector<std::string> args = {"-f", "rawvideo", "-pix_fmt", aInFormat, "-s",
                                     std::to_string(aWidth) + "x" + std::to_string(aHeight), "-i", in,
                                     "-filter_threads", "1"};
    if (!aFilters.empty())
        args.insert(args.end(), {"-vf", aFilters});
    args.insert(args.end(), {"-pix_fmt", aOutFormat, "-f", "rawvideo", out});
    std::string error;
    const bool ok = hvtest::RunFfmpeg(args, &error);
    EXPECT_TRUE(ok) << error;
    // Read before the two files are removed below.
    Bytes result = ok ? ReadAll(out) : Bytes();
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

// Example with peak 255: four samples, one of them off by 2, give a sum of 4, a mean of 1 and 10 *
// log10(65025), about 48.1 dB. Two empty runs give 0, so missing data does not pass for a match.
double Psnr(const std::vector<int>& aA, const std::vector<int>& aB, int aPeak)
{
    if (aA.size() != aB.size() || aA.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < aA.size(); ++i) {
        const double d = aA[i] - aB[i];
        sum += d * d;
    }
    // Equal runs would divide by zero below.
    if (sum == 0)
        return 1000;
    const double mse = sum / static_cast<double>(aA.size());
    return 10 * std::log10(double(aPeak) * aPeak / mse);
}

std::vector<int> AsSamples(const uint8_t* aData, size_t aLength)
{
    return std::vector<int>(aData, aData + aLength);
}

// The low bits stay zero: a white pixel, 0xFFFF, becomes 248, 252, 248. One step therefore counts
// 8 in red and blue and 4 in green.
std::vector<int> Rgb565Channels(const uint8_t* aData, size_t aPixels)
{
    std::vector<int> channels;
    channels.reserve(aPixels * 3);
    for (size_t i = 0; i < aPixels; ++i) {
        const uint16_t p = HostPixel(aData, i);
        channels.push_back((p >> 11) << 3);
        channels.push_back(((p >> 5) & 0x3F) << 2);
        channels.push_back((p & 0x1F) << 3);
    }
    return channels;
}

// Compares the packed fields themselves, so one step is 1 in all three channels, unlike in
// Rgb565Channels. The shifted values are ints, and a difference may go below zero before abs.
int MaxRgb565StepDifference(const uint8_t* aA, const uint8_t* aB, size_t aPixels)
{
    int worst = 0;
    for (size_t i = 0; i < aPixels; ++i) {
        const uint16_t a = HostPixel(aA, i);
        const uint16_t b = HostPixel(aB, i);
        worst = std::max({worst, std::abs((a >> 11) - (b >> 11)), std::abs(((a >> 5) & 0x3F) - ((b >> 5) & 0x3F)),
                          std::abs((a & 0x1F) - (b & 0x1F))});
    }
    return worst;
}

// aLineBytes must not be zero. Six bytes at 2 per row make three rows, and AB CD EF becomes EF CD
// AB. Bytes beyond the last whole row are not copied and stay zero in the result.
Bytes ReverseRows(const Bytes& aPicture, size_t aLineBytes)
{
    Bytes reversed(aPicture.size());
    const size_t rows = aPicture.size() / aLineBytes;
    for (size_t row = 0; row < rows; ++row)
        std::memcpy(reversed.data() + row * aLineBytes, aPicture.data() + (rows - 1 - row) * aLineBytes, aLineBytes);
    return reversed;
}

}  // namespace colourtest
