// Decoding libx264 streams read from FLV through CH264Decoder and
// CUniH264Decoder, checked against ffmpeg's decoding and conversion of the
// same pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "UcVideoColorSpace.h"
#include "Uch264decoder.h"
#include "colour_test_support.h"
#include "h264dec_test_support.h"
#include "resultcode.h"
#include "unih264decoder.h"

using namespace h264test;

namespace {

// A decoded picture with its own copy of the bytes, so it stays usable after later calls to the
// decoder.
struct Picture {
    size_t call = 0;   // index of the frame whose call handed it out
    Bytes data;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Decoders come from a create function, so unique_ptr has to hand them to the matching destroy
// function instead of using delete.
struct UniDeleter {
    void operator()(IUniVideoDecoder* aDecoder) const { DestroyUniVideoDecoder(aDecoder); }
};
using UniDecoder = std::unique_ptr<IUniVideoDecoder, UniDeleter>;

struct H264Deleter {
    void operator()(IH264Decoder* aDecoder) const { DestroyH264Decoder(aDecoder); }
};
using H264Decoder = std::unique_ptr<IH264Decoder, H264Deleter>;

// A return of 0 does not show that the record was taken: RefusedRecords expects 0 for refused
// records too. A bad record shows in the size or in the decoding that follows.
UniDecoder MakeUni(int aOutputType, const Bytes& aRecord) {
    UniDecoder decoder(CreateUniVideoDecoder(aOutputType));
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(decoder->SetAVG(aRecord.data(), uint32_t(aRecord.size()), width, height), 0u);
    return decoder;
}

// Every picture of the frames [aFirst, aEnd) decoded in order.
std::vector<Picture> DecodeFrames(IUniVideoDecoder& aDecoder, const AvcStream& aStream, size_t aFirst = 0,
                                  size_t aEnd = SIZE_MAX) {
    // The result can be shorter than the range, since a call may give no picture. The decoder
    // keeps its state between calls, so a test can go on with the next range, as long as it leaves
    // no gap in the frames.
    std::vector<Picture> pictures;
    for (size_t i = aFirst; i < aStream.frames.size() && i < aEnd; ++i) {
        const AvcFrame& frame = aStream.frames[i];
        uint8_t* data = nullptr;
        uint32_t length = 0;
        Picture picture;
        const uint32_t rv = aDecoder.DecodeFrame(frame.data.data(), uint32_t(frame.data.size()), frame.key, data,
                                                 length, picture.width, picture.height);
        if (rv == RV_OK) {
            // Differs from the position in the result as soon as one call has given no picture.
            picture.call = i;
            picture.data.assign(data, data + length);
            pictures.push_back(std::move(picture));
        } else {
            // A frame without a picture must be reported with this one code; another code fails
            // the test, but decoding goes on.
            EXPECT_EQ(rv, uint32_t(RV_ERROR_FAILURE)) << "frame " << i;
        }
    }
    return pictures;
}

// Keeps the order of the pictures, so the sums can be compared index by index with those of
// FfmpegFrameMd5.
std::vector<std::string> Md5s(const std::vector<Picture>& aPictures) {
    std::vector<std::string> sums;
    for (const Picture& picture : aPictures)
        sums.push_back(Md5Hex(picture.data.data(), picture.data.size()));
    return sums;
}

}  // namespace

// Compares checksums, so a single wrong sample in a picture fails the test. Output type 3 delivers
// planar I420, the layout ffmpeg is asked to hash.
TEST(H264Decoding, PlanarPicturesEqualFfmpegs) {
    struct Case {
        Clip clip;
        // The decoder is not drained after the last frame, so with B-frames up to two pictures may
        // be missing at the end.
        size_t maxDelay;   // pictures the decoder still holds at the end
    };
    for (const Case& c : {Case{Clip::Baseline, 0}, Case{Clip::MainBFrames, 2}, Case{Clip::FullHd, 0}}) {
        const AvcStream& stream = Stream(c.clip);
        UniDecoder decoder = MakeUni(3, stream.record);
        const std::vector<Picture> pictures = DecodeFrames(*decoder, stream);
        for (const Picture& picture : pictures) {
            EXPECT_EQ(picture.width, uint32_t(stream.width));
            // For FullHd this is the cropped 1080, not the coded 1088.
            EXPECT_EQ(picture.height, uint32_t(stream.height));
            EXPECT_EQ(picture.data.size(), size_t(stream.width) * stream.height * 3 / 2);
        }
        const std::vector<std::string> expected = FfmpegFrameMd5(stream.path);
        const std::vector<std::string> ours = Md5s(pictures);
        // Two empty lists would pass the comparisons below.
        ASSERT_FALSE(ours.empty()) << stream.path;
        // Must come before the subtraction, which is unsigned and would wrap if we had more
        // pictures than ffmpeg.
        ASSERT_LE(ours.size(), expected.size()) << stream.path;
        EXPECT_LE(expected.size() - ours.size(), c.maxDelay) << stream.path;
        // Missing pictures may be at the end only: with 48 of 50 pictures, ours must equal
        // ffmpeg's first 48.
        EXPECT_EQ(ours, std::vector<std::string>(expected.begin(), expected.begin() + ours.size())) << stream.path;
    }
}

TEST(H264Decoding, KeyFrameWithoutPictureIsDecodedAgain) {
    // With B-frames the first decoding of the key frame holds its picture
    // back; decoding it again lets it out one frame earlier.
    const AvcStream& stream = Stream(Clip::MainBFrames);
    UniDecoder decoder = MakeUni(3, stream.record);
    const std::vector<Picture> pictures = DecodeFrames(*decoder, stream, 0, 3);
    ASSERT_FALSE(pictures.empty());
    // Index 1 is the second call; the first one gave no picture.
    EXPECT_EQ(pictures[0].call, 1u);
    // The picture that comes out late is still the first in output order.
    EXPECT_EQ(Md5s(pictures)[0], FfmpegFrameMd5(stream.path).at(0));
}

// The SPS size counts whole macroblocks: 1080 lines need 68 rows of 16, which is 1088. The cropped
// height of 1080 is reported once a picture has been decoded.
TEST(H264Decoding, SizeFromSpsBeforeThePictureAndFromThePictureAfter) {
    const AvcStream& stream = Stream(Clip::FullHd);
    H264Decoder h264(CreateH264Decoder());
    uint16_t width = 0;
    uint16_t height = 0;
    EXPECT_EQ(h264->GetVideoSize(width, height), RV_ERROR_NOT_READY);
    ASSERT_EQ(h264->Init(stream.record.data(), uint32_t(stream.record.size()), UC_COLOR_I420, false), RV_OK);
    ASSERT_EQ(h264->GetVideoSize(width, height), RV_OK);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1088);
    uint8_t* picture = nullptr;
    uint32_t length = 0;
    const AvcFrame& first = stream.frames.at(0);
    ASSERT_EQ(h264->DecodeFrame(first.data.data(), uint32_t(first.data.size()), true, picture, length), RV_OK);
    // The cropped picture takes 3110400 bytes, without the 8 extra lines.
    EXPECT_EQ(length, 1920u * 1080 * 3 / 2);
    ASSERT_EQ(h264->GetVideoSize(width, height), RV_OK);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);

    // The same change of size seen through the other interface: SetAVG reports the SPS size,
    // DecodeFrame that of the picture.
    UniDecoder uni(CreateUniVideoDecoder(3));
    uint32_t uniWidth = 0;
    uint32_t uniHeight = 0;
    EXPECT_EQ(uni->SetAVG(stream.record.data(), uint32_t(stream.record.size()), uniWidth, uniHeight), 0u);
    EXPECT_EQ(uniWidth, 1920u);
    EXPECT_EQ(uniHeight, 1088u);
    const std::vector<Picture> pictures = DecodeFrames(*uni, stream, 0, 1);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].width, 1920u);
    EXPECT_EQ(pictures[0].height, 1080u);
}

