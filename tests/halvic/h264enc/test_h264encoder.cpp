// The camera encoder over the real x264: the configuration record, the frame
// form, the input layouts, key pictures and refusals; and the stream checked
// by ffprobe and decoded by ffmpeg from an FLV file written by the core.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "demo/live/ProgramRunner.h"
#include "FFcodec_uni.h"
#include "h264enc_support.h"
#include "logcapture.h"
#include "ts_stream_support.h"
#include "ucvideocodec_uni.h"

namespace {

using h264enctest::Bytes;
using h264enctest::EncodedStream;

// Gives the encoder back through the library's own destroy call, also when a failed ASSERT leaves
// the test early.
struct EncoderDeleter {
    void operator()(IUniVideoEnecoder* aEncoder) const { DestroyUniH264Enecode(aEncoder); }
};
using EncoderPtr = std::unique_ptr<IUniVideoEnecoder, EncoderDeleter>;

// Returns the encoder even when Init refuses, so that a test can go on to use a refused one; the
// answer of Init goes to aInitResult if given.
EncoderPtr NewEncoder(int aWidth, int aHeight, int aColorCode, int* aInitResult = nullptr) {
    EncoderPtr encoder(CreateUniH264Enecode());
    const int rv = encoder->Init(aWidth, aHeight, 20, aColorCode, 0);
    if (aInitResult)
        *aInitResult = rv;
    return encoder;
}

std::vector<Bytes> Pictures(int aWidth, int aHeight, int aCount) {
    std::vector<Bytes> pictures;
    for (int i = 0; i < aCount; ++i)
        pictures.push_back(h264enctest::I420Picture(aWidth, aHeight, i));
    return pictures;
}

// High byte first. The casts keep a byte above 0x7F from being extended with its sign; the caller
// checks that aAt + 1 lies in the record.
uint16_t Be16At(const Bytes& aBytes, size_t aAt) {
    return static_cast<uint16_t>(uint8_t(aBytes[aAt]) << 8 | uint8_t(aBytes[aAt + 1]));
}

// Walks the AVC configuration record by offsets: six header bytes, the SPS length at 6 and the SPS
// at 8, then the PPS count, the PPS length and the PPS. With an SPS of 20 bytes and a PPS of 4
// these last three stand at 28, 29 and 31, and the record has 20 + 4 + 11 = 35 bytes.
TEST(H264Encoder, ConfigurationRecordLayout) {
    int rv = -1;
    EncoderPtr encoder = NewEncoder(640, 480, 12, &rv);
    ASSERT_EQ(rv, 0);
    uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(encoder->GetAvgData(&data, &length), 0);
    ASSERT_NE(data, nullptr);
    const Bytes record(reinterpret_cast<const char*>(data), length);
    ASSERT_GE(record.size(), 11u);
    EXPECT_EQ(uint8_t(record[0]), 1);
    EXPECT_EQ(uint8_t(record[1]), 66);
    // The low two bits, 3, mean NAL lengths of 3 + 1 = 4 bytes; the low five bits of the next
    // byte, 1, mean one SPS.
    EXPECT_EQ(uint8_t(record[4]), 0xFF);
    EXPECT_EQ(uint8_t(record[5]), 0xE1);
    const size_t s = Be16At(record, 6);
    ASSERT_GE(record.size(), 8 + s + 3);
    EXPECT_EQ(uint8_t(record[8]) & 0x1F, 7);
    // Profile, constraint flags and level repeat the SPS's own bytes.
    EXPECT_EQ(record.substr(1, 3), record.substr(9, 3));
    EXPECT_EQ(uint8_t(record[8 + s]), 1);
    const size_t p = Be16At(record, 9 + s);
    EXPECT_EQ(uint8_t(record[11 + s]) & 0x1F, 8);
    EXPECT_EQ(record.size(), s + p + 11);
}

// Opens the context without the wrapper, so that the parameters given to x264 can be read;
// H264_Close at the end has to match the open.
TEST(H264Encoder, X264GetsTheLowDelayBaselineSettings) {
    CH264EncodeContext* context = H264_Open(640, 480, 100, 0);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->m_encoder, nullptr);
    EXPECT_EQ(context->m_width, 640);
    EXPECT_EQ(context->m_height, 480);
    const x264_param_t& given = context->m_param;
    EXPECT_EQ(given.i_width, 640);
    EXPECT_EQ(given.i_height, 480);
    EXPECT_EQ(given.i_keyint_max, 150);
    EXPECT_EQ(given.i_keyint_min, 150);
    EXPECT_EQ(given.i_fps_num, 20u);
    EXPECT_EQ(given.i_fps_den, 1u);
    EXPECT_EQ(given.i_csp, X264_CSP_I420);
    EXPECT_EQ(given.rc.i_rc_method, X264_RC_CQP);
    EXPECT_EQ(given.rc.i_qp_constant, 31);
    // With no lookahead here and no B-frames below, x264 has nothing to wait for, and a picture
    // can come out of the same call that gave it, as the next test expects.
    EXPECT_EQ(given.rc.i_lookahead, 0);
    EXPECT_EQ(given.i_frame_reference, 1);
    EXPECT_EQ(given.i_bframe, 0);
    EXPECT_EQ(given.i_bframe_adaptive, X264_B_ADAPT_NONE);
    EXPECT_EQ(given.analyse.i_me_method, X264_ME_DIA);
    EXPECT_EQ(given.analyse.i_me_range, 15);
    EXPECT_EQ(given.i_threads, 1);
    EXPECT_EQ(given.i_log_level, X264_LOG_NONE);
    EXPECT_EQ(given.b_repeat_headers, 0);
    EXPECT_EQ(given.b_vfr_input, 0);
    // The baseline profile was applied: no CABAC, no 8x8 transform.
    EXPECT_EQ(given.b_cabac, 0);
    EXPECT_EQ(given.analyse.b_transform_8x8, 0);
    // The input picture: Y, then the planes x264 reads as V and U.
    const x264_picture_t& picture = context->m_picture;
    EXPECT_EQ(picture.i_type, X264_TYPE_AUTO);
    EXPECT_EQ(picture.i_pts, 0);
    EXPECT_EQ(picture.param, nullptr);
    EXPECT_EQ(picture.img.i_csp, X264_CSP_YV12);
    EXPECT_EQ(picture.img.i_plane, 3);
    EXPECT_EQ(picture.img.i_stride[0], 640);
    EXPECT_EQ(picture.img.i_stride[1], 320);
    EXPECT_EQ(picture.img.i_stride[2], 320);
    EXPECT_EQ(context->cSPSPPSFLAG, 3);

