// The level meters and the mixer with the figures the players and the
// publisher rely on.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "audiolevel.h"

namespace audiolevel_test {
namespace {

// Lays 16-bit samples out as the raw bytes CalcAudioLevel and MixPcm read, in the byte order of
// the machine. Those functions take lengths in bytes, twice the sample count, whereas
// CalcPcmVolumeLevel takes the samples themselves and their count.
std::vector<uint8_t> Bytes16(const std::vector<int16_t>& inSamples) {
    std::vector<uint8_t> bytes(inSamples.size() * 2);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes. The "no samples" row of Figures comes through here.
    if (!bytes.empty())
        std::memcpy(bytes.data(), inSamples.data(), bytes.size());
    return bytes;
}

// Reverses Bytes16. The copy keeps a mixed result intact when the mixer later writes its buffer
// again, and memcpy needs no alignment of the bytes. An odd last byte is dropped by the division.
std::vector<int16_t> Samples16(const uint8_t* inBytes, int inLength) {
    std::vector<int16_t> samples(static_cast<size_t>(inLength) / 2);
    std::memcpy(samples.data(), inBytes, samples.size() * 2);
    return samples;
}

// Every table entry through its peak (entry * 1000), the boundaries around
// it, and the clipped values.
TEST(AudioLevel, PeakLevelsFollowTheVolumeTable) {
    // The index is the peak divided by 1000 without remainder, so 33 entries are enough: 32767 /
    // 1000 = 32. A peak of 12345 reads entry 12, which is 6, giving 6 from CalcAudioLevel and 60
    // from CalcPcmVolumeLevel.
    const int table[33] = {0, 1, 2, 3, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 7, 7,
                           7, 7, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    for (int index = 0; index < 33; ++index) {
        // The first and last peak of a step must give the same level, so 4000 and 4999 both read
        // entry 4.
        for (int peak : {index * 1000, index * 1000 + 999}) {
            // Only the last index gets here, with 32999, which would wrap in the cast to int16_t
            // below.
            if (peak > 32767)
                peak = 32767;
            for (int sign : {1, -1}) {
                SCOPED_TRACE(sign * peak);
                // The fixed samples 100 and -50 stay under 1000. They are the loudest in the block
                // when the peak is 0, yet still read entry 0 and leave the expected level
                // unchanged.
                const std::vector<int16_t> block{100, static_cast<int16_t>(sign * peak), -50, 0};
                EXPECT_EQ(CalcPcmVolumeLevel(block.data(), 4), table[index] * 10);
                const std::vector<uint8_t> bytes = Bytes16(block);
                EXPECT_EQ(CalcAudioLevel(bytes.data(), 8, 16), table[index]);
            }
        }
    }
}

TEST(AudioLevel, Figures) {
    const struct {
        const char* name;
        std::vector<int16_t> samples;
        int pcmLevel;
        int audioLevel;
    } cases[] = {
        {"loudest sample -20000", {5, -20000, 19999, 0}, 80, 8},
        {"silence", std::vector<int16_t>(320, 0), 0, 0},
        {"full scale", {0, 32767, 0}, 90, 9},
        {"-32768 counts as 32767", {-32768}, 90, 9},
        {"no samples", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = static_cast<int>(c.samples.size());
        EXPECT_EQ(CalcPcmVolumeLevel(c.samples.data(), count), c.pcmLevel);
        const std::vector<uint8_t> bytes = Bytes16(c.samples);
        EXPECT_EQ(CalcAudioLevel(bytes.data(), count * 2, 16), c.audioLevel);
    }
}

// The peak counts wherever it lies in a block of any length, read from any
// byte address.
TEST(AudioLevel, ThePeakCountsAtEveryPlaceOfLongBlocks) {
    for (int peak : {-32768, -20000, 32767, 12345, -999}) {
        // With one sample the peak stands alone; 7, 8, 9, 16 and 23 lie on and beside multiples of
        // 8, so a peak in a remainder after full groups is covered too.
        for (int count : {1, 7, 8, 9, 16, 23, 40}) {
            for (int at = 0; at < count; ++at) {
                std::vector<int16_t> block(static_cast<size_t>(count), 0);
                // The filler cycles through -900, 0 and 900, all below the first step of 1000, so
                // the peak alone decides the level.
                for (int i = 0; i < count; ++i)
                    block[static_cast<size_t>(i)] = static_cast<int16_t>((i % 3 - 1) * 900);
                block[static_cast<size_t>(at)] = static_cast<int16_t>(peak);
                // -999 stays in step 0, 12345 reads entry 12 for 60, -20000 entry 20 for 80, and
                // both extremes entry 32 for 90.
                const int expected = peak == -999 ? 0 : (peak == 12345 ? 60 : (peak == -20000 ? 80 : 90));
                ASSERT_EQ(CalcPcmVolumeLevel(block.data(), count), expected) << peak << " at " << at << " of " << count;
                std::vector<uint8_t> bytes = Bytes16(block);
                bytes.insert(bytes.begin(), 0x7F);  // an odd address
                ASSERT_EQ(CalcAudioLevel(bytes.data() + 1, count * 2, 16), expected / 10);
            }
        }
    }
}

TEST(AudioLevel, EightBitAndOtherSampleSizes) {
    // Signed bytes: sqrt(4 x 100^2) = 200, / 20 = 10; sqrt(2 x 127^2 + 1) / 20 = 8.98.
    const std::vector<uint8_t> loud{100, 156, 100, 156};  // 100, -100, 100, -100
    const std::vector<uint8_t> edge{127, 129, 1};         // 127, -127, 1
    EXPECT_EQ(CalcAudioLevel(loud.data(), 4, 8), 10);
    // The 8.98 is cut to 8, not rounded to 9.
    EXPECT_EQ(CalcAudioLevel(edge.data(), 3, 8), 8);
    // An unknown sample size, an empty block and a null pointer all return 0, the level of
    // silence, so a caller cannot tell them apart by the result.
    EXPECT_EQ(CalcAudioLevel(loud.data(), 4, 24), 0);
    EXPECT_EQ(CalcAudioLevel(loud.data(), 4, 0), 0);
    EXPECT_EQ(CalcAudioLevel(loud.data(), 0, 8), 0);
    EXPECT_EQ(CalcAudioLevel(nullptr, 4, 16), 0);
}

TEST(MixPcm, ClippedSumSetsTheGainWhichThenRecovers) {
    CMixBuffer mix;
    // A new mixer starts at gain 1, so its first sum is not scaled.
    EXPECT_DOUBLE_EQ(mix.GetGain(), 1.0);
    const std::vector<uint8_t> a = Bytes16({30000});
    const std::vector<uint8_t> b = Bytes16({10000});
    uint8_t* out = MixPcm(&mix, a.data(), b.data(), 2, 16);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Samples16(out, 2)[0], 32767);
    // 32767 / 40000 = 0.819175, plus (1 - 0.819175) / 32 in the same sample.
    EXPECT_NEAR(mix.GetGain(), 0.82482578125, 1e-12);
}

TEST(MixPcm, SixteenBitTable) {
    const struct {
        const char* name;
        std::vector<int16_t> a;
        std::vector<int16_t> b;
        std::vector<int16_t> mixed;
    } cases[] = {
        {"plain sums", {1000, -2000, 0, 32767}, {2000, -3000, 5, -32768}, {3000, -5000, 5, -1}},
        {"negative clip", {-30000}, {-10000}, {-32768}},
        // 0.819175 x 40000 = 32767 then recovers to 0.82482578125:
        // 0.82482578125 x 20000 = 16496.515625 truncates to 16496.
        {"gain carries to the next sample", {30000, 10000}, {10000, 10000}, {32767, 16496}},
        // Truncation toward zero: 0.82482578125 x -20000 = -16496.515625 -> -16496.
        {"negative truncation", {30000, -10000}, {10000, -10000}, {32767, -16496}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new mixer per row keeps the gain lowered by one row's clipping out of the next row's
        // figures.
        CMixBuffer mix;
        const std::vector<uint8_t> a = Bytes16(c.a);
        const std::vector<uint8_t> b = Bytes16(c.b);
        const int length = static_cast<int>(a.size());
        uint8_t* out = MixPcm(&mix, a.data(), b.data(), length, 16);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Samples16(out, length), c.mixed);
    }
}

TEST(MixPcm, GainRecoversByAThirtySecondPerSample) {
    CMixBuffer mix;
    const std::vector<uint8_t> loud = Bytes16({30000, 10000});
    const std::vector<uint8_t> quiet = Bytes16({10000, 0});
    // The length of 2 bytes covers only the first sample pair, 30000 + 10000. Passing all 4 bytes
    // would add one more recovery step and the starting value below would no longer hold.
    MixPcm(&mix, loud.data(), quiet.data(), 2, 16);
    double expected = 0.82482578125;
    std::vector<int16_t> zeros(100, 0);
    const std::vector<uint8_t> silence = Bytes16(zeros);
    MixPcm(&mix, silence.data(), silence.data(), static_cast<int>(silence.size()), 16);
    // Silent samples recover the gain too. Each step closes 1/32 of the distance left to 1, so
    // after 100 steps about 0.0073 of the initial 0.1752 remains and the gain is still below 1.
    for (int i = 0; i < 100; ++i)
        expected += (1 - expected) / 32;
    EXPECT_NEAR(mix.GetGain(), expected, 1e-12);
    EXPECT_LT(mix.GetGain(), 1.0);
}

// Each mixer keeps its own gain: a clipping mixer does not lower another's.
TEST(MixPcm, EachMixerHasItsOwnGain) {
    CMixBuffer clipping;
    CMixBuffer clean;
    const std::vector<uint8_t> loud = Bytes16({30000});
    const std::vector<uint8_t> other = Bytes16({10000});
    MixPcm(&clipping, loud.data(), other.data(), 2, 16);
    const std::vector<uint8_t> a = Bytes16({20000});
    const std::vector<uint8_t> b = Bytes16({10000});
    // 20000 + 10000 fits, so it comes out unscaled. With the gain left in the other mixer it would
    // be 24744.
    uint8_t* out = MixPcm(&clean, a.data(), b.data(), 2, 16);
    EXPECT_EQ(Samples16(out, 2)[0], 30000);
    EXPECT_DOUBLE_EQ(clean.GetGain(), 1.0);
    EXPECT_LT(clipping.GetGain(), 1.0);
}

// Unsigned 8-bit samples have silence at 128, so two silent inputs must mix to 128 again. Adding
// 128 equals subtracting one midpoint modulo 256: 200 + 100 + 128 = 428 becomes 172.
TEST(MixPcm, EightBitSumsAroundTheMidpoint) {
    CMixBuffer mix;
    const std::vector<uint8_t> a{128, 200, 0, 255};
    const std::vector<uint8_t> b{128, 100, 0, 255};
    uint8_t* out = MixPcm(&mix, a.data(), b.data(), 4, 8);
    ASSERT_NE(out, nullptr);
    // (a + b + 128) modulo 256, no clipping.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{128, 172, 128, 126}));
}

TEST(MixPcm, BufferGrowsAndIsReused) {
    CMixBuffer mix;
    std::vector<uint8_t> a(64, 1);
    std::vector<uint8_t> b(64, 2);
    uint8_t* first = MixPcm(&mix, a.data(), b.data(), 64, 8);
    EXPECT_EQ(mix.GetSize(), 64);
    uint8_t* second = MixPcm(&mix, a.data(), b.data(), 32, 8);
    // The result lies in the mixer's own buffer, and the next call writes to the same place. A
    // caller has to use or copy one result before mixing again with the same mixer.
    EXPECT_EQ(first, second);
    EXPECT_EQ(mix.GetSize(), 64);
    MixPcm(&mix, a.data(), b.data(), 64, 8);
    std::vector<uint8_t> c(200, 3);
    // 200 bytes exceed the 64 held, so the buffer grows to exactly the length asked for, with no
    // spare room. Both inputs may be the same block.
    MixPcm(&mix, c.data(), c.data(), 200, 8);
    EXPECT_EQ(mix.GetSize(), 200);
}

// A refusal is reported by a null result, which callers must check before reading samples.
TEST(MixPcm, RefusedArguments) {
    CMixBuffer mix;
    const std::vector<uint8_t> a(8, 0);
    EXPECT_EQ(MixPcm(&mix, a.data(), a.data(), 8, 24), nullptr);
    EXPECT_EQ(MixPcm(&mix, a.data(), a.data(), 8, 0), nullptr);
    EXPECT_EQ(MixPcm(nullptr, a.data(), a.data(), 8, 16), nullptr);
    EXPECT_EQ(MixPcm(&mix, nullptr, a.data(), 8, 16), nullptr);
    // -2 is a whole number of 16-bit samples, so it is the sign that is refused.
    EXPECT_EQ(MixPcm(&mix, a.data(), a.data(), -2, 16), nullptr);
}

}  // namespace
}  // namespace audiolevel_test