TEST(H264Decoding, SameRecordTwiceKeepsTheDecoder) {
    const AvcStream& stream = Stream(Clip::Baseline);
    const std::vector<std::string> expected = FfmpegFrameMd5(stream.path);
    UniDecoder decoder = MakeUni(3, stream.record);
    ASSERT_EQ(DecodeFrames(*decoder, stream, 0, 5).size(), 5u);

    // Values that no stream here has: they must come back unchanged, which shows that a repeated
    // record does not report a size.
    uint32_t width = 11;
    uint32_t height = 13;
    EXPECT_EQ(decoder->SetAVG(stream.record.data(), uint32_t(stream.record.size()), width, height), 0u);
    EXPECT_EQ(width, 11u);
    EXPECT_EQ(height, 13u);
    // Frame 5 predicts from frame 4: only the kept decoder has it.
    ASSERT_FALSE(stream.frames.at(5).key);
    // A decoder made anew would lack the reference picture, so a matching checksum proves that the
    // old one was kept.
    const std::vector<Picture> next = DecodeFrames(*decoder, stream, 5, 6);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(Md5s(next)[0], expected.at(5));

    // Another record makes a new decoder and reports its size.
    const AvcStream& other = Stream(Clip::FullHd);
    EXPECT_EQ(decoder->SetAVG(other.record.data(), uint32_t(other.record.size()), width, height), 0u);
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1088u);
    // Decoding starts over at frame 0, the key frame of the other stream.
    EXPECT_EQ(DecodeFrames(*decoder, other, 0, 1).size(), 1u);
}

