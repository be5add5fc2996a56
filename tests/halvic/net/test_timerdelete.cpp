/*
 * Exercises a timer handler that deletes another object when its timeout arrives, with a target
 * whose destructor bumps a shared counter. Timeouts come from the heartbeat on the launching
 * thread or from a direct call. The tests then compare the counter, the return codes and the
 * captured log lines.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>

#include "heartbeat.h"
#include "resultcode.h"
#include "runtime_test_support.h"
#include "timerdelete.h"

using hvtest::LogLines;
using hvtest::TaskThread;

namespace {

std::atomic<int> g_destroyed{0};

// A plain object deleted by a deleter it does not contain.
struct Target {
    ~Target() { ++g_destroyed; }
};

class TimerDelete : public ::testing::Test {
protected:
    // The counter is global, so deletions from an earlier test would upset the exact counts
    // without this reset.
    void SetUp() override { g_destroyed = 0; }
};

TEST_F(TimerDelete, LaunchTwiceIsRefused)
{
    LogLines log;
    Target* target = new Target();
    auto* deleter = new CTimerDeleteT<Target>(target);
    EXPECT_EQ(deleter->Launch(), RV_OK);
    EXPECT_EQ(deleter->Launch(), RV_ERROR_ALREADY_INITIALIZED);
    EXPECT_TRUE(log.Contains("Assert failed: !m_haveLaunched"));
    OPHeartBeat();
    EXPECT_EQ(g_destroyed.load(), 1);
    // The timeout deleted the target but not the deleter, which the test still owns.
    delete deleter;
}

TEST_F(TimerDelete, LaunchWithoutATimerQueueFailsAndDeletesNothing)
{
    LogLines log;
    // On the stack, so both launches must fail: a queued deletion would hit an object that was not
    // allocated with new.
    Target target;
    CTimerDeleteT<Target> deleter(&target);
    int rv = 0;
    std::thread foreign([&] { rv = deleter.Launch(); });
    foreign.join();
    EXPECT_EQ(rv, RV_ERROR_NOT_AVAILABLE);
    EXPECT_TRUE(log.Contains("WARN: CTimerDeleteT::Launch, Schedule() failed! rv=" +
        std::to_string(RV_ERROR_NOT_AVAILABLE)));

    TaskThread plain(false);
    CTimerDeleteT<Target> onPlain(&target);
    EXPECT_EQ(plain.Run([&] { return onPlain.Launch(); }), RV_ERROR_NOT_AVAILABLE);
    OPHeartBeat();
    EXPECT_EQ(g_destroyed.load(), 0);
}

TEST_F(TimerDelete, TimeoutWithoutLaunchAssertsAndStillDeletes)
{
    LogLines log;
    Target* target = new Target();
    CTimerDeleteT<Target> deleter(target);
    // Called by hand with no launch before it. The target is deleted despite the assert, so it has
    // to come from the heap.
    deleter.OnTimeout(CTimeValueWrapper::s_zero, nullptr);
    EXPECT_TRUE(log.Contains("Assert failed: m_haveLaunched"));
    EXPECT_EQ(g_destroyed.load(), 1);
}

TEST_F(TimerDelete, ConstructionChecksItsTarget)
{
    LogLines log;
    CTimerDeleteT<Target> deleter(nullptr);
    EXPECT_TRUE(log.Contains("timerdelete.h:105 Assert failed: m_deleteType"));
    EXPECT_FALSE(log.Contains("timerdelete.h:106"));

    // A deleter told to delete itself: logged, and construction goes on.
    alignas(CTimerDeleteT<Target>) unsigned char room[sizeof(CTimerDeleteT<Target>)];
    // Placement new makes the target's address equal the deleter's own. The storage is a local
    // array, hence the explicit destructor call below.
    auto* self = new (room) CTimerDeleteT<Target>(reinterpret_cast<Target*>(room));
    EXPECT_TRUE(log.Contains(
        "timerdelete.h:106 Assert failed: static_cast<void*>(inDelete) != static_cast<void*>(this)"));
    EXPECT_FALSE(self->HaveLaunched());
    self->~CTimerDeleteT<Target>();
}

} // namespace