    const Bytes i420 = h264enctest::I420Picture(640, 480, 0);
    uint8_t* out = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(H264_Encode(context, reinterpret_cast<const uint8_t*>(i420.data()), &out, &length), H264_FRAME_IDR);
    EXPECT_EQ(context->m_picture.i_pts, 1);
    EXPECT_TRUE(context->m_frameFinished);
    // The result points into the context's own buffer, so the caller does not free it and must be
    // done with it before H264_Close.
    EXPECT_EQ(out, context->m_frame.data());
    EXPECT_EQ(length, context->m_frameLength);
    H264_Close(context);
}

// Units of type 5 in the first frame and 1 in the others leave no room for parameter sets or SEI
// inside the frames; the parameter sets travel in the record.
TEST(H264Encoder, FramesAreLengthPrefixedUnitsAndComeOutAtOnce) {
    const int w = 160, h = 120;
    EncoderPtr encoder = NewEncoder(w, h, 12);
    const EncodedStream stream = h264enctest::EncodeAll(*encoder, Pictures(w, h, 25), w, h);
    ASSERT_EQ(stream.frames.size(), 25u);
    for (size_t i = 0; i < stream.frames.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& frame = stream.frames[i];
        EXPECT_EQ(frame.type, i == 0 ? H264_FRAME_IDR : H264_FRAME_INTER);
        // Each call hands out the picture it was given, with its time stamp.
        EXPECT_EQ(frame.timeStamp, i * 50);
        std::vector<h264enctest::Nal> nals;
        ASSERT_TRUE(h264enctest::SplitLengthPrefixed(frame.data, nals));
        for (const auto& nal : nals) {
            EXPECT_EQ(nal.type, i == 0 ? 5 : 1);
            EXPECT_EQ(nal.unit.find(Bytes("\x00\x00\x01", 3)), Bytes::npos);
        }
    }
}