// The reference for each layout is ffmpeg's conversion of ffmpeg's own planar picture. Baseline
// has no reordering, so picture i of the decoder belongs to planar[i].
TEST(H264Decoding, OutputTypesAgainstFfmpegConversion) {
    const AvcStream& stream = Stream(Clip::Baseline);
    const int w = stream.width;
    const int h = stream.height;
    const std::vector<Bytes> planar = FfmpegPlanarFrames(stream.path, w, h);
    // The loop below reads planar[0] to planar[2].
    ASSERT_GE(planar.size(), 3u);
    struct Case {
        int outputType;
        std::string format;   // ffmpeg's name of the delivered layout
        // Doubled so that the 1.5 bytes per pixel of planar 4:2:0 stay a whole number: 3 gives 320
        // * 240 * 3 / 2 = 115200 bytes, and 8 gives 307200 for RGBA.
        int bytesPerPixelTimes2;
        // Rows are delivered bottom first, so the reference is flipped before comparing.
        bool flipped;
    };
    // Through libswscale unless noted; RGB 5-6-5 at the same size goes
    // through the table converter, which reads the samples as full range.
    const Case cases[] = {
        {0, "rgb24", 6, false},
        {1, colourtest::HostRgb565Name(), 4, true},
        {2, "rgba", 8, true},
        {4, "yuyv422", 4, false},
        {5, "yuv420p", 3, false},   // NV12 is no output layout: planar as decoded
        {3, "yuv420p", 3, false},
    };
    for (const Case& c : cases) {
        UniDecoder decoder = MakeUni(c.outputType, stream.record);
        const std::vector<Picture> pictures = DecodeFrames(*decoder, stream, 0, 3);
        ASSERT_EQ(pictures.size(), 3u) << c.outputType;
        for (size_t i = 0; i < pictures.size(); ++i) {
            const Picture& picture = pictures[i];
            EXPECT_EQ(picture.width, uint32_t(w));
            EXPECT_EQ(picture.height, uint32_t(h));
            ASSERT_EQ(picture.data.size(), size_t(w) * h * c.bytesPerPixelTimes2 / 2) << c.outputType;
            // Naming the input yuvj420p makes ffmpeg read the same samples as full range, which
            // matches the table converter used for output type 1.
            const colourtest::Bytes reference = colourtest::FfmpegConvert(
                planar[i], c.outputType == 1 ? "yuvj420p" : "yuv420p", w, h, c.flipped ? "vflip" : "", c.format);
            // The comparisons read both buffers, so the sizes have to agree first.
            ASSERT_EQ(reference.size(), picture.data.size()) << c.outputType;
            if (c.outputType == 1) {
                // Packed 5-6-5 pixels are compared in colour steps, since a difference between
                // their raw bytes says little about the colour.
                EXPECT_LE(colourtest::MaxRgb565StepDifference(picture.data.data(), reference.data(), size_t(w) * h),
                          1);
            } else {
                const double psnr = colourtest::Psnr(colourtest::AsSamples(picture.data.data(), picture.data.size()),
                                                     colourtest::AsSamples(reference.data(), reference.size()), 255);
                // With a peak of 255, 50 dB allows a mean squared error of about 0.65.
                EXPECT_GE(psnr, 50.0) << "output type " << c.outputType << " picture " << i;
            }
        }
    }
}

