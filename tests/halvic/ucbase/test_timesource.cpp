#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "timesource.h"

TEST(TimeSource, ManualClockDrivesWallTimeTickCountAndTimeOfDay)
{
    CScopedManualTime clock(1700000000LL * 1000000 + 250000, 5000000);
    EXPECT_EQ(HvWallMicros(), 1700000000LL * 1000000 + 250000);
    EXPECT_EQ(HvMonotonicMicros(), 5000000);

    ResetTickCountBase();
    EXPECT_EQ(GetTickCountBase(), 5000);
    EXPECT_EQ(GetTickCount(), 0u);

    clock.AdvanceMs(1234);
    EXPECT_EQ(GetTickCount(), 1234u);

    struct timeval tv {};
    EXPECT_EQ(HvGetTimeOfDay(&tv), 0);
    EXPECT_EQ(tv.tv_sec, 1700000001);
    EXPECT_EQ(tv.tv_usec, 484000);
    EXPECT_EQ(HvTime(), 1700000001);
}

TEST(TimeSource, WallClockStepDoesNotMoveTheTickCount)
{
    CScopedManualTime clock;
    ResetTickCountBase();
    clock.AdvanceMs(10);
    clock.Clock().SetWallMicros(0);
    EXPECT_EQ(GetTickCount(), 10u);
}

TEST(TimeSource, TickCountWrapsInUnsigned32BitArithmetic)
{
    CScopedManualTime clock(CManualTimeSource::kDefaultWallMicros, 0);
    ResetTickCountBase();
    clock.AdvanceMs(4294967295LL + 6);   // 2^32 - 1 + 6
    EXPECT_EQ(GetTickCount(), 5u);
}

TEST(TimeSource, TimeOfDayBeforeTheEpochIsNormalised)
{
    CScopedManualTime clock(-1500000, 0);   // -1.5 s
    struct timeval tv {};
    HvGetTimeOfDay(&tv);
    EXPECT_EQ(tv.tv_sec, -2);
    EXPECT_EQ(tv.tv_usec, 500000);
}

TEST(TimeSource, ScopeRestoresTheRealClock)
{
    ITimeSource* before = &GetTimeSource();
    {
        CScopedManualTime clock;
        EXPECT_NE(&GetTimeSource(), before);
    }
    EXPECT_EQ(&GetTimeSource(), before);
    EXPECT_EQ(SetTimeSource(nullptr), before);   // null keeps the real clock
    EXPECT_EQ(&GetTimeSource(), before);
}

TEST(TimeSource, RealClockFollowsTheSystemClocks)
{
    ResetTickCountBase();
    EXPECT_LT(GetTickCount(), 1000u);   // right after the reset

    struct timespec rt {};
    clock_gettime(CLOCK_REALTIME, &rt);
    int64_t systemMicros = static_cast<int64_t>(rt.tv_sec) * 1000000 + rt.tv_nsec / 1000;
    EXPECT_LT(std::llabs(HvWallMicros() - systemMicros), 5000000);

    int64_t a = HvMonotonicMicros();
    int64_t b = HvMonotonicMicros();
    EXPECT_LE(a, b);
}

TEST(TimeSource, ManualClockIsSafeToReadWhileAdvancing)
{
    CScopedManualTime clock(0, 0);
    std::vector<std::thread> readers;
    std::atomic<bool> wentBack{false};
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            int64_t last = 0;
            for (int n = 0; n < 20000; ++n) {
                int64_t now = HvMonotonicMicros();
                if (now < last)
                    wentBack = true;
                last = now;
            }
        });
    }
    for (int n = 0; n < 20000; ++n)
        clock.AdvanceMicros(1);
    for (auto& t : readers)
        t.join();
    EXPECT_FALSE(wentBack.load());
    EXPECT_EQ(HvMonotonicMicros(), 20000);
    EXPECT_EQ(HvWallMicros(), 20000);
}
