// The byte work in front of FFmpeg: the configuration record's parameter
// sets, length-prefixed frames as Annex-B, and the SPS picture size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "demo/live/ProgramRunner.h"
#include "h264dec_test_support.h"
#include "resultcode.h"
#include "Uch264paramsets.h"

using namespace h264test;

namespace {

const Bytes kStart = {0, 0, 0, 1};

Bytes Cat(std::initializer_list<Bytes> aParts) {
    Bytes out;
    for (const Bytes& part : aParts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A NAL unit of aLength bytes: the header byte aFirst, then filler. The filler is not zero, so it
// cannot form a start code by chance. Length 0 gives an empty unit, and the check keeps unit[0]
// from reaching outside it.
Bytes Filled(uint8_t aFirst, size_t aLength) {
    Bytes unit(aLength, 0x5A);
    if (!unit.empty())
        unit[0] = aFirst;
    return unit;
}

Bytes Length32(const Bytes& aUnit) {
    const uint32_t n = uint32_t(aUnit.size());
    return Cat({{uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}, aUnit});
}

// One scaling list: the deltas of the wanted scales; with aStopAt, the list
// ends there with a delta that makes the next scale 0.
void WriteScalingList(BitWriter& aWriter, const std::vector<int>& aScales, int aSize, int aStopAt = -1) {
    int last = 8;
    for (int j = 0; j < aSize; ++j) {
        // The reader takes (last + delta) mod 256 as the next scale, and a 0 there means that no
        // more deltas follow, so further codes would be read as the next list's flag. For list 2
        // in WriteSps the scale before index 5 is 32, so -32 is written.
        if (j == aStopAt) {
            aWriter.Se(-last);
            return;
        }
        const int scale = aScales[size_t(j) % aScales.size()];
        int delta = scale - last;
        // Deltas are held to -128..127 and count modulo 256. From 16 to 200 is 184, written as
        // -72; from 200 to 3 is -197, written as 59, and 259 mod 256 is 3 again.
        if (delta > 127)
            delta -= 256;
        if (delta < -128)
            delta += 256;
        aWriter.Se(delta);
        last = scale;
    }
}

// The SPS fields the tests vary; a test sets just what differs from the defaults. Sizes are counts
// of 16-pixel macroblocks less one: 79 means 80 * 16 = 1280 pixels.
struct SpsShape {
    int profile = 100;
    uint32_t spsId = 0;
    uint32_t chromaFormat = 1;
    bool scalingMatrix = true;
    uint32_t pocType = 0;
    uint32_t widthMbsMinus1 = 79;    // 1280
    uint32_t heightMapUnitsMinus1 = 44;   // 720
};

// Writes the fields in the bitstream order of the standard. A reader must walk through the
// variable-length ones before it comes to the size, so one misread list or offset shifts the width
// and height.
Bytes WriteSps(const SpsShape& aShape) {
    BitWriter w;
    w.Bits(0x67, 8);
    w.Bits(uint32_t(aShape.profile), 8);
    w.Bits(0, 8);    // constraint flags, reserved bits
    w.Bits(40, 8);   // level 4.0
    w.Ue(aShape.spsId);
    // The chroma, bit depth and scaling fields belong to the High family of profiles. For profile
    // 66 the frame number field follows the id at once.
    if (aShape.profile == 100 || aShape.profile == 244) {
        w.Ue(aShape.chromaFormat);
        if (aShape.chromaFormat == 3)
            w.Bit(false);   // separate_colour_plane_flag
        w.Ue(0);
        w.Ue(aShape.profile == 244 ? 2 : 0);   // bit depths
        w.Bit(false);
        w.Bit(aShape.scalingMatrix);
        if (aShape.scalingMatrix) {
            // 4:4:4 has twelve lists because Cb and Cr get 8x8 lists of their own. The first six
            // lists have 16 entries, for 4x4 blocks, and the rest 64.
            const int lists = aShape.chromaFormat == 3 ? 12 : 8;
            for (int i = 0; i < lists; ++i) {
                const bool present = (i % 3) != 1;
                w.Bit(present);
                if (!present)
                    continue;
                const int size = i < 6 ? 16 : 64;
                if (i == 2)
                    WriteScalingList(w, {6, 13, 20, 28, 32, 37, 255, 1}, size, 5);   // ends early
                else
                    WriteScalingList(w, {16, 200, 3, 90, 7 + i, 130, 42}, size);
            }
        }
    }
    w.Ue(2);   // log2_max_frame_num_minus4
    w.Ue(aShape.pocType);
    if (aShape.pocType == 0) {
        w.Ue(4);
    } else if (aShape.pocType == 1) {
        w.Bit(false);
        w.Se(-3);
        w.Se(7);
        // The number of offsets in the cycle; exactly that many signed codes must follow, so
        // change this 3 together with the three calls below.
        w.Ue(3);
        w.Se(2);
        w.Se(-9);
        w.Se(100);
    }
    w.Ue(4);   // max_num_ref_frames
    w.Bit(false);
    w.Ue(aShape.widthMbsMinus1);
    w.Ue(aShape.heightMapUnitsMinus1);
    // With this flag set a map unit is one macroblock high, so 45 units are 720 lines; a cleared
    // flag would double the height and add another flag after it.
    w.Bit(true);    // frame_mbs_only_flag
    w.Bit(true);    // direct_8x8_inference_flag
    w.Bit(false);   // frame_cropping_flag
    w.Bit(false);   // vui_parameters_present_flag
    return w.Finish();
}

}  // namespace

// Expects the id as the return value and the size in whole macroblocks: for the 4:4:4 case (39 +
// 1) * 16 = 640 and (22 + 1) * 16 = 368.
TEST(H264SpsSize, SizesOfWrittenSequenceParameterSets) {
    struct Case {
        const char* what;
        SpsShape shape;
        uint32_t width;
        uint32_t height;
    };
    SpsShape high;   // profile 100, 4:2:0, eight lists, one ending early
    SpsShape high444;
    high444.profile = 244;
    high444.chromaFormat = 3;
    high444.spsId = 5;
    high444.pocType = 1;
    high444.widthMbsMinus1 = 39;
    high444.heightMapUnitsMinus1 = 22;
    SpsShape highNoMatrix;
    highNoMatrix.scalingMatrix = false;
    highNoMatrix.pocType = 2;
    highNoMatrix.widthMbsMinus1 = 119;
    highNoMatrix.heightMapUnitsMinus1 = 67;
    SpsShape baseline;
    baseline.profile = 66;
    baseline.spsId = 31;
    baseline.widthMbsMinus1 = 10;
    baseline.heightMapUnitsMinus1 = 8;
    const Case cases[] = {
        {"profile 100 with scaling lists", high, 1280, 720},
        {"profile 244, 4:4:4, twelve lists, pic_order_cnt_type 1", high444, 640, 368},
        {"profile 100 without a matrix", highNoMatrix, 1920, 1088},
        {"baseline", baseline, 176, 144},
    };
    for (const Case& c : cases) {
        const Bytes sps = WriteSps(c.shape);
        for (const Bytes& input : {sps, Cat({kStart, sps})}) {
            // Starting from 1, which no case expects, shows a size the parser failed to write.
            uint32_t width = 1;
            uint32_t height = 1;
            EXPECT_EQ(ParseSpsSize(input.data(), uint32_t(input.size()), width, height), int(c.shape.spsId))
                << c.what;
            EXPECT_EQ(width, c.width) << c.what;
            EXPECT_EQ(height, c.height) << c.what;
        }
    }
}

TEST(H264SpsSize, SizeOfX264Sps) {
    for (Clip clip : {Clip::Baseline, Clip::MainBFrames, Clip::FullHd}) {
        const AvcStream& stream = Stream(clip);
        const Bytes sps = RecordSps(stream.record);
        ASSERT_FALSE(sps.empty());
        uint32_t width = 0;
        uint32_t height = 0;
        EXPECT_EQ(ParseSpsSize(sps.data(), uint32_t(sps.size()), width, height), 0);
        // The size comes out in whole macroblocks, before cropping: a height of 1080 is rounded up
        // as 1095 / 16 * 16 = 1088.
        EXPECT_EQ(width, uint32_t((stream.width + 15) / 16 * 16));
        EXPECT_EQ(height, uint32_t((stream.height + 15) / 16 * 16));
    }
}

// An SPS whose escaped bytes hold 00 00 03 ahead of the picture size: a long
// Exp-Golomb code before the size makes the writer escape it. The stream is
// one I_PCM picture, so ffprobe decodes it and gives the size to compare.
TEST(H264SpsSize, EscapedSpsReadsTheSizeFfprobeReports) {
    constexpr uint32_t kWidthMbs = 5;
    constexpr uint32_t kHeightMbs = 3;
    BitWriter sps;
    sps.Bits(0x67, 8);
    sps.Bits(66, 8);
    sps.Bits(0, 8);
    sps.Bits(30, 8);
    sps.Ue(0);          // seq_parameter_set_id
    sps.Ue(0);          // log2_max_frame_num_minus4
    sps.Ue(1);          // pic_order_cnt_type
    sps.Bit(true);      // delta_pic_order_always_zero_flag: slices carry no POC fields
    // The value -2^28 has code number 2^29 and so 29 leading zeros. Six bits have been written
    // since the last byte boundary, so two zeros fill that byte and the next three bytes are
    // wholly zero: the escaped unit then holds 00 00 03 00.
    sps.Se(-(1 << 28)); // offset_for_non_ref_pic: 29 zeros in a row
    sps.Se(0);
    sps.Ue(1);
    sps.Se(2);
    sps.Ue(1);          // max_num_ref_frames
    sps.Bit(false);
    sps.Ue(kWidthMbs - 1);
    sps.Ue(kHeightMbs - 1);
    sps.Bit(true);      // frame_mbs_only_flag
    sps.Bit(true);
    sps.Bit(false);
    sps.Bit(false);
    const Bytes spsUnit = AddEmulationPrevention(sps.Finish());
    const Bytes escape = {0, 0, 3};
    ASSERT_NE(std::search(spsUnit.begin(), spsUnit.end(), escape.begin(), escape.end()), spsUnit.end());

    BitWriter pps;
    pps.Bits(0x68, 8);
    pps.Ue(0);
    pps.Ue(0);
    pps.Bits(0, 2);     // CAVLC, no field order flag
    pps.Ue(0);          // one slice group
    pps.Ue(0);
    pps.Ue(0);
    pps.Bits(0, 3);     // no weighted prediction
    pps.Se(0);
    pps.Se(0);
    pps.Se(0);
    // This flag is what lets the slice header carry a deblocking code; the slice below switches
    // the filter off with it.
    pps.Bit(true);      // deblocking_filter_control_present_flag
    pps.Bits(0, 2);
    BitWriter slice;
    slice.Bits(0x65, 8);
    slice.Ue(0);        // first_mb_in_slice
    slice.Ue(7);        // I slice
    slice.Ue(0);
    // Four bits, because the SPS wrote 0 for log2_max_frame_num_minus4; the two must change
    // together.
    slice.Bits(0, 4);   // frame_num
    slice.Ue(0);        // idr_pic_id
    slice.Bits(0, 2);   // dec_ref_pic_marking
    slice.Se(0);
    slice.Ue(1);        // no deblocking
    for (uint32_t mb = 0; mb < kWidthMbs * kHeightMbs; ++mb) {
        slice.Ue(25);   // I_PCM
        slice.AlignZero();
        // 384 bytes are 256 luma and twice 64 chroma samples. Their values run from 0x80 to 0xBF,
        // so they contain no zero bytes to escape.
        for (uint32_t i = 0; i < 384; ++i)
            slice.Bits(0x80 + (mb * 7 + i) % 64, 8);
    }
    // Units are escaped one by one before the start codes go between them; escaping the joined
    // stream would break up the start codes.
    const Bytes stream = Cat({kStart, spsUnit, kStart, AddEmulationPrevention(pps.Finish()), kStart,
                              AddEmulationPrevention(slice.Finish())});
    const std::string path = ::testing::TempDir() + "escaped-sps.h264";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(stream.data(), 1, stream.size(), file), stream.size());
    std::fclose(file);
    const std::string probed = hvtest::RunFfprobe(
        {"-show_entries", "stream=coded_width,coded_height", "-of", "csv=p=0", path});
    std::remove(path.c_str());
    ASSERT_EQ(probed, std::to_string(kWidthMbs * 16) + "," + std::to_string(kHeightMbs * 16) + "\n");

    uint32_t width = 0;
    uint32_t height = 0;
    // The parser gets the escaped unit, so it has to drop the 03 itself; leaving it in would shift
    // the bits before the size.
    EXPECT_EQ(ParseSpsSize(spsUnit.data(), uint32_t(spsUnit.size()), width, height), 0);
    EXPECT_EQ(width, kWidthMbs * 16);
    EXPECT_EQ(height, kHeightMbs * 16);
}

// The PPS must give -2 and the other inputs -1; in both cases width and height are expected to be
// 0.
TEST(H264SpsSize, RefusedInput) {
    const Bytes good = WriteSps(SpsShape());
    SpsShape pocType3;
    pocType3.pocType = 3;
    SpsShape hugeId;
    hugeId.spsId = 0x80000000u;
    SpsShape tooWide;
    tooWide.widthMbsMinus1 = 4096;   // 65552 pixels
    BitWriter longCode;
    longCode.Bits(0x67, 8);
    longCode.Bits(66, 8);
    longCode.Bits(0, 16);
    longCode.Bits(0, 32);   // seq_parameter_set_id: a run of 40 zeros
    longCode.Bits(0, 8);
    longCode.Bits(1, 1);
    struct Case {
        const char* what;
        Bytes input;
        int result;
    };
    const Case cases[] = {
        {"a PPS", Cat({kStart, {0x68, 0xCE, 0x38, 0x80}}), -2},
        {"three-byte start code", Cat({{0, 0, 1}, good}), -1},
        {"two bytes below 4", Cat({{0, 3}, good}), -1},
        {"cut inside the scaling lists", Bytes(good.begin(), good.begin() + 12), -1},
        {"cut before the height", Bytes(good.begin(), good.end() - 3), -1},
        {"pic_order_cnt_type 3", WriteSps(pocType3), -1},
        {"a width beyond 16 bits", WriteSps(tooWide), -1},
        {"an id beyond the int range", WriteSps(hugeId), -1},
        {"an Exp-Golomb run of 40 zeros", longCode.Finish(), -1},
        {"one byte", {0x67}, -1},
        {"nothing", {}, -1},
    };
    for (const Case& c : cases) {
        // Not zero at the start, so the zeros checked below must have been written by the parser.
        uint32_t width = 7;
        uint32_t height = 7;
        EXPECT_EQ(ParseSpsSize(c.input.data(), uint32_t(c.input.size()), width, height), c.result) << c.what;
        EXPECT_EQ(width, 0u) << c.what;
        EXPECT_EQ(height, 0u) << c.what;
    }
}

// The expected output is start code, first SPS, start code, first PPS and one more start code at
// the end. Further sets and bytes after the PPS are left out, and a record that is cut or too long
// for the buffer fails as a whole.
TEST(H264Record, ParameterSetsAsAnnexB) {
    const Bytes sps = Filled(0x67, 20);
    const Bytes pps = Filled(0x68, 4);
    const Bytes otherSps = Filled(0x67, 9);
    const Bytes otherPps = Filled(0x68, 6);
    Bytes withTrailer = MakeRecord({sps}, {pps});
    withTrailer.insert(withTrailer.end(), {0xFD, 0xF8, 0xF8, 0x00});   // the high profiles' extension
    struct Case {
        const char* what;
        Bytes record;
        int result;
        Bytes expected;
    };
    // Three start codes take 12 bytes, and 80 + 8 more fill 100; the next size up, 81 + 8, must
    // fail.
    const Bytes fitsExactly = MakeRecord({Filled(0x67, 80)}, {Filled(0x68, 8)});
    Bytes longPps = MakeRecord({sps}, {pps});
    // Low byte of the PPS length: 8 bytes stand before the SPS, then come its 20 bytes, the PPS
    // count and the high length byte, so the index is 30.
    longPps[8 + sps.size() + 2] = uint8_t(pps.size() + 1);   // one byte more than there is
    const Case cases[] = {
        {"one of each", MakeRecord({sps}, {pps}), RV_OK, Cat({kStart, sps, kStart, pps, kStart})},
        {"several: the first of each", MakeRecord({sps, otherSps}, {pps, otherPps}), RV_OK,
         Cat({kStart, sps, kStart, pps, kStart})},
        {"bytes after the PPS", withTrailer, RV_OK, Cat({kStart, sps, kStart, pps, kStart})},
        {"exactly 100 bytes", fitsExactly, RV_OK,
         Cat({kStart, Filled(0x67, 80), kStart, Filled(0x68, 8), kStart})},
        {"one byte over 100", MakeRecord({Filled(0x67, 81)}, {Filled(0x68, 8)}), RV_ERROR_FAILURE, {}},
        {"a long SPS", MakeRecord({Filled(0x67, 300)}, {pps}), RV_ERROR_FAILURE, {}},
        {"no SPS", MakeRecord({}, {pps}), RV_ERROR_FAILURE, {}},
        {"no PPS", MakeRecord({sps}, {}), RV_ERROR_FAILURE, {}},
        {"SPS length past the end", Bytes(fitsExactly.begin(), fitsExactly.begin() + 40), RV_ERROR_FAILURE, {}},
        {"PPS length past the end", longPps, RV_ERROR_FAILURE, {}},
        {"no PPS length", Bytes(fitsExactly.begin(), fitsExactly.begin() + 8 + 80 + 2), RV_ERROR_FAILURE, {}},
        {"PPS cut", Bytes(fitsExactly.begin(), fitsExactly.end() - 1), RV_ERROR_FAILURE, {}},
        {"header only", {1, 66, 0, 30, 0xFF, 0xE1, 0}, RV_ERROR_FAILURE, {}},
    };
    for (const Case& c : cases) {
        uint8_t out[kH264ParamSetsSize];
        uint32_t length = 77;
        EXPECT_EQ(AvcRecordToAnnexB(c.record.data(), uint32_t(c.record.size()), out, sizeof(out), length), c.result)
            << c.what;
        EXPECT_EQ(Bytes(out, out + (c.result == RV_OK ? length : 0)), c.expected) << c.what;
        if (c.result != RV_OK) {
            EXPECT_EQ(length, 0u) << c.what;
        }
    }
}

// A start code takes the place of a length of the same four bytes, and the return value is the
// number of bytes written. At a unit that is cut or does not fit the conversion stops, and the
// units before it stay in the output.
TEST(H264Frame, LengthPrefixedUnitsAsAnnexB) {
    const Bytes idr = Filled(0x65, 30);
    const Bytes sei = Filled(0x06, 5);
    const Bytes slice = Filled(0x41, 12);
    const Bytes sps = Filled(0x67, 10);
    const Bytes pps = Filled(0x68, 4);
    const Bytes record = MakeRecord({sps}, {pps});
    const Bytes prefixedIdr = Length32(idr);
    struct Case {
        const char* what;
        Bytes frame;
        uint32_t capacity;   // 0: the frame's length
        Bytes expected;
    };
    // With room for 20 bytes the first unit takes 4 + 5 = 9, and the second would need 34 where 11
    // are left. A unit of length 0 is still given as a bare start code.
    const Case cases[] = {
        {"two units", Cat({Length32(sei), Length32(idr)}), 0, Cat({kStart, sei, kStart, idr})},
        {"a record inside the frame", Cat({record, Length32(slice)}), 0, Cat({kStart, sps, kStart, pps, kStart, slice})},
        {"the last unit cut", Cat({Length32(sei), Bytes(prefixedIdr.begin(), prefixedIdr.end() - 1)}), 0,
         Cat({kStart, sei})},
        {"a length of 4 GiB", Cat({{0xFF, 0xFF, 0xFF, 0xFF}, idr}), 0, {}},
        {"a length running one past", Cat({{0, 0, 0, 31}, idr}), 0, {}},
        {"output room for the first unit only", Cat({Length32(sei), Length32(idr)}), 20, Cat({kStart, sei})},
        {"three bytes", {0, 0, 0}, 0, {}},
        {"a record cut in its header", Bytes(record.begin(), record.begin() + 7), 0, {}},
        {"a record cut in its SPS", Bytes(record.begin(), record.begin() + 12), 0, {}},
        {"a PPS count at the end", {0, 0, 0, 1, 0x41, 1, 0, 9}, 0, {kStart[0], 0, 0, 1, 0x41}},
        {"an empty unit", Cat({{0, 0, 0, 0}, Length32(slice)}), 0, Cat({kStart, kStart, slice})},
    };
    for (const Case& c : cases) {
        const uint32_t capacity = c.capacity ? c.capacity : uint32_t(c.frame.size());
        // Eight bytes more than the function is told about; the first of them is checked below to
        // see that nothing is written past the capacity.
        Bytes out(capacity + 8, 0xEE);
        const uint32_t written = AvccToAnnexB(c.frame.data(), uint32_t(c.frame.size()), out.data(), capacity);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + written), c.expected) << c.what;
        EXPECT_EQ(out[capacity], 0xEE) << c.what;
    }
}