// DecodeFrameInto must deliver the same bytes and sizes as DecodeFrame, for output types 0 to 5.
// Two decoders get the same frames, so neither disturbs the other's prediction.
TEST(H264Decoding, PictureIsWrittenOnceIntoTheCallersMemory) {
    const AvcStream& stream = Stream(Clip::Baseline);
    for (int outputType : {0, 1, 2, 3, 4, 5}) {
        UniDecoder reference = MakeUni(outputType, stream.record);
        const std::vector<Picture> expected = DecodeFrames(*reference, stream, 0, 4);
        ASSERT_EQ(expected.size(), 4u) << outputType;

        UniDecoder decoder = MakeUni(outputType, stream.record);
        std::vector<std::vector<uint8_t>> memories;
        const IUniVideoDecoder::PictureMemory memory = [&memories](uint32_t aCapacity) {
            // A picture byte left unwritten keeps the 0xA5 filling and shows up in the comparison,
            // unless the picture has that value there.
            memories.emplace_back(aCapacity, uint8_t(0xA5));
            // The pointer survives later growth of the outer vector, because moving an inner
            // vector keeps its buffer.
            return memories.back().data();
        };
        for (size_t i = 0; i < expected.size(); ++i) {
            const AvcFrame& frame = stream.frames[i];
            uint32_t length = 0;
            uint32_t width = 0;
            uint32_t height = 0;
            ASSERT_EQ(decoder->DecodeFrameInto(frame.data.data(), uint32_t(frame.data.size()), frame.key, memory,
                                               length, width, height),
                      uint32_t(RV_OK))
                << outputType << " frame " << i;
            // One memory asked for per picture, and the picture lies at its start.
            ASSERT_EQ(memories.size(), i + 1) << outputType;
            const std::vector<uint8_t>& written = memories.back();
            // The capacity asked for may exceed the picture, so only the first length bytes are
            // compared.
            ASSERT_GE(written.size(), size_t(length)) << outputType;
            EXPECT_EQ(length, expected[i].data.size()) << outputType;
            EXPECT_EQ(width, expected[i].width) << outputType;
            EXPECT_EQ(height, expected[i].height) << outputType;
            EXPECT_TRUE(std::equal(expected[i].data.begin(), expected[i].data.end(), written.begin()))
                << outputType << " frame " << i;
        }
    }
    // Memory refused drops the picture, not the decoder's place in the stream.
    const std::vector<std::string> md5 = FfmpegFrameMd5(stream.path);
    UniDecoder decoder = MakeUni(3, stream.record);
    uint32_t length = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    const AvcFrame& first = stream.frames.at(0);
    EXPECT_EQ(decoder->DecodeFrameInto(first.data.data(), uint32_t(first.data.size()), true,
                                       [](uint32_t) -> uint8_t* { return nullptr; }, length, width, height),
              uint32_t(RV_ERROR_FAILURE));
    // A key frame would decode without frame 0 and so prove nothing about the state that was kept.
    ASSERT_FALSE(stream.frames.at(1).key);
    const std::vector<Picture> next = DecodeFrames(*decoder, stream, 1, 2);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(Md5s(next)[0], md5.at(1));
}

// Converted output has its width rounded up to a multiple of 16: 200 becomes 208. I420 is handed
// out as decoded and stays at 200.
TEST(H264Decoding, ConvertedWidthRoundedTo16) {
    const AvcStream& stream = Stream(Clip::OddWidth);
    // Adding 8 below gives the next multiple of 16 only with this remainder.
    ASSERT_EQ(stream.width % 16, 8);
    const int rounded = stream.width + 8;
    const std::vector<Bytes> planar = FfmpegPlanarFrames(stream.path, stream.width, stream.height);
    ASSERT_FALSE(planar.empty());
    struct Case {
        int color;
        int expectedWidth;
        int bytesPerPixelTimes2;
    };
    for (const Case& c : {Case{UC_COLOR_RGBA, rounded, 8}, Case{UC_COLOR_RGB24, rounded, 6},
                          Case{UC_COLOR_I420, stream.width, 3}}) {
        H264Decoder h264(CreateH264Decoder());
        ASSERT_EQ(h264->Init(stream.record.data(), uint32_t(stream.record.size()), c.color, false), RV_OK);
        uint8_t* picture = nullptr;
        uint32_t length = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t stride = 0;
        const AvcFrame& first = stream.frames.at(0);
        ASSERT_EQ(h264->DecodeFrame(first.data.data(), uint32_t(first.data.size()), true, picture, length, width,
                                    height, stride),
                  RV_OK)
            << c.color;
        EXPECT_EQ(width, uint32_t(c.expectedWidth)) << c.color;
        EXPECT_EQ(height, uint32_t(stream.height)) << c.color;
        // RGBA takes 208 * 120 * 4 = 99840 bytes, RGB24 74880, and I420 at its own width 36000.
        ASSERT_EQ(length, uint32_t(c.expectedWidth * stream.height * c.bytesPerPixelTimes2 / 2)) << c.color;
        uint16_t reportedWidth = 0;
        uint16_t reportedHeight = 0;
        ASSERT_EQ(h264->GetVideoSize(reportedWidth, reportedHeight), RV_OK);
        // After a picture GetVideoSize reports the delivered width, including the rounding, and
        // not the width of the stream.
        EXPECT_EQ(reportedWidth, c.expectedWidth) << c.color;
        EXPECT_EQ(reportedHeight, stream.height) << c.color;
        // No conversion takes place here, so the bytes must be identical.
        if (c.color == UC_COLOR_I420) {
            EXPECT_EQ(Bytes(picture, picture + length), planar[0]);
            continue;
        }
        // The picture is stretched to the rounded width, not padded, so the reference is scaled
        // from 200 to 208 as well.
        const colourtest::Bytes reference = colourtest::FfmpegConvert(
            planar[0], "yuv420p", stream.width, stream.height,
            "scale=" + std::to_string(rounded) + ":" + std::to_string(stream.height) + ":flags=bicubic",
            colourtest::PixelFormatName(c.color));
        ASSERT_EQ(reference.size(), length);
        // The limit is lower than for conversions at the same size: 40 dB is a mean squared error
        // of about 6.5.
        EXPECT_GE(colourtest::Psnr(colourtest::AsSamples(picture, length),
                                   colourtest::AsSamples(reference.data(), reference.size()), 255),
                  40.0)
            << c.color;
    }
}

