// How the x264 wrapper packs units into the configuration record and the
// frame buffer, and how the camera encoder treats its wrapper.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "FFcodec_uni.h"
#include "h264enc_support.h"
#include "logcapture.h"
#include "ucvideocodec_uni.h"

namespace {

using h264enctest::Bytes;

const Bytes kLongStart("\x00\x00\x00\x01", 4);
const Bytes kShortStart("\x00\x00\x01", 3);

// A unit of the type with aBody after its header byte.
Bytes Unit(const Bytes& aStart, int aType, const Bytes& aBody) {
    // 0x60 sets the two reference bits above the five type bits, so type 7 gives the header byte
    // 0x67 and type 8 gives 0x68.
    return aStart + Bytes(1, static_cast<char>(0x60 | aType)) + aBody;
}

int Pack(CH264EncodeContext& aContext, const Bytes& aUnit, uint32_t* aLength = nullptr) {
    return H264_PackNal(&aContext, reinterpret_cast<const uint8_t*>(aUnit.data()), static_cast<int>(aUnit.size()),
                        aLength);
}

Bytes Record(const CH264EncodeContext& aContext) {
    return Bytes(reinterpret_cast<const char*>(aContext.m_record), static_cast<size_t>(aContext.m_recordLength));
}

Bytes Frame(const CH264EncodeContext& aContext) {
    return Bytes(reinterpret_cast<const char*>(aContext.m_frame.data()), aContext.m_frameLength);
}

// The casts keep the low 16 bits, high byte first: Be16(7) is 00 07. The braces list two
// characters; parentheses would mean a count and a fill character.
Bytes Be16(size_t v) { return Bytes{static_cast<char>(v >> 8), static_cast<char>(v)}; }
Bytes Be32(size_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

// Bit 0 of the state flag stands for a stored SPS and bit 1 for a stored PPS, so it goes through 1
// to 3. The record is 7 + 8 = 15 bytes after the SPS and 7 + 4 + 11 = 22 after both.
TEST(H264PackNal, SpsThenPpsMakeTheStandardRecord) {
    CH264EncodeContext context;
    const Bytes sps = Unit(kLongStart, 7, Bytes("\x42\xC0\x1E\xDA\x02\x80", 6));  // 66, flags C0, level 30
    const Bytes pps = Unit(kLongStart, 8, Bytes("\xCE\x3C\x80", 3));
    EXPECT_EQ(Pack(context, sps), H264_FRAME_NONE);
    EXPECT_EQ(context.cSPSPPSFLAG, 1);
    EXPECT_EQ(context.m_recordLength, 7 + 8);
    EXPECT_EQ(Pack(context, pps), H264_FRAME_NONE);
    EXPECT_EQ(context.cSPSPPSFLAG, 3);
    const Bytes spsUnit = sps.substr(4);
    const Bytes ppsUnit = pps.substr(4);
    // The three bytes after the leading 01 repeat bytes 1 to 3 of the SPS unit. FF announces
    // 4-byte unit lengths, which the frame buffer uses, E1 one SPS, and the later 01 one PPS.
    EXPECT_EQ(Record(context), Bytes("\x01\x42\xC0\x1E\xFF\xE1", 6) + Be16(spsUnit.size()) + spsUnit + Bytes(1, 1) +
                                   Be16(ppsUnit.size()) + ppsUnit);
    EXPECT_EQ(static_cast<size_t>(context.m_recordLength), spsUnit.size() + ppsUnit.size() + 11);

    // A second PPS is not taken.
    EXPECT_EQ(Pack(context, pps), H264_FRAME_NONE);
    EXPECT_EQ(static_cast<size_t>(context.m_recordLength), spsUnit.size() + ppsUnit.size() + 11);
}

// Each body gains a header byte before it is stored. For the exact fit the SPS takes 60 + 1 + 8 =
// 69 bytes and the PPS 27 + 1 + 3 = 31, together 100; one more PPS byte makes 101 and leaves only
// the SPS flag set.
TEST(H264PackNal, RecordsThatDoNotFitAreRefused) {
    struct Case {
        const char* name;
        size_t spsBody;
        size_t ppsBody;
        int state;
    };
    // The record holds 100 bytes: the SPS with 8 bytes before it, the PPS with 3.
    const Case cases[] = {
        {"fits exactly", 60, 100 - 11 - 61 - 1, 3},
        {"PPS one byte over", 60, 100 - 11 - 61, 1},
        {"SPS alone fills it", 91, 1, 1},
        {"SPS one byte over", 92, 1, 0},
        {"PPS without SPS", 0, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CH264EncodeContext context;
        // A zero body skips the SPS, which gives the last case. Other bodies need at least 3
        // bytes, or the unsigned subtraction for the fill would wrap.
        if (c.spsBody)
            Pack(context, Unit(kLongStart, 7, Bytes("\x42\xC0\x1E", 3) + Bytes(c.spsBody - 3, '\x11')));
        const int before = context.m_recordLength;
        Pack(context, Unit(kLongStart, 8, Bytes(c.ppsBody, '\x22')));
        EXPECT_EQ(context.cSPSPPSFLAG, c.state);
        EXPECT_LE(context.m_recordLength, kH264RecordCapacity);
        if (c.state != 3) {
            EXPECT_EQ(context.m_recordLength, before);
        }
    }
}

TEST(H264PackNal, SlicesBecomeLengthPrefixedUnits) {
    CH264EncodeContext context;
    uint32_t length = 0;
    const Bytes idr("\x65\x88\x84\x00\x33", 5);
    const Bytes second("\x65\x99", 2);
    EXPECT_EQ(Pack(context, kLongStart + idr, &length), H264_FRAME_IDR);
    // The length covers the whole frame so far, not the last unit: 4 + 5 = 9 here, then 9 + 4 + 2
    // = 15 after the second slice.
    EXPECT_EQ(length, 4 + idr.size());
    // x264 gives 3-byte start codes to units after the first of a frame.
    EXPECT_EQ(Pack(context, kShortStart + second, &length), H264_FRAME_IDR);
    EXPECT_EQ(Frame(context), Be32(idr.size()) + idr + Be32(second.size()) + second);
    EXPECT_EQ(length, context.m_frameLength);
    // The buffer grew once, by the unit and the reserve.
    EXPECT_EQ(context.m_frame.size(), 4 + idr.size() + kH264FrameBufferReserve);

    // A finished frame starts again with the next slice.
    context.m_frameFinished = true;
    const Bytes inter("\x41\x9A\x02", 3);
    EXPECT_EQ(Pack(context, kLongStart + inter, &length), H264_FRAME_INTER);
    EXPECT_EQ(Frame(context), Be32(inter.size()) + inter);
    // Packing clears the flag itself; were it left set, the next slice of this frame would start
    // the buffer again instead of being appended.
    EXPECT_FALSE(context.m_frameFinished);

    // Units other than slices, SPS and PPS are not sent and reset the buffer.
    EXPECT_EQ(Pack(context, Unit(kLongStart, 6, Bytes("\x05\x10", 2))), H264_FRAME_NONE);
    EXPECT_EQ(context.m_frameLength, 0u);

    // Not a unit: no start code, or nothing after it.
    EXPECT_EQ(Pack(context, Bytes("\x01\x02\x03\x04\x65", 5)), H264_FRAME_NONE);
    EXPECT_EQ(Pack(context, kLongStart), H264_FRAME_NONE);
    EXPECT_EQ(H264_PackNal(nullptr, reinterpret_cast<const uint8_t*>(idr.data()), 5, nullptr), H264_FRAME_NONE);
}

// One unit takes 1200001 + 4 = 1200005 bytes. A second would bring the frame to 2400010, so the
// first is discarded and the length is again 1200005. The third adds only 6 bytes, stays below the
// limit and is appended.
TEST(H264PackNal, FrameBufferStartsAgainBeyondTwoMegabytes) {
    CH264EncodeContext context;
    const Bytes big = Bytes(1, '\x41') + Bytes(1200000, '\x55');
    uint32_t length = 0;
    Pack(context, kLongStart + big, &length);
    EXPECT_EQ(length, big.size() + 4);
    Pack(context, kLongStart + big, &length);
    EXPECT_EQ(length, big.size() + 4);  // 2 x 1200004 is above 2097152
    Pack(context, kShortStart + Bytes("\x41\x01", 2), &length);
    EXPECT_EQ(length, big.size() + 4 + 6);
}

// Positive intervals are held between 150 and 300, so 149 becomes 150 and 301 becomes 300. Zero
// and negative values take the upper end, not the lower one: -5 gives 300.
TEST(H264KeyInterval, ClampTable) {
    const std::pair<int, int> cases[] = {{100, 150}, {1, 150},   {149, 150}, {150, 150}, {200, 200},
                                         {300, 300}, {301, 300}, {500, 300}, {0, 300},   {-5, 300}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(H264_KeyIntMax(in), out) << in;
}

// A wrapper the test controls.
class FakeFFcodec : public CFFcodecApi_uni {
public:
    int initResult = 0;
    int avgResult = 10001;
    // Points at a counter owned by the test, which can still be read after the wrapper is gone.
    int* forceKeys = nullptr;
    int Init(const CUniCodecParam*) override { return initResult; }
    int ForceKey() override {
        if (forceKeys)
            ++*forceKeys;
        return 0;
    }
    int EncodeFrame(const uint8_t*, uint32_t, int, int, uint8_t**, uint32_t*, uint32_t*) override { return 0; }
    // Fills the outputs even when it reports failure, so an encoder that handed them on unchecked
    // would show this object's address and 99.
    int GetAvgData(uint8_t** aData, uint32_t* aLength) override {
        *aData = reinterpret_cast<uint8_t*>(this);
        *aLength = 99;
        return avgResult;
    }
};

TEST(H264CameraEncoder, GetAvgDataLeavesTheOutputsWhenTheWrapperHasNoRecord) {
    CUcVideoCodec_uni encoder([] { return new FakeFFcodec(); });
    ASSERT_EQ(encoder.Init(64, 48, 20, 12, 0), 0);
    uint8_t marker = 0;
    uint8_t* data = &marker;
    uint32_t length = 7;
    EXPECT_EQ(encoder.GetAvgData(&data, &length), 0);
    EXPECT_EQ(data, &marker);
    EXPECT_EQ(length, 7u);

    // The real wrapper answers 10001 while it has no record.
    CFFcodec_uni wrapper;
    EXPECT_EQ(wrapper.GetAvgData(&data, &length), 10001);
    EXPECT_EQ(data, &marker);
}

TEST(H264CameraEncoder, WithoutWrapperNothingIsEncoded) {
    LogCapture log;
    CUcVideoCodec_uni encoder([]() -> CFFcodecApi_uni* { return nullptr; });
    EXPECT_EQ(encoder.Init(64, 48, 20, 12, 0), 10001);
    // Starts non-null, and the length non-zero, so the checks below prove that GetAvgData clears
    // both when there is no wrapper. With a wrapper that merely has no record they are left alone.
    uint8_t* data = reinterpret_cast<uint8_t*>(&encoder);
    uint32_t length = 5;
    EXPECT_EQ(encoder.GetAvgData(&data, &length), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(encoder.ForceKey(), 0);
    const Bytes picture = h264enctest::I420Picture(64, 48, 0);
    uint32_t timeStamp = 40;
    EXPECT_EQ(encoder.EncodeFrame(reinterpret_cast<const uint8_t*>(picture.data()), picture.size(), 64, 48, &data,
                                  &length, &timeStamp),
              0);
    EXPECT_TRUE(log.Contains("CUcVideoCodec_uni::EncodeFrame lpInData=" + LoggedAddress(picture.data()) +
                             " m_ColorSpaceConvert = 0x0 m_pffcodec=0x0"));
}

TEST(H264CameraEncoder, RefusedWrapperIsDropped) {
    int forceKeys = 0;
    CUcVideoCodec_uni encoder([&] {
        auto* fake = new FakeFFcodec();
        fake->initResult = 10001;
        fake->forceKeys = &forceKeys;
        return fake;
    });
    // Init passes on the wrapper's 10001 and lets go of the wrapper, so the ForceKey that follows
    // has nothing to call and the counter stays at 0.
    EXPECT_EQ(encoder.Init(64, 48, 20, 12, 0), 10001);
    encoder.ForceKey();
    EXPECT_EQ(forceKeys, 0);
}

TEST(H264CameraEncoder, InitStoresTheParameterBlockAndLogs) {
    LogCapture log;
    CUcVideoCodec_uni encoder([] { return new FakeFFcodec(); });
    // A reference taken before Init: the checks after Init read the same block and so see the new
    // values.
    const CUniCodecParam& param = encoder.GetCodecParam();
    EXPECT_EQ(param.m_iWidth, 320);
    EXPECT_EQ(param.m_iHeight, 240);
    EXPECT_EQ(param.m_iKeyInterval, 300);
    EXPECT_EQ(param.m_iReserved1, 150);
    EXPECT_EQ(param.m_iFrameRate, 20);
    // The arguments after the size are frame rate, input colour format and QP. The key interval is
    // not among them and keeps its 300.
    ASSERT_EQ(encoder.Init(640, 480, 15, 16, 20), 0);
    EXPECT_EQ(param.m_iWidth, 640);
    EXPECT_EQ(param.m_iHeight, 480);
    EXPECT_EQ(param.m_iFrameRate, 15);
    EXPECT_EQ(param.m_iInColorFormat, 16);
    EXPECT_EQ(param.m_iQP, 20);
    EXPECT_EQ(param.m_iKeyInterval, 300);
    EXPECT_TRUE(
        log.Contains("CUcVideoCodec_uni::Init cx 640 cy 480 m_codec_param.m_iQP = 20,codec_param.m_iInColorFormat16"));
    // 480 x ((640 x 24 + 31) / 32) x 4 + 1024
    EXPECT_TRUE(log.Contains("CUcVideoCodec.Init.if  iSize=922624 m_pColorSpaceZoom=0x0"));
}

// The last size is 46342 x 46342 = 2147580964 pixels, just above the signed 32-bit limit of
// 2147483647, so it is too large even before the bytes per pixel are counted.
TEST(H264CameraEncoder, PictureSizeRefusals) {
    struct Case {
        int width;
        int height;
        int result;
    };
    // A negative buffer size is a bad argument; sizes whose buffers would
    // not fit 32 bits are refused.
    const Case cases[] = {{-100, 100, 10008}, {100, -100, 10008}, {100000, 100000, 10001}, {46342, 46342, 10001}};
    for (const Case& c : cases) {
        LogCapture log;
        CUcVideoCodec_uni encoder([] { return new FakeFFcodec(); });
        EXPECT_EQ(encoder.Init(c.width, c.height, 20, 12, 0), c.result) << c.width << "x" << c.height;
        if (c.result == 10008) {
            EXPECT_TRUE(log.Contains("unih264decoder:338 Assert failed: iSize > 0"));
        }
    }
    // Null is answered with -1, while a handle fresh from the create call can be destroyed without
    // an Init.
    EXPECT_EQ(DestroyUniH264Enecode(nullptr), -1);
    EXPECT_EQ(DestroyUniH264Enecode(CreateUniH264Enecode()), 0);
    EXPECT_EQ(DestroyFFcodec_uni(CreateFFcodec_uni()), 0);
}

}  // namespace
