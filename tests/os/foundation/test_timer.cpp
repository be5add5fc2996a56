#include "os/foundation/Timer.h"

#include "os/foundation/Dispatch.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using os::seconds;

double secondsSince(os::TimePoint start) {
    return std::chrono::duration<double>(os::clock::now() - start).count();
}

class ManualTimer : public ::testing::Test {
protected:
    tltest::ManualClockScope clock_;
};

TEST_F(ManualTimer, ManualClockMovesOnlyWhenAdvanced) {
    EXPECT_TRUE(os::clock::isManual());
    const os::TimePoint start = os::clock::now();
    EXPECT_EQ(os::clock::now(), start);
    clock_.advance(1500ms);
    EXPECT_EQ(os::clock::now() - start, 1500ms);
    clock_.advance(-5s);  // never backwards
    EXPECT_EQ(os::clock::now() - start, 1500ms);
}

TEST_F(ManualTimer, CalendarTimeStandsStillAndMovesWithTheManualClock) {
    const auto start = os::clock::wallNow();
    const auto system = std::chrono::system_clock::now();
    // It began where the calendar stood when the manual clock began.
    EXPECT_LE(start, system);
    EXPECT_EQ(os::clock::wallNow(), start);
    clock_.advance(90min);
    EXPECT_EQ(os::clock::wallNow() - start, 90min);
}

TEST(SystemClock, CalendarTimeIsTheSystemsWithoutTheManualClock) {
    ASSERT_FALSE(os::clock::isManual());
    const auto before = std::chrono::system_clock::now();
    const auto wall = os::clock::wallNow();
    EXPECT_GE(wall, before);
    EXPECT_LE(wall, std::chrono::system_clock::now());
}

TEST_F(ManualTimer, OneShotFiresOnceAtItsDeadlineOnTheMainThread) {
    const os::TimePoint start = os::clock::now();
    int fired = 0;
    double firedAt = -1;
    bool onMain = false;
    auto timer = os::Timer::schedule(seconds(2), {}, false, [&] {
        ++fired;
        firedAt = secondsSince(start);
        onMain = os::isMainThread();
    });
    EXPECT_TRUE(timer->isArmed());
    EXPECT_EQ(timer->queue(), &os::mainQueue());

    clock_.advance(1999ms);
    EXPECT_EQ(fired, 0);
    clock_.advance(1ms);
    EXPECT_EQ(fired, 1);  // ran inline: advance() was called on the main thread
    EXPECT_DOUBLE_EQ(firedAt, 2.0);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(timer->isArmed());

    clock_.advance(10s);
    EXPECT_EQ(fired, 1);
}

TEST(Seconds, OutOfRangeValuesSaturate) {
    EXPECT_EQ(seconds(1.5), 1500ms);
    EXPECT_EQ(seconds(-2), -2s);
    EXPECT_EQ(seconds(std::numeric_limits<double>::infinity()), os::Duration::max());
    EXPECT_EQ(seconds(1e300), os::Duration::max());
    EXPECT_EQ(seconds(-std::numeric_limits<double>::infinity()), os::Duration::min());
    EXPECT_EQ(seconds(std::nan("")), os::Duration::zero());
}

TEST_F(ManualTimer, LongestDelaysAndIntervalsDoNotOverflowTheDeadline) {
    int far = 0;
    int repeating = 0;
    auto farTimer = os::Timer::schedule(os::Duration::max(), {}, false, [&] { ++far; });
    auto slowTimer = os::Timer::schedule(1s, os::Duration::max(), true, [&] { ++repeating; });
    clock_.advance(std::chrono::hours(24 * 365 * 50));
    EXPECT_EQ(far, 0);
    EXPECT_EQ(repeating, 1);
    EXPECT_TRUE(farTimer->isArmed());
    EXPECT_TRUE(slowTimer->isArmed());
    farTimer->cancel();
    slowTimer->cancel();
}

TEST_F(ManualTimer, RepeatingTimerFiresEveryIntervalWithinOneAdvance) {
    const os::TimePoint start = os::clock::now();
    std::vector<double> times;
    auto timer = os::Timer::schedule(seconds(1), seconds(0.5), true, [&] { times.push_back(secondsSince(start)); });

    clock_.advance(seconds(2.2));
    EXPECT_EQ(times, (std::vector<double>{1.0, 1.5, 2.0}));
    EXPECT_TRUE(timer->isArmed());
    EXPECT_DOUBLE_EQ(secondsSince(start), 2.2);

    clock_.advance(seconds(0.3));
    EXPECT_EQ(times.back(), 2.5);
    timer->cancel();
    clock_.advance(5s);
    EXPECT_EQ(times.size(), 4u);
}