TEST(H264Decoding, SeveralParameterSetsTakeTheFirstOfEach) {
    const AvcStream& stream = Stream(Clip::Baseline);
    const AvcStream& other = Stream(Clip::FullHd);
    // The second SPS describes another size and the second PPS is made up, so using either would
    // show in the reported size or in the checksums.
    const Bytes record = MakeRecord({RecordSps(stream.record), RecordSps(other.record)},
                                    {RecordPps(stream.record), Bytes{0x68, 0xFF, 0xFF}});
    UniDecoder decoder(CreateUniVideoDecoder(3));
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(decoder->SetAVG(record.data(), uint32_t(record.size()), width, height), 0u);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
    const std::vector<std::string> expected = FfmpegFrameMd5(stream.path);
    const std::vector<std::string> ours = Md5s(DecodeFrames(*decoder, stream, 0, 10));
    ASSERT_EQ(ours.size(), 10u);
    EXPECT_EQ(ours, std::vector<std::string>(expected.begin(), expected.begin() + 10));
}

// Both interfaces must refuse the record and stay without a usable decoder, but they report it
// differently: Init returns an error, while SetAVG returns 0 with a size of 0x0.
TEST(H264Decoding, RefusedRecords) {
    const AvcStream& stream = Stream(Clip::Baseline);
    const Bytes sps = RecordSps(stream.record);
    const Bytes pps = RecordPps(stream.record);
    Bytes paddedSps = sps;
    // With a PPS of 4 bytes the SPS grows to 85, and 85 + 4 + 12 = 101 is one more than the area
    // of 100.
    paddedSps.resize(100 - 12 - pps.size() + 1, 0);   // parameter sets one byte over the area
    const Bytes overflowing = MakeRecord({paddedSps}, {pps});
    // The length of the PPS now points past the end of the record.
    const Bytes cut(stream.record.begin(), stream.record.end() - 2);
    const Bytes noPps = MakeRecord({sps}, {});
    for (const Bytes& record : {overflowing, cut, noPps}) {
        H264Decoder h264(CreateH264Decoder());
        EXPECT_EQ(h264->Init(record.data(), uint32_t(record.size()), UC_COLOR_I420, false), RV_ERROR_FAILURE);
        uint8_t* picture = nullptr;
        uint32_t length = 0;
        const AvcFrame& first = stream.frames.at(0);
        EXPECT_EQ(h264->DecodeFrame(first.data.data(), uint32_t(first.data.size()), true, picture, length),
                  RV_ERROR_NOT_READY);
        uint16_t width = 0;
        uint16_t height = 0;
        EXPECT_EQ(h264->GetVideoSize(width, height), RV_ERROR_NOT_READY);

        UniDecoder uni(CreateUniVideoDecoder(3));
        // Starts at 5 to show that a refused record sets the size to zero, unlike a repeated one,
        // which leaves it alone.
        uint32_t uniWidth = 5;
        uint32_t uniHeight = 5;
        EXPECT_EQ(uni->SetAVG(record.data(), uint32_t(record.size()), uniWidth, uniHeight), 0u);
        EXPECT_EQ(uniWidth, 0u);
        EXPECT_EQ(uniHeight, 0u);
        EXPECT_TRUE(DecodeFrames(*uni, stream, 0, 1).empty());
    }
    // The same parameter sets within the area are taken.
    H264Decoder h264(CreateH264Decoder());
    // One padding byte less makes exactly 100, so the limit itself is still accepted.
    const Bytes fitting = MakeRecord({Bytes(paddedSps.begin(), paddedSps.end() - 1)}, {pps});
    EXPECT_EQ(h264->Init(fitting.data(), uint32_t(fitting.size()), UC_COLOR_I420, false), RV_OK);
}

