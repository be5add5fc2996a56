/*
 * Checks how displayed speed texts turn into a connection status. take() gathers samples in a
 * SpeedSamples and gives a verdict at every fifth one; thresholdsFor() picks the limits, and
 * statusOfAverage(), worse() and better() turn a verdict into a status. Sum and counter live in
 * the caller's SpeedSamples, so the tests share no state.
 */
#include "Lumbrix/LumbrixSpeedRating.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace LumbrixSpeedRating;

TEST(LumbrixSpeedRating, ThresholdsRiseWhileTheCameraShowsOutsideTheDesktop) {
    struct Case {
        bool camera;
        int mode;
        int bad, good;
    };
    // Only the camera in mode 0 lifts the limits to 30 and 40; in mode 2 they stay at 10 and 18
    // even with the camera on.
    for (const Case& c : std::vector<Case>{{false, 0, 10, 18}, {true, 0, 30, 40}, {true, 2, 10, 18}, {false, 2, 10, 18}}) {
        const Thresholds t = thresholdsFor(c.camera, c.mode);
        EXPECT_EQ(t.bad, c.bad) << c.camera << " " << c.mode;
        EXPECT_EQ(t.good, c.good) << c.camera << " " << c.mode;
    }
}

TEST(LumbrixSpeedRating, EveryFifthSampleRatesFromAFreshCounter) {
    SpeedSamples samples;
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(take(samples, "12.0KB/s").kind, Verdict::None) << i;
    const Verdict fifth = take(samples, "12.0KB/s");
    ASSERT_EQ(fifth.kind, Verdict::Average);
    EXPECT_FLOAT_EQ(fifth.average, 12);
    // The rating sample counts too: 5 x 12 = 60, and 60 / 5 = 12.
    EXPECT_FLOAT_EQ(fifth.sumBefore, 60);
    // The counter restarts at 1, not 0, so four more samples bring it back to 5.
    EXPECT_EQ(samples.counter, 1);
    EXPECT_FLOAT_EQ(samples.sum, 0);
    // The next rating falls on the fifth sample after it.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(take(samples, "20.5KB/s").kind, Verdict::None) << i;
    EXPECT_FLOAT_EQ(take(samples, "20.5KB/s").average, 20.5);
}

TEST(LumbrixSpeedRating, BytesRateWorseAndMegabytesBetterWithoutTouchingTheSum) {
    struct Case {
        const char* text;
        Verdict::Kind kind;
    };
    for (const Case& c : std::vector<Case>{{"512B/s", Verdict::Worse}, {"0B/s", Verdict::Worse},
                                           {"1.5MB/s", Verdict::Better}, {"10.0MB/s", Verdict::Better},
                                           {"1.1GB/s", Verdict::Better}}) {
        // Counter 5 makes the next sample the rating one. These units decide by themselves, so the
        // 7.5 gathered so far must survive while the counter still restarts.
        SpeedSamples samples{5, 7.5f};
        EXPECT_EQ(take(samples, c.text).kind, c.kind) << c.text;
        EXPECT_FLOAT_EQ(samples.sum, 7.5f) << c.text;
        EXPECT_EQ(samples.counter, 1) << c.text;
    }
    // Off a rating sample nothing is decided and the count goes on.
    SpeedSamples samples{2, 0};
    EXPECT_EQ(take(samples, "512B/s").kind, Verdict::None);
    EXPECT_EQ(samples.counter, 3);
}

TEST(LumbrixSpeedRating, AveragesGiveStatusDirectlyOrOneStepAtATime) {
    const Thresholds slides{10, 18};
    // Both limits belong to General: 10 and 18 stay in it, 9.9 and 18.1 fall outside.
    EXPECT_EQ(statusOfAverage(9.9f, slides), Bad);
    EXPECT_EQ(statusOfAverage(10, slides), General);
    EXPECT_EQ(statusOfAverage(18, slides), General);
    EXPECT_EQ(statusOfAverage(18.1f, slides), Good);
    EXPECT_EQ(worse(Good), General);
    EXPECT_EQ(worse(General), Bad);
    EXPECT_EQ(worse(Bad), Bad);
    EXPECT_EQ(better(Bad), General);
    EXPECT_EQ(better(General), Good);
    EXPECT_EQ(better(Good), Good);
}

}  // namespace