// Layout 12 is Y, U, V and 16 is Y, V, U. The same pictures fed in either order must give equal
// bytes, record included, so the encoder has to take the chroma order from the code.
TEST(H264Encoder, Yv12AndI420GiveTheSameStream) {
    const int w = 176, h = 144;
    const std::vector<Bytes> i420 = Pictures(w, h, 12);
    std::vector<Bytes> yv12;
    for (const Bytes& picture : i420)
        yv12.push_back(h264enctest::Yv12FromI420(picture, w, h));
    EncoderPtr a = NewEncoder(w, h, 12);
    EncoderPtr b = NewEncoder(w, h, 16);
    const EncodedStream fromI420 = h264enctest::EncodeAll(*a, i420, w, h);
    const EncodedStream fromYv12 = h264enctest::EncodeAll(*b, yv12, w, h);
    ASSERT_EQ(fromI420.frames.size(), fromYv12.frames.size());
    EXPECT_EQ(fromI420.record, fromYv12.record);
    for (size_t i = 0; i < fromI420.frames.size(); ++i) {
        ASSERT_FALSE(fromI420.frames[i].data.empty());
        EXPECT_EQ(fromI420.frames[i].data, fromYv12.frames[i].data) << i;
    }
    // The same YV12 bytes taken as I420 are another picture.
    EncoderPtr c = NewEncoder(w, h, 12);
    // Guards against an encoder that ignores the chroma order, for which equal streams would say
    // nothing.
    EXPECT_NE(h264enctest::EncodeAll(*c, yv12, w, h).frames[0].data, fromI420.frames[0].data);
}

TEST(H264Encoder, ForceKeyGivesAnIdrPictureThenOthers) {
    const int w = 64, h = 48;
    EncoderPtr encoder = NewEncoder(w, h, 12);
    const EncodedStream stream = h264enctest::EncodeAll(*encoder, Pictures(w, h, 12), w, h, {5, 9});
    // 1 stands where an IDR picture is due, at the start and at the forced frames 5 and 9, and 3
    // elsewhere; a forced key affects one picture.
    const int expected[] = {1, 3, 3, 3, 3, 1, 3, 3, 3, 1, 3, 3};
    for (size_t i = 0; i < stream.frames.size(); ++i)
        EXPECT_EQ(stream.frames[i].type, expected[i]) << i;
}

// Intervals are held to 150..300, and 0 counts as 300: 100 goes up to 150, 200 stays, 500 comes
// down to 300. The result is read from the stream, as the number of the second IDR picture.
TEST(H264Encoder, KeyIntervalIsClamped) {
    // The parameter block's key interval, and the frame of the second IDR picture.
    const std::pair<int, int> cases[] = {{100, 150}, {200, 200}, {0, 300}, {500, 300}};
    const int w = 64, h = 48;
    // One still picture, so that no scene cut adds an IDR picture.
    const std::vector<Bytes> pictures(302, h264enctest::I420Picture(w, h, 0));
    for (const auto& [interval, secondIdr] : cases) {
        SCOPED_TRACE(interval);
        CFFcodec_uni wrapper;
        CUniCodecParam param;
        param.m_iWidth = w;
        param.m_iHeight = h;
        param.m_iKeyInterval = interval;
        ASSERT_EQ(wrapper.Init(&param), 0);
        std::vector<int> idr;
        for (size_t i = 0; i < pictures.size(); ++i) {
            uint8_t* out = nullptr;
            uint32_t length = 0;
            uint32_t timeStamp = 0;
            if (wrapper.EncodeFrame(reinterpret_cast<const uint8_t*>(pictures[i].data()), pictures[i].size(), w, h,
                                    &out, &length, &timeStamp) == H264_FRAME_IDR)
                idr.push_back(static_cast<int>(i));
        }
        ASSERT_GE(idr.size(), 2u);
        EXPECT_EQ(idr[0], 0);
        EXPECT_EQ(idr[1], secondIdr);
    }
}