TEST(H264Decoding, CallsWithoutDecoderOrData) {
    const AvcStream& stream = Stream(Clip::Baseline);
    const AvcFrame& first = stream.frames.at(0);
    UniDecoder uni(CreateUniVideoDecoder(2));
    uint8_t* picture = nullptr;
    uint32_t length = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // No record has been set yet.
    EXPECT_EQ(uni->DecodeFrame(first.data.data(), uint32_t(first.data.size()), true, picture, length, width, height),
              0xFFFFFFFFu);
    uni = MakeUni(2, stream.record);
    // A length of zero and a null pointer are refused separately, even with a decoder in place.
    EXPECT_EQ(uni->DecodeFrame(first.data.data(), 0, true, picture, length, width, height), 0xFFFFFFFFu);
    EXPECT_EQ(uni->DecodeFrame(nullptr, 10, true, picture, length, width, height), 0xFFFFFFFFu);
    // A frame with no whole unit gives no picture, and decoding goes on.
    const uint8_t junk[] = {0, 0, 0, 200, 0x65, 1, 2};
    // The length prefix says 200 bytes, but 3 follow.
    EXPECT_EQ(uni->DecodeFrame(junk, sizeof(junk), false, picture, length, width, height), uint32_t(RV_ERROR_FAILURE));
    EXPECT_EQ(DecodeFrames(*uni, stream, 0, 2).size(), 2u);

    H264Decoder h264(CreateH264Decoder());
    EXPECT_EQ(h264->Init(nullptr, 10, UC_COLOR_I420, false), RV_ERROR_FAILURE);
    EXPECT_EQ(h264->Init(stream.record.data(), 0, UC_COLOR_I420, false), RV_ERROR_FAILURE);
    EXPECT_EQ(h264->DecodeFrame(first.data.data(), uint32_t(first.data.size()), true, picture, length),
              RV_ERROR_NOT_READY);
    // The two destroy functions answer null differently: -1 here, 0 for the H.264 decoder.
    EXPECT_EQ(DestroyUniVideoDecoder(nullptr), -1);
    EXPECT_EQ(DestroyH264Decoder(nullptr), 0);
}

TEST(H264Decoding, NewSizeInsideTheStreamGetsANewConverter) {
    // A key frame carrying its own record switches the stream to 1920x1080
    // without SetAVG.
    const AvcStream& small = Stream(Clip::Baseline);
    const AvcStream& big = Stream(Clip::FullHd);
    // Output type 2 is RGBA and goes through a converter that is set up for one picture size.
    UniDecoder decoder = MakeUni(2, small.record);
    const std::vector<Picture> before = DecodeFrames(*decoder, small, 0, 2);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].data.size(), 320u * 240 * 4);

    // The record's bytes stand directly in front of the length-prefixed units, in a single buffer
    // passed as one frame.
    Bytes switching = big.record;
    switching.insert(switching.end(), big.frames.at(0).data.begin(), big.frames.at(0).data.end());
    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    ASSERT_EQ(decoder->DecodeFrame(switching.data(), uint32_t(switching.size()), true, data, length, width, height),
              uint32_t(RV_OK));
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);
    // The output has to grow from 307200 to 8294400 bytes between two calls.
    ASSERT_EQ(length, 1920u * 1080 * 4);
    const std::vector<Bytes> planar = FfmpegPlanarFrames(big.path, 1920, 1080);
    ASSERT_FALSE(planar.empty());
    // Output type 2 delivers the bottom row first, hence the flip.
    const colourtest::Bytes reference = colourtest::FfmpegConvert(planar[0], "yuv420p", 1920, 1080, "vflip", "rgba");
    EXPECT_GE(colourtest::Psnr(colourtest::AsSamples(data, length),
                               colourtest::AsSamples(reference.data(), reference.size()), 255),
              50.0);
}