TEST_F(ManualTimer, TimersFireInDeadlineOrderThenArmingOrder) {
    std::vector<QString> order;
    auto late = os::Timer::schedule(seconds(3), {}, false, [&] { order.push_back("late"); });
    auto firstTie = os::Timer::schedule(seconds(1), {}, false, [&] { order.push_back("tie1"); });
    auto secondTie = os::Timer::schedule(seconds(1), {}, false, [&] { order.push_back("tie2"); });
    auto repeat = os::Timer::schedule(seconds(0.5), seconds(1), true, [&] { order.push_back("repeat"); });
    clock_.advance(3s);
    EXPECT_EQ(order, (std::vector<QString>{"repeat", "tie1", "tie2", "repeat", "repeat", "late"}));
}

TEST_F(ManualTimer, ReArmingReplacesTheSchedule) {
    int fired = 0;
    auto timer = os::Timer::create();
    timer->setHandler([&] { ++fired; });
    EXPECT_FALSE(timer->isArmed());
    timer->arm(seconds(5), {}, false);
    clock_.advance(3s);
    timer->arm(seconds(5), {}, false);  // now due 8 s after the start
    clock_.advance(3s);
    EXPECT_EQ(fired, 0);
    clock_.advance(2s);
    EXPECT_EQ(fired, 1);

    // Re-armed from repeating to one-shot, and with a new handler.
    int other = 0;
    timer->arm(seconds(1), seconds(1), true);
    clock_.advance(2s);
    EXPECT_EQ(fired, 3);
    timer->setHandler([&] { ++other; });
    timer->arm(seconds(1), {}, false);
    clock_.advance(5s);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(other, 1);
}

TEST_F(ManualTimer, HandlerMayCancelOrReArmItsOwnTimer) {
    int fired = 0;
    auto timer = os::Timer::create();
    timer->setHandler([&] {
        if (++fired == 2)
            timer->cancel();
    });
    timer->arm(seconds(1), seconds(1), true);
    clock_.advance(10s);
    EXPECT_EQ(fired, 2);

    int chained = 0;
    auto chain = os::Timer::create();
    chain->setHandler([&] {
        if (++chained < 3)
            chain->arm(seconds(1), {}, false);
    });
    chain->arm(seconds(1), {}, false);
    clock_.advance(10s);
    EXPECT_EQ(chained, 3);
    timer->setHandler({});
    chain->setHandler({});  // break the handlers' references to their timers
}

TEST_F(ManualTimer, ReplacedHandlerAndFinishedBlocksMayHoldTheLastReferenceToATimer) {
    int fired = 0;
    auto inner = os::Timer::schedule(seconds(1), {}, false, [&] { ++fired; });
    auto outer = os::Timer::create();
    outer->setHandler([inner] {});
    inner.reset();
    outer->setHandler({});  // destroys `inner`, whose destructor cancels it

    auto held = os::Timer::create();
    os::dispatchAfter(seconds(1), [held] {});
    held.reset();
    clock_.advance(2s);  // the block and with it the last reference go after it ran
    EXPECT_EQ(fired, 0);
}

TEST_F(ManualTimer, CancelFromAnotherThreadWhileArmed) {
    int fired = 0;
    auto timer = os::Timer::schedule(seconds(1), seconds(1), true, [&] { ++fired; });
    std::thread([&] { timer->cancel(); }).join();
    EXPECT_FALSE(timer->isArmed());
    clock_.advance(5s);
    EXPECT_EQ(fired, 0);
}

TEST_F(ManualTimer, CancelDropsAFiringAlreadyHandedToItsQueue) {
    auto queue = os::makeSerialQueue("test.timer.gate");
    // Hold the queue so the firing waits there.
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    queue->async([&] {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return open; });
    });

    std::atomic<int> fired{0};
    auto timer = os::Timer::schedule(seconds(1), {}, false, [&] { ++fired; }, queue.get());
    clock_.advance(1s);  // handed to the held queue
    std::thread([&] { timer->cancel(); }).join();
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    cv.notify_all();
    queue->sync([] {});
    EXPECT_EQ(fired.load(), 0);
}

TEST_F(ManualTimer, DroppingTheLastReferenceCancels) {
    int fired = 0;
    os::Timer::schedule(seconds(1), {}, false, [&] { ++fired; });  // result dropped at once
    clock_.advance(2s);
    EXPECT_EQ(fired, 0);
}