// Odd sides, a zero side and sides above 16384 must be refused by Init. The encoder object can
// still be called, and EncodeFrame must then answer 0 and leave the output pointer null.
TEST(H264Encoder, RefusedSizesGive10001AndNoFrames) {
    const std::pair<int, int> sizes[] = {{641, 480}, {640, 481}, {63, 47}, {0, 480}, {16386, 16}, {16, 16386}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        int rv = 0;
        EncoderPtr encoder = NewEncoder(w, h, 12, &rv);
        EXPECT_EQ(rv, 10001);
        // More bytes than a 4:2:0 picture of this size needs, so a short buffer cannot be the
        // reason for the refusal.
        const Bytes picture(size_t(w + 1) * (h + 1) * 2, '\x40');
        uint8_t* out = nullptr;
        uint32_t length = 0;
        uint32_t timeStamp = 0;
        EXPECT_EQ(encoder->EncodeFrame(reinterpret_cast<const uint8_t*>(picture.data()), picture.size(), w, h, &out,
                                       &length, &timeStamp),
                  0);
        EXPECT_EQ(out, nullptr);
    }
}

// The accepted side of the same limits: 2 x 2 still has one chroma sample in each plane, and 16384
// is tried as width and as height.
TEST(H264Encoder, EvenSizesUpToTheLargestAreTaken) {
    const std::pair<int, int> sizes[] = {{2, 2}, {16384, 16}, {16, 16384}};
    for (const auto& [w, h] : sizes) {
        int rv = -1;
        EncoderPtr encoder = NewEncoder(w, h, 12, &rv);
        EXPECT_EQ(rv, 0) << w << "x" << h;
    }
}

// 64 x 48 needs 3072 + 1536 = 4608 bytes, and 4607 must be refused. The full picture afterwards
// still comes out as an IDR picture, so the refused call has not used up the start of the stream.
TEST(H264Encoder, ShortFramesAreRefused) {
    const int w = 64, h = 48;
    for (int code : {12, 16}) {
        EncoderPtr encoder = NewEncoder(w, h, code);
        const Bytes picture = h264enctest::I420Picture(w, h, 0);
        uint8_t* out = nullptr;
        uint32_t length = 0;
        uint32_t timeStamp = 0;
        EXPECT_EQ(encoder->EncodeFrame(reinterpret_cast<const uint8_t*>(picture.data()), picture.size() - 1, w, h, &out,
                                       &length, &timeStamp),
                  0)
            << code;
        EXPECT_EQ(encoder->EncodeFrame(reinterpret_cast<const uint8_t*>(picture.data()), picture.size(), w, h, &out,
                                       &length, &timeStamp),
                  H264_FRAME_IDR)
            << code;
    }
}

TEST(H264Encoder, NothingGoesToStandardOutput) {
    LogCapture log;
    const int w = 64, h = 48;
    const std::string written = h264enctest::CapturedStdout([&] {
        // The encoders are made and destroyed inside the captured part, so output from opening and
        // closing counts too.
        EncoderPtr encoder = NewEncoder(w, h, 12);
        h264enctest::EncodeAll(*encoder, Pictures(w, h, 3), w, h);
        int rv = 0;
        NewEncoder(65, 48, 12, &rv);  // a size x264 refuses
    });
    EXPECT_EQ(written, "");
    EXPECT_TRUE(log.Contains("H264_Open, WIDTH=64, height=48,iMaxBitRate=0"));
    EXPECT_TRUE(log.Contains("H264_Open, x264 takes no picture of 65x48"));
    EXPECT_TRUE(log.Contains("CFFcodec::GetAvgData cSPSPPSFLAG = 3"));
}

