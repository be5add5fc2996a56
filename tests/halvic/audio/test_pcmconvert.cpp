// Float samples to 16-bit PCM and back, block by block: the same value
// whether a sample falls in a block of eight or in the rest.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "pcmconvert.h"

namespace pcmconvert_test {
namespace {

struct Rounding {
    float in;
    int16_t out;
};

// Scaled by 32768: saturated, rounded to the nearest with ties to even, NaN 0.
const Rounding kRoundings[] = {
    {0.0f, 0},
    {-0.0f, 0},
    {0.5f / 32768, 0},
    {1.5f / 32768, 2},
    {2.5f / 32768, 2},
    {-0.5f / 32768, 0},
    {-1.5f / 32768, -2},
    {-2.5f / 32768, -2},
    {0.7f / 32768, 1},
    {-0.7f / 32768, -1},
    {32766.5f / 32768, 32766},
    {32767.4f / 32768, 32767},
    {1.0f, 32767},
    {7.0f, 32767},
    {std::numeric_limits<float>::infinity(), 32767},
    {-1.0f, -32768},
    {-32768.5f / 32768, -32768},
    {-9.0f, -32768},
    {-std::numeric_limits<float>::infinity(), -32768},
    {std::numeric_limits<float>::quiet_NaN(), 0},
};

TEST(PcmConvert, FloatsRoundToTheNearestSampleTiesToEvenAndSaturate) {
    // Each value at every place of blocks of 1 to 19 samples.
    for (size_t count = 1; count < 20; ++count) {
        for (const Rounding& r : kRoundings) {
            for (size_t at = 0; at < count; ++at) {
                std::vector<float> in(count, 0.25f);
                in[at] = r.in;
                std::vector<int16_t> out(count, 1);
                FloatToPcm16(in.data(), 32768.0f, out.data(), count);
                ASSERT_EQ(out[at], r.out) << r.in << " at " << at << " of " << count;
                for (size_t i = 0; i < count; ++i) {
                    if (i != at) {
                        ASSERT_EQ(out[i], 8192) << "neighbour " << i << " of " << count;
                    }
                }
            }
        }
    }
}

TEST(PcmConvert, SamplesReadAsFloatsInTheUnitRangeAndBackUnchanged) {
    std::vector<int16_t> samples;
    for (int v = -32768; v <= 32767; v += 7)
        samples.push_back(static_cast<int16_t>(v));
    samples.push_back(32767);
    for (size_t count : {samples.size(), size_t{1}, size_t{7}, size_t{9}}) {
        std::vector<float> floats(count);
        Pcm16ToFloat(samples.data(), floats.data(), count);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(floats[i], static_cast<float>(samples[i]) / 32768.0f) << samples[i];
        std::vector<int16_t> back(count);
        FloatToPcm16(floats.data(), 32768.0f, back.data(), count);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(back[i], samples[i]);
    }
}

// Two-channel frames give their first channel only when every frame holds
// the same sample twice: one differing half anywhere says no.
TEST(PcmConvert, TheFirstOfTwoChannelsIsTakenOnlyWhenBothAreEqualEverywhere) {
    for (size_t frames = 1; frames < 21; ++frames) {
        std::vector<int16_t> stereo(2 * frames);
        std::vector<int16_t> first(frames);
        for (size_t i = 0; i < frames; ++i) {
            first[i] =
                static_cast<int16_t>(i % 2 ? -32768 + 37 * static_cast<int>(i) : 32767 - 91 * static_cast<int>(i));
            stereo[2 * i] = stereo[2 * i + 1] = first[i];
        }
        std::vector<int16_t> out(frames, 0);
        ASSERT_TRUE(TakeFirstOfEqualChannels(stereo.data(), frames, out.data())) << frames;
        ASSERT_EQ(out, first) << frames;
        for (size_t at = 0; at < 2 * frames; ++at) {
            std::vector<int16_t> changed = stereo;
            changed[at] = static_cast<int16_t>(changed[at] ^ 0x0100);
            EXPECT_FALSE(TakeFirstOfEqualChannels(changed.data(), frames, out.data())) << at << " of " << frames;
        }
    }
}

}  // namespace
}  // namespace pcmconvert_test
