// Whole pictures through our converters against the ffmpeg program's own
// conversion and scaling of the same picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UcVideoColorSpace.h"
#include "UcVideoColorZoom.h"
#include "colour_test_support.h"
#include "resultcode.h"

using namespace colourtest;

namespace {

// For a peak of 255, 50 dB allows a mean squared error of about 0.65, less than one level per
// sample on average.
constexpr double kMinPsnr = 50.0;

// Our converter's output for a contiguous input picture; empty on failure.
Bytes ConvertWithUs(const Bytes& aInput, int aSrcW, int aSrcH, int aInColor, int aDstW, int aDstH, int aOutColor,
                    int aFlip)
{
    IColorSpaceZoom* zoom = CreateColorSpaceZoom();
    Bytes result;
    uint8_t* data = nullptr;
    int size = 0;
    // ConvertBuffer runs only when Init succeeded. The output is copied out before the converter
    // that supplied it is destroyed, and is not freed here.
    if (zoom->Init(aSrcW, aSrcH, aInColor, aDstW, aDstH, aOutColor, aFlip) == RV_OK &&
        zoom->ConvertBuffer(aInput.data(), static_cast<int>(aInput.size()), &data, &size) == RV_OK)
        result.assign(data, data + size);
    DestroyColorSpaceZoom(zoom);
    return result;
}

// Equal bytes, or PSNR of at least 50 dB over the samples (RGB 5-6-5 pixels
// expanded to their channels).
void ExpectCloseTo(const Bytes& aReference, const Bytes& aOurs, int aOutColor, const std::string& aWhat)
{
    // Checked first, because two empty buffers would compare equal and pass. A failed ASSERT
    // leaves only this function; the caller's loop goes on to its next case.
    ASSERT_FALSE(aReference.empty()) << aWhat;
    ASSERT_EQ(aOurs.size(), aReference.size()) << aWhat;
    if (aOurs == aReference)
        return;
    // A 5-6-5 pixel has its green bits spread over both bytes, so differences between single bytes
    // would say little. Such pictures are compared by channel, with two bytes to a pixel.
    const double psnr = aOutColor == UC_COLOR_RGB565
                            ? Psnr(Rgb565Channels(aReference.data(), aReference.size() / 2),
                                   Rgb565Channels(aOurs.data(), aOurs.size() / 2), 255)
                            : Psnr(AsSamples(aReference.data(), aReference.size()), AsSamples(aOurs.data(), aOurs.size()),
                                   255);
    EXPECT_GE(psnr, kMinPsnr) << aWhat;
}

// source is the name of a lavfi source, and it becomes part of the test's name as well.
struct TableFrame {
    const char* source;
    int width, height;
};

// The table-driven converter reads full-range BT.601 YUV: ffmpeg's yuvj420p.
class ColourTableFrames : public ::testing::TestWithParam<TableFrame> {};

// Input and output have the same size here, and both the plain and the flipped picture must stay
// within one step of ffmpeg in each channel of each pixel.
TEST_P(ColourTableFrames, MatchFfmpegFullRangeWithinOneStep)
{
    const TableFrame& frame = GetParam();
    const Bytes input = MakeRawPicture(frame.source, frame.width, frame.height, "yuv420p");
    // Planar 4:2:0 takes one and a half bytes per pixel: 460800 for 640 x 480.
    ASSERT_EQ(input.size(), size_t(frame.width) * frame.height * 3 / 2);
    for (int flip = 0; flip <= 1; ++flip) {
        // The bytes were made as yuv420p but are declared yuvj420p here. That changes no sample,
        // only the range ffmpeg reads them in, so both sides start from the same data and the same
        // meaning.
        const Bytes reference =
            FfmpegConvert(input, "yuvj420p", frame.width, frame.height, flip ? "vflip" : "", HostRgb565Name());
        IColorSpaceZoom* zoom = CreateColorSpaceZoom();
        ASSERT_EQ(zoom->Init(frame.width, frame.height, UC_COLOR_I420, frame.width, frame.height, UC_COLOR_RGB565,
                             flip),
                  RV_OK);
        // Makes sure the wrapper chose the table-driven converter, since otherwise the comparison
        // below would measure another path. The cast relies on the factory returning this wrapper
        // class.
        ASSERT_EQ(static_cast<CUcVideoColorZoomWrapper*>(zoom)->GetKind(), CUcVideoColorZoomWrapper::KIND_420_TO_565);
        uint8_t* data = nullptr;
        int size = 0;
        ASSERT_EQ(zoom->ConvertBuffer(input.data(), static_cast<int>(input.size()), &data, &size), RV_OK);
        ASSERT_EQ(size_t(size), reference.size()) << "flip " << flip;
        // data is read in place, so the converter must not be destroyed before this line.
        EXPECT_LE(MaxRgb565StepDifference(reference.data(), data, reference.size() / 2), 1) << "flip " << flip;
        DestroyColorSpaceZoom(zoom);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, ColourTableFrames,
                         ::testing::Values(TableFrame{"testsrc2", 640, 480}, TableFrame{"smptehdbars", 1280, 720},
                                           TableFrame{"mandelbrot", 320, 240}),
                         [](const ::testing::TestParamInfo<TableFrame>& info) {
                             // googletest allows only letters, digits and '_' in these names,
                             // hence the underscores between the parts.
                             return std::string(info.param.source) + "_" + std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// The two directions scale by different factors, 352 / 320 = 1.1 across and 288 / 240 = 1.2 down,
// so mixing them up would show.
constexpr int kSrcW = 320, kSrcH = 240, kDstW = 352, kDstH = 288;

// RGB 5-6-5 is the one code PixelFormatName knows that is not among these inputs; it is tested as
// an output.
const int kInputCodes[] = {UC_COLOR_BGR24,   UC_COLOR_RGBA, UC_COLOR_BGRA, UC_COLOR_BGR555LE,
                           UC_COLOR_YUYV,    UC_COLOR_UYVY, UC_COLOR_YUV411P, UC_COLOR_I420,
                           UC_COLOR_YV12,    UC_COLOR_NV21, UC_COLOR_NV12, UC_COLOR_RGB24};

// Every input layout made by ffmpeg, scaled by us and by ffmpeg (bicubic),
// plain and upside down, to planar 4:2:0.
class ColourScalerInputs : public ::testing::TestWithParam<int> {};

// The output is planar 4:2:0 for every input, so differences between cases come from how the input
// layout is read.
TEST_P(ColourScalerInputs, MatchFfmpegBicubicScale)
{
    const int inColor = GetParam();
    const std::string format = PixelFormatName(inColor);
    const Bytes input = MakeRawPicture("testsrc2", kSrcW, kSrcH, format);
    ASSERT_FALSE(input.empty());
    for (int flip = 0; flip <= 1; ++flip) {
        // Filters run from left to right, so ffmpeg flips the source rows before it scales. The
        // comma belongs to vflip and is left out together with it.
        const std::string filters = std::string(flip ? "vflip," : "") + "scale=" + std::to_string(kDstW) + ":" +
                                    std::to_string(kDstH) + ":flags=bicubic,format=yuv420p";
        const Bytes reference = FfmpegConvert(input, format, kSrcW, kSrcH, filters, "yuv420p");
        const Bytes ours = ConvertWithUs(input, kSrcW, kSrcH, inColor, kDstW, kDstH, UC_COLOR_I420, flip);
        ExpectCloseTo(reference, ours, UC_COLOR_I420, format + " flip " + std::to_string(flip));
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, ColourScalerInputs, ::testing::ValuesIn(kInputCodes),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The code is appended because I420 and YV12 have the same format
                             // name, and googletest needs each name to be unique.
                             return PixelFormatName(info.param) + "_" + std::to_string(info.param);
                         });

const int kOutputCodes[] = {UC_COLOR_BGR24, UC_COLOR_RGBA, UC_COLOR_RGB565, UC_COLOR_YUYV,
                            UC_COLOR_I420,  UC_COLOR_YV12, UC_COLOR_RGB24};

// Every output layout from planar 4:2:0, against ffmpeg; RGB 5-6-5 in the
// host's byte order like the table-driven converter's.
class ColourScalerOutputs : public ::testing::TestWithParam<int> {};

// The mirror of the input test: the input stays planar 4:2:0 and the output layout varies, without
// a flip.
TEST_P(ColourScalerOutputs, MatchFfmpegBicubicScale)
{
    const int outColor = GetParam();
    const std::string format = PixelFormatName(outColor);
    const Bytes input = MakeRawPicture("testsrc2", kSrcW, kSrcH, "yuv420p");
    ASSERT_FALSE(input.empty());
    // The closing format filter makes the chain itself end in the layout under test.
    const std::string filters =
        "scale=" + std::to_string(kDstW) + ":" + std::to_string(kDstH) + ":flags=bicubic,format=" + format;
    const Bytes reference = FfmpegConvert(input, "yuv420p", kSrcW, kSrcH, filters, format);
    const Bytes ours = ConvertWithUs(input, kSrcW, kSrcH, UC_COLOR_I420, kDstW, kDstH, outColor, 0);
    ExpectCloseTo(reference, ours, outColor, format);
}

INSTANTIATE_TEST_SUITE_P(Codes, ColourScalerOutputs, ::testing::ValuesIn(kOutputCodes),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return PixelFormatName(info.param) + "_" + std::to_string(info.param);
                         });

// The picture forms walk the caller's planes; the flip equals ffmpeg's vflip
// exactly when nothing is scaled.
TEST(ColourScalerPlanes, FlippedPictureEqualsVflip)
{
    const Bytes input = MakeRawPicture("testsrc2", kSrcW, kSrcH, "yuv420p");
    ASSERT_EQ(input.size(), size_t(kSrcW) * kSrcH * 3 / 2);
    const Bytes reference = FfmpegConvert(input, "yuv420p", kSrcW, kSrcH, "vflip", "yuv420p");
    Bytes copy = input;
    // Y takes 320 * 240 = 76800 bytes, so U starts at 76800 and V at 76800 * 5 / 4 = 96000. The
    // chroma rows are half as wide, 160 bytes.
    UcVideoPicture in = {{copy.data(), copy.data() + kSrcW * kSrcH, copy.data() + kSrcW * kSrcH * 5 / 4, nullptr},
                         {kSrcW, kSrcW / 2, kSrcW / 2, 0}};
    CUcVideoColorZoom scaler;
    ASSERT_EQ(scaler.Init(kSrcW, kSrcH, UC_COLOR_I420, kSrcW, kSrcH, UC_COLOR_I420, 1), RV_OK);

    UcVideoPicture out = {};
    ASSERT_EQ(scaler.Convert(&in, &out), RV_OK);
    // Copies all three planes as one run from data[0], which works only when they are adjacent and
    // have no padding between rows. The next two checks look at the line size of Y and the place
    // of U.
    Bytes converted(out.data[0], out.data[0] + reference.size());
    EXPECT_EQ(out.linesize[0], kSrcW);
    EXPECT_EQ(out.data[1], out.data[0] + kSrcW * kSrcH);
    EXPECT_EQ(converted, reference);

    // The same scaler is used again without a new Init, and each of the three forms must give the
    // same picture.
    ASSERT_EQ(scaler.ConvertFrame(&in, &out), RV_OK);
    EXPECT_EQ(Bytes(out.data[0], out.data[0] + reference.size()), reference);

    uint8_t* data = nullptr;
    int size = 0;
    in.data[3] = copy.data();  // cleared by the buffer form
    in.linesize[3] = 12345;
    ASSERT_EQ(scaler.ConvertToBuffer(&in, &data, &size), RV_OK);
    EXPECT_EQ(Bytes(data, data + size), reference);
    // The caller's record is left as it was.
    EXPECT_EQ(in.data[0], copy.data());
    // A flip can be done by starting at the last row with a negative line size. These checks show
    // that any such change did not reach the caller's record.
    EXPECT_EQ(in.linesize[0], kSrcW);
}

// Packed RGB input is copied to the scratch buffer first; a longer input
// grows it, and the picture is read from its start.
TEST(ColourScalerPlanes, LongerPackedInputGrowsTheScratchCopy)
{
    const Bytes input = MakeRawPicture("testsrc2", kSrcW, kSrcH, "bgr24");
    ASSERT_EQ(input.size(), size_t(kSrcW) * kSrcH * 3);
    // The expected picture is our own result for the exact length, so this test compares two of
    // our runs and not ours with ffmpeg.
    const Bytes plain = ConvertWithUs(input, kSrcW, kSrcH, UC_COLOR_BGR24, kDstW, kDstH, UC_COLOR_RGBA, 0);
    ASSERT_FALSE(plain.empty());
    Bytes longer = input;
    // 311296 bytes in place of 230400, more even than a picture of four bytes per pixel would
    // need. The added 0x5A bytes would show in the output if the picture were not read from the
    // start.
    longer.resize(size_t(kSrcW) * 4 * kSrcH + 4096, 0x5A);
    EXPECT_EQ(ConvertWithUs(longer, kSrcW, kSrcH, UC_COLOR_BGR24, kDstW, kDstH, UC_COLOR_RGBA, 0), plain);
}

}  // namespace