// aCount frames of testsrc at the size in ffmpeg's pixel format, as raw bytes.
Bytes SourceFrames(const std::string& aPixelFormat, int aWidth, int aHeight, int aCount) {
    std::string error;
    const std::string size = std::to_string(aWidth) + "x" + std::to_string(aHeight);
    const std::string path =
        hvtest::MakeMediaFixture("h264enc-" + size + "-" + std::to_string(aCount) + "." + aPixelFormat,
                                 {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=20", "-frames:v",
                                  std::to_string(aCount), "-pix_fmt", aPixelFormat, "-f", "rawvideo"},
                                 &error);
    Bytes raw;
    EXPECT_FALSE(path.empty()) << error;
    if (!path.empty()) {
        EXPECT_TRUE(tstest::ReadFile(path, raw));
    }
    return raw;
}

// Cuts the raw bytes into aCount equal pieces, so the layout need not be known: 160 x 120 gives
// 28800 bytes a frame for nv12 and 76800 for rgba. aCount must not be 0, and bytes left over by
// the division are dropped.
std::vector<Bytes> SplitFrames(const Bytes& aRaw, int aCount) {
    std::vector<Bytes> frames;
    const size_t each = aRaw.size() / aCount;
    for (int i = 0; i < aCount; ++i)
        frames.push_back(aRaw.substr(i * each, each));
    return frames;
}

// The stream in an FLV file written by the core, decoded by ffmpeg to yuv420p.
Bytes DecodeThroughFlv(const EncodedStream& aStream, const std::string& aName) {
    // The process id keeps test processes running side by side from writing the same file.
    const std::string flv = hvtest::MediaFixtureFolder() + "/" + aName + "-" + std::to_string(getpid()) + ".flv";
    const std::string decodedPath = flv + ".yuv";
    std::string error;
    Bytes decoded;
    EXPECT_TRUE(h264enctest::WriteAvcFlv(flv, aStream));
    // Passthrough stops ffmpeg from repeating or dropping pictures to even out the rate, so
    // decoded pictures match the encoded ones by index.
    EXPECT_TRUE(hvtest::RunFfmpeg(
        {"-i", flv, "-fps_mode", "passthrough", "-pix_fmt", "yuv420p", "-f", "rawvideo", decodedPath}, &error))
        << error;
    tstest::ReadFile(decodedPath, decoded);
    std::remove(flv.c_str());
    std::remove(decodedPath.c_str());
    return decoded;
}

// Every decoded picture against its source picture.
void ExpectPsnrAtLeast(const Bytes& aSource, const Bytes& aDecoded, int aCount, double aBound) {
    // Equal sizes are needed before pairing pictures by index. The message turns bytes into
    // pictures: 20 of 30 pictures decoded give two thirds of the source bytes, and so 20.
    ASSERT_EQ(aDecoded.size(), aSource.size()) << "pictures decoded: " << aDecoded.size() * aCount / aSource.size();
    const std::vector<Bytes> source = SplitFrames(aSource, aCount);
    const std::vector<Bytes> decoded = SplitFrames(aDecoded, aCount);
    for (int i = 0; i < aCount; ++i)
        EXPECT_GE(h264enctest::Psnr(source[i], decoded[i]), aBound) << "picture " << i;
}

