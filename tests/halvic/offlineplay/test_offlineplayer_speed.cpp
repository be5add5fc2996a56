// Speed play: the nine steps and their factors, a tenth refused; at 2.0 the
// lecture's audio comes out in half the samples (within SoundTouch's
// latency) at the same pitch.
#include <gtest/gtest.h>

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "offlineplay_test_support.h"
#include "player_test_support.h"
#include "resultcode.h"

namespace player_speed {

using optest::HostCall;
using optest::PlayerRun;
using optest::PlayerSettings;

PlayerSettings Mono44k()
{
    PlayerSettings s;
    s.audioType = 2;  // 44000 Hz, one channel
    return s;
}

// A Speex lecture whose sound is a 1 kHz tone.
const hvtest::Lecture& ToneLecture()
{
    static const hvtest::Lecture lecture = optest::MakeLecture({.audio = hvtest::LectureAudio::Speex, .toneHz = 1000});
    return lecture;
}

// The PCM of the whole tone lecture at a speed step.
std::string PlayedPcm(uint32_t step)
{
    PlayerRun run(Mono44k());
    run.sink.KeepBytes(true);
    EXPECT_EQ(run.Play(ToneLecture().xmlPath), 0);
    EXPECT_EQ(run.Call([&](COfflinePlay& p) { return p.SpeedPlay(step); }), 0);
    EXPECT_TRUE(run.AdvanceUntil([&] { return run.sink.Count(HostCall::Stop) > 0; }));
    return run.sink.Pcm();
}

// The tone's frequency from its rising zero crossings, at 44000 Hz.
double Frequency(const std::string& pcm)
{
    const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
    const size_t n = pcm.size() / 2;
    // Away from the start and the end, where the tone fades in and out.
    const size_t from = n / 10;
    const size_t to = n - n / 10;
    size_t crossings = 0;
    size_t first = 0;
    size_t last = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * 44000.0 / static_cast<double>(last - first) : 0.0;
}

TEST(PlayerSpeed, StepsZeroToEightHaveTheirFactorsAndNineIsRefused)
{
    PlayerRun run(Mono44k());
    ASSERT_EQ(run.Play(optest::SpeexLecture().xmlPath), 0);
    const float factors[] = {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f};
    for (uint32_t step = 1; step < 9; ++step) {
        ASSERT_EQ(run.Call([&](COfflinePlay& p) { return p.SpeedPlay(step); }), 0);
        float speed = 0;
        run.Call([&](COfflinePlay& p) {
            speed = p.GetSpeed();
            return 0;
        });
        EXPECT_EQ(speed, factors[step]);
    }
    EXPECT_EQ(run.Call([](COfflinePlay& p) { return p.SpeedPlay(9); }), RV_ERROR_FAILURE);
    ASSERT_EQ(run.Call([](COfflinePlay& p) { return p.SpeedPlay(0); }), 0);
    float speed = 0;
    run.Call([&](COfflinePlay& p) {
        speed = p.GetSpeed();
        return 0;
    });
    EXPECT_EQ(speed, 1.0f);
    EXPECT_EQ(run.Call([](COfflinePlay& p) { return p.SpeedPlay(0); }), 0) << "off stays off";
}

TEST(PlayerSpeed, TwiceTheSpeedGivesHalfThePcmAtTheSamePitch)
{
    ASSERT_FALSE(ToneLecture().xmlPath.empty());
    const std::string normal = PlayedPcm(0);
    const std::string fast = PlayedPcm(4);
    ASSERT_GT(normal.size(), 44000u * 2u * 5u) << "five seconds and more";
    // What SoundTouch may still hold at the end: its latency and one input sequence.
    soundtouch::SoundTouch probe;
    probe.setSampleRate(44000);
    probe.setChannels(1);
    probe.setTempoChange(100.0f);
    const int held = probe.getSetting(SETTING_INITIAL_LATENCY) + probe.getSetting(SETTING_NOMINAL_INPUT_SEQUENCE);
    const long half = static_cast<long>(normal.size() / 2 / 2);  // samples
    const long got = static_cast<long>(fast.size() / 2);
    EXPECT_LE(std::labs(got - half), held) << "normal " << normal.size() / 2 << " fast " << got;
    const double pitch = Frequency(normal);
    EXPECT_NEAR(pitch, 1000.0, 1000.0 * 0.01);
    EXPECT_NEAR(Frequency(fast), pitch, pitch * 0.02);
}

// At 2.0 the player hands out what SoundTouch, set as the player sets it
// (its anti-alias filter on, at its shortest length of 8 taps), makes of the
// lecture's normal PCM at twice the tempo, rounded to the nearest 16-bit
// sample (ties to even) and saturated.
TEST(PlayerSpeed, TwiceTheSpeedIsSoundTouchsTempoRoundedToTheNearestSample)
{
    ASSERT_FALSE(ToneLecture().xmlPath.empty());
    const std::string normal = PlayedPcm(0);
    const std::string fast = PlayedPcm(4);
    soundtouch::SoundTouch reference;
    reference.setSampleRate(44000);
    reference.setChannels(1);
    reference.setTempoChange(100.0f);
    reference.setPitchSemiTones(0);
    reference.setRateChange(0);
    reference.setSetting(SETTING_USE_AA_FILTER, 1);
    reference.setSetting(SETTING_AA_FILTER_LENGTH, 8);
    reference.setSetting(SETTING_USE_QUICKSEEK, 1);
    const auto* in = reinterpret_cast<const int16_t*>(normal.data());
    std::vector<float> samples(normal.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(in[i]) / 32768.0f;
    reference.putSamples(samples.data(), static_cast<uint32_t>(samples.size()));
    std::vector<int16_t> expected;
    std::vector<float> out(4096);
    while (const uint32_t got = reference.receiveSamples(out.data(), static_cast<uint32_t>(out.size()))) {
        for (uint32_t i = 0; i < got; ++i) {
            const float scaled = out[i] * 32768.0f;
            expected.push_back(scaled >= 32767.0f    ? int16_t(32767)
                               : scaled <= -32768.0f ? int16_t(-32768)
                                                     : static_cast<int16_t>(std::lrintf(scaled)));
        }
    }
    const auto* got = reinterpret_cast<const int16_t*>(fast.data());
    const size_t compared = std::min(expected.size(), fast.size() / 2);
    ASSERT_GT(compared, 44000u * 2u) << "two seconds and more";
    size_t differing = 0;
    for (size_t i = 0; i < compared; ++i)
        differing += got[i] != expected[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "of " << compared << " samples";
}

}  // namespace player_speed