TEST_F(ManualTimer, TimerOnASerialQueueRunsThereOncePerFiring) {
    auto queue = os::makeSerialQueue("test.timer.serial");
    std::atomic<int> fired{0};
    std::atomic<bool> anyOnMain{false};
    auto timer = os::Timer::schedule(
        seconds(1), seconds(1), true,
        [&] {
            if (os::isMainThread())
                anyOnMain = true;
            ++fired;
        },
        queue.get());
    EXPECT_EQ(timer->queue(), queue.get());
    clock_.advance(3s);
    queue->sync([] {});
    EXPECT_EQ(fired.load(), 3);
    EXPECT_FALSE(anyOnMain.load());
    timer->cancel();
}

TEST_F(ManualTimer, DispatchAfterOnASerialQueueAndOnMain) {
    auto queue = os::makeSerialQueue("test.after");
    std::atomic<int> onQueue{0};
    std::atomic<bool> queueRanOnMain{true};
    int onMain = 0;
    os::dispatchAfter(seconds(2), [&] {
        queueRanOnMain = os::isMainThread();
        ++onQueue;
    }, queue.get());
    os::dispatchAfter(seconds(1), [&] { ++onMain; });

    clock_.advance(1s);
    EXPECT_EQ(onMain, 1);
    queue->sync([] {});
    EXPECT_EQ(onQueue.load(), 0);

    clock_.advance(1s);
    queue->sync([] {});
    EXPECT_EQ(onQueue.load(), 1);
    EXPECT_FALSE(queueRanOnMain.load());

    clock_.advance(10s);
    queue->sync([] {});
    EXPECT_EQ(onQueue.load(), 1);
    EXPECT_EQ(onMain, 1);
}

TEST_F(ManualTimer, MainQueueTimerAdvancedFromAWorkerRunsThroughTheEventLoop) {
    int fired = 0;
    auto timer = os::Timer::schedule(seconds(1), {}, false, [&] { ++fired; });
    std::thread([] { os::clock::advance(1s); }).join();
    EXPECT_EQ(fired, 0);  // queued to the main thread, not run on the worker
    ASSERT_TRUE(tltest::waitUntil([&] { return fired == 1; }));
}

TEST(SystemClock, TimersFireOnTheTimerThreadAndTimeGoesOnAfterManualMode) {
    ASSERT_FALSE(os::clock::isManual());
    os::TimePoint manualEnd;
    {
        tltest::ManualClockScope manual;
        manual.advance(std::chrono::hours(1));
        manualEnd = os::clock::now();
    }
    EXPECT_FALSE(os::clock::isManual());
    EXPECT_GE(os::clock::now(), manualEnd);

    // Due at once and every millisecond: no waiting on long real delays.
    std::atomic<int> once{0};
    std::atomic<int> repeated{0};
    auto oneShot = os::Timer::schedule({}, {}, false, [&] { ++once; });
    auto repeat = os::Timer::schedule({}, 1ms, true, [&] { ++repeated; });
    ASSERT_TRUE(tltest::waitUntil([&] { return once.load() == 1 && repeated.load() >= 3; }));
    repeat->cancel();
    const int afterCancel = repeated.load();
    bool marker = false;
    os::dispatchMain([&] { marker = true; });
    ASSERT_TRUE(tltest::waitUntil([&] { return marker; }));
    EXPECT_EQ(repeated.load(), afterCancel);
    EXPECT_EQ(once.load(), 1);
}

TEST(SystemClock, ATimerDueBeforeTheOneTheTimerThreadWaitsForFiresWithoutWaitingForIt) {
    ASSERT_FALSE(os::clock::isManual());
    // The timer thread sleeps until the hour-long timer; each sooner one must
    // wake it, including after the timer it slept for was cancelled.
    for (int round = 0; round < 20; ++round) {
        auto far = os::Timer::schedule(std::chrono::hours(1), {}, false, [] {});
        std::atomic<int> fired{0};
        auto soon = os::Timer::schedule(1ms, {}, false, [&] { ++fired; });
        ASSERT_TRUE(tltest::waitUntil([&] { return fired.load() == 1; }));
        far->cancel();
        auto later = os::Timer::schedule({}, {}, false, [&] { ++fired; });
        ASSERT_TRUE(tltest::waitUntil([&] { return fired.load() == 2; }));
    }
}

}  // namespace