// Checks the stream from outside in two ways: ffprobe reads profile and size from the FLV file,
// and ffmpeg's decoded pictures must reach 30 dB against the source.
TEST(H264Encoder, FlvStreamIsConstrainedBaselineAndDecodesCloseToTheSource) {
    const int w = 320, h = 240, count = 30;
    const Bytes raw = SourceFrames("yuv420p", w, h, count);
    ASSERT_EQ(raw.size(), size_t(w) * h * 3 / 2 * count);
    EncoderPtr encoder = NewEncoder(w, h, 12);
    const EncodedStream stream = h264enctest::EncodeAll(*encoder, SplitFrames(raw, count), w, h);

    const std::string flv = hvtest::MediaFixtureFolder() + "/h264enc-probe-" + std::to_string(getpid()) + ".flv";
    ASSERT_TRUE(h264enctest::WriteAvcFlv(flv, stream));
    EXPECT_EQ(tstest::ProbeStreamField(flv, "v", "codec_name"), "h264");
    EXPECT_EQ(tstest::ProbeStreamField(flv, "v", "profile"), "Constrained Baseline");
    EXPECT_EQ(tstest::ProbeStreamField(flv, "v", "width"), "320");
    EXPECT_EQ(tstest::ProbeStreamField(flv, "v", "height"), "240");
    std::remove(flv.c_str());

    ExpectPsnrAtLeast(raw, DecodeThroughFlv(stream, "h264enc-i420"), count, 30.0);
}

// The source pictures are given in eight other layouts, and the decoded result is compared with
// ffmpeg's own yuv420p version. A wrong byte order or swapped chroma would show as a low PSNR.
TEST(H264Encoder, OtherLayoutsGoThroughTheColourConverter) {
    struct Case {
        int code;
        const char* pixelFormat;
    };
    const Case cases[] = {{0, "bgr24"},    {1, "rgba"},  {2, "bgra"},  {6, "yuyv422"},
                          {10, "uyvy422"}, {21, "nv21"}, {22, "nv12"}, {23, "rgb24"}};
    const int w = 160, h = 120, count = 6;
    const Bytes reference = SourceFrames("yuv420p", w, h, count);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelFormat);
        const Bytes input = SourceFrames(c.pixelFormat, w, h, count);
        int rv = -1;
        EncoderPtr encoder = NewEncoder(w, h, c.code, &rv);
        ASSERT_EQ(rv, 0);
        const EncodedStream stream = h264enctest::EncodeAll(*encoder, SplitFrames(input, count), w, h);
        ExpectPsnrAtLeast(reference, DecodeThroughFlv(stream, std::string("h264enc-") + c.pixelFormat), count, 30.0);
    }
}

// The last argument of Init is 20 here where NewEncoder passes 0, and the converted picture is
// then expected bottom row first. The vflip filter of ffmpeg gives the reference.
TEST(H264Encoder, QpTwentyTurnsConvertedPicturesUpsideDown) {
    const int w = 160, h = 120, count = 4;
    const Bytes upright = SourceFrames("yuv420p", w, h, count);
    std::string error;
    const std::string flippedPath =
        hvtest::MakeMediaFixture("h264enc-vflip.yuv",
                                 {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=20", "-frames:v",
                                  std::to_string(count), "-vf", "vflip", "-pix_fmt", "yuv420p", "-f", "rawvideo"},
                                 &error);
    ASSERT_FALSE(flippedPath.empty()) << error;
    Bytes reference;
    ASSERT_TRUE(tstest::ReadFile(flippedPath, reference));
    EncoderPtr encoder(CreateUniH264Enecode());
    ASSERT_EQ(encoder->Init(w, h, 20, 22, 20), 0);
    const EncodedStream stream =
        h264enctest::EncodeAll(*encoder, SplitFrames(SourceFrames("nv12", w, h, count), count), w, h);
    const Bytes decoded = DecodeThroughFlv(stream, "h264enc-flip");
    ExpectPsnrAtLeast(reference, decoded, count, 30.0);
    // And it is not the upright picture.
    EXPECT_LT(h264enctest::Psnr(upright, decoded), 20.0);
}

// Unlike a short frame, an unsupported layout is refused by Init already, before a picture is
// given.
TEST(H264Encoder, LayoutsTheConverterCannotTakeAreRefused) {
    for (int code : {3, 99}) {
        int rv = 0;
        EncoderPtr encoder = NewEncoder(64, 48, code, &rv);
        EXPECT_EQ(rv, 10001) << code;
    }
}

}  // namespace
