/*
 * Drives timers on a manual clock at three levels: the time value arithmetic, the ordered queue by
 * itself, and the timer wrapper that binds to the queue of the thread calling Schedule. Queue
 * tests move the clock and then call CheckExpire, which fires what is due and reports how long to
 * wait. Wrapper tests do the same through the heartbeat on the main thread or through Kick on a
 * task thread. The later tests cover cancelling, rescheduling and destroying a timer from another
 * thread, or while its owner is stopping. Time stands still between explicit advances, so the
 * expected counts are exact.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "heartbeat.h"
#include "resultcode.h"
#include "runtime_test_support.h"
#include "taskwrapper.h"
#include "timerqueue.h"
#include "timerwrapper.h"
#include "timesource.h"

using hvtest::LogLines;
using hvtest::TaskThread;

namespace {

CTimeValueWrapper Ms(int64_t ms)
{
    return CTimeValueWrapper::FromMsec(ms);
}

// Records the order in which handlers fire.
struct Recorder : ITimerHandler {
    Recorder(std::vector<int>* inLog, int inId) : log(inLog), id(inId) {}
    void OnTimeout(const CTimeValueWrapper& inNow, void*) override
    {
        // The id is logged before the callback runs, so the firing is on record even if the
        // callback cancels the timer or moves the clock.
        log->push_back(id);
        lastNow = inNow;
        if (onFire)
            onFire();
    }
    // Not owned. Several recorders share one vector, which gives the firing order across all of
    // them.
    std::vector<int>* log;
    int id;
    CTimeValueWrapper lastNow;
    std::function<void()> onFire;
};

struct CountingSink : CTimerWrapperSink {
    void OnTimer(CTimerWrapper* inTimer) override
    {
        ++fired;
        last = inTimer;
        if (onTimer)
            onTimer(inTimer);
    }
    // Atomic because a task thread may fire the sink while the test thread reads the count. The
    // pointer below is plain, and is read only in a test whose heartbeat runs on the reading
    // thread.
    std::atomic<int> fired{0};
    CTimerWrapper* last = nullptr;
    std::function<void(CTimerWrapper*)> onTimer;
};

struct NormalizeCase {
    int64_t sec;
    int64_t usec;
    int64_t wantSec;
    int32_t wantUsec;
};

class TimeValueNormalize : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(TimeValueNormalize, KeepsMicrosecondsInRangeWithTheSecondsSign)
{
    const NormalizeCase& c = GetParam();
    CTimeValueWrapper v(c.sec, c.usec);
    EXPECT_EQ(v.GetSec(), c.wantSec);
    EXPECT_EQ(v.GetUsec(), c.wantUsec);
}

// Whole seconds are carried out of the microseconds, then the signs are made to agree. For example
// 2 s + 2500000 us gives 4 s + 500000 us, while -1 s + 500000 us is half a second below zero, so
// it becomes 0 s and -500000 us.
INSTANTIATE_TEST_SUITE_P(Table, TimeValueNormalize,
                         ::testing::Values(NormalizeCase{2, 2500000, 4, 500000}, NormalizeCase{-1, 500000, 0, -500000},
                                           NormalizeCase{1, -1, 0, 999999}, NormalizeCase{0, -1500000, -1, -500000},
                                           NormalizeCase{3, 0, 3, 0}),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST(TimeValue, SumsDifferencesAndComparisons)
{
    EXPECT_EQ(Ms(700) + Ms(600), CTimeValueWrapper(1, 300000));
    // 100 ms - 350 ms is -250 ms. With zero seconds, the sign is carried by the microseconds
    // alone.
    EXPECT_EQ(Ms(100) - Ms(350), CTimeValueWrapper(0, -250000));
    EXPECT_LT(CTimeValueWrapper(1, 5), CTimeValueWrapper(1, 6));
    EXPECT_GT(CTimeValueWrapper(2, 0), CTimeValueWrapper(1, 999999));
}

class TimerQueueTest : public ::testing::Test {
protected:
    // Declared before the queue, so it is built first and destroyed last: the queue spends its
    // whole life on the manual clock.
    CScopedManualTime clock;
    COrderedListTimerQueue queue;
    std::vector<int> fired;
};

TEST_F(TimerQueueTest, ArgumentChecks)
{
    LogLines log;
    Recorder r(&fired, 1);
    EXPECT_EQ(queue.Schedule(nullptr, nullptr, Ms(10), 1), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("Assert failed: inTh"));
    // A zero interval is accepted only for a count of 1. Count 2 is refused here, and so is count
    // 0, which means repeat without end.
    EXPECT_EQ(queue.Schedule(&r, nullptr, CTimeValueWrapper::s_zero, 2), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("Assert failed: inInterval > CTimeValueWrapper::s_zero || inCount == 1"));
    EXPECT_EQ(queue.Schedule(&r, nullptr, CTimeValueWrapper::s_zero, 0), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(queue.Cancel(nullptr), RV_ERROR_INVALID_ARG);
    // The refused calls above left no node behind, so there is nothing to cancel for this handler.
    EXPECT_EQ(queue.Cancel(&r), RV_ERROR_NOT_FOUND);
    EXPECT_EQ(queue.GetNodeCount(), 0u);
}

TEST_F(TimerQueueTest, ZeroIntervalOneShotFiresAtTheNextCheck)
{
    Recorder r(&fired, 1);
    ASSERT_EQ(queue.Schedule(&r, nullptr, CTimeValueWrapper::s_zero, 1), RV_OK);
    // The clock has not moved since Schedule: a zero interval is due at once. The second check
    // finds nothing, as the single shot is used up.
    EXPECT_EQ(queue.CheckExpire(), 1);
    EXPECT_EQ(queue.CheckExpire(), 0);
    EXPECT_EQ(fired, std::vector<int>{1});
}

TEST_F(TimerQueueTest, RescheduleReplacesTheNode)
{
    Recorder r(&fired, 1);
    ASSERT_EQ(queue.Schedule(&r, nullptr, Ms(100), 1), RV_OK);
    // RV_ERROR_FOUND does not mean the call failed: it tells that an existing node was replaced.
    // The expiry moves from 100 ms to 300 ms, so the check at 100 ms fires nothing and the one at
    // 300 ms fires once.
    EXPECT_EQ(queue.Schedule(&r, nullptr, Ms(300), 1), RV_ERROR_FOUND);
    EXPECT_EQ(queue.GetNodeCount(), 1u);
    clock.AdvanceMs(100);
    EXPECT_EQ(queue.CheckExpire(), 0);
    clock.AdvanceMs(200);
    EXPECT_EQ(queue.CheckExpire(), 1);
}

TEST_F(TimerQueueTest, SameExpiryFiresInReverseOrderOfScheduling)
{
    Recorder a(&fired, 1), b(&fired, 2), c(&fired, 3);
    queue.Schedule(&a, nullptr, Ms(50), 1);
    queue.Schedule(&b, nullptr, Ms(50), 1);
    // Scheduled last but due at 20 ms, so it fires first. The two due at 50 ms follow, the later
    // scheduled before the earlier, which gives 3, 2, 1.
    queue.Schedule(&c, nullptr, Ms(20), 1);
    clock.AdvanceMs(50);
    EXPECT_EQ(queue.CheckExpire(), 3);
    EXPECT_EQ(fired, (std::vector<int>{3, 2, 1}));
}

TEST_F(TimerQueueTest, CountedTimerFiresThatManyTimes)
{
    Recorder r(&fired, 1);
    ASSERT_EQ(queue.Schedule(&r, nullptr, Ms(100), 3), RV_OK);
    // Five checks for three shots: the last two show that the node is gone after the third.
    for (int i = 0; i < 5; ++i) {
        clock.AdvanceMs(100);
        queue.CheckExpire();
    }
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_EQ(queue.GetNodeCount(), 0u);
}

TEST_F(TimerQueueTest, OverdueRepeatingTimerFiresOnceAndKeepsItsPhase)
{
    Recorder r(&fired, 1);
    ASSERT_EQ(queue.Schedule(&r, nullptr, Ms(100), 0), RV_OK);
    // The due times 100, 200 and 300 ms have all passed, yet they merge into one firing. The next
    // expiry stays on the 100 ms grid instead of being counted from the late check, which would
    // give 450 ms.
    clock.AdvanceMs(350);
    CTimeValueWrapper wait;
    EXPECT_EQ(queue.CheckExpire(&wait), 1);
    // Next due at 400 ms: 50 ms after this check.
    EXPECT_EQ(wait, Ms(50));
    clock.AdvanceMs(50);
    EXPECT_EQ(queue.CheckExpire(&wait), 1);
    EXPECT_EQ(wait, Ms(100));
}

// Setting the wall clock (by hand or by a time service) moves no timer.
TEST_F(TimerQueueTest, WallClockStepsNeitherDelayNorHastenTimers)
{
    constexpr int64_t kDayUs = 24LL * 3600 * 1000000;
    Recorder early(&fired, 1), late(&fired, 2);
    ASSERT_EQ(queue.Schedule(&early, nullptr, Ms(100), 1), RV_OK);
    // Only the wall clock moves, one day ahead. The timer would be long overdue if its expiry were
    // measured on that clock.
    clock.Clock().SetWallMicros(clock.Clock().WallMicros() + kDayUs);
    EXPECT_EQ(queue.CheckExpire(), 0);
    clock.AdvanceMs(100);
    EXPECT_EQ(queue.CheckExpire(), 1);

    ASSERT_EQ(queue.Schedule(&late, nullptr, Ms(100), 1), RV_OK);
    // Two days back leaves the wall clock a day behind where it started. The timer must still fire
    // after 100 ms of monotonic time.
    clock.Clock().SetWallMicros(clock.Clock().WallMicros() - 2 * kDayUs);
    clock.AdvanceMs(100);
    EXPECT_EQ(queue.CheckExpire(), 1);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}

struct ClockJumpCase {
    const char* name;
    int64_t jumpUs;  // of the monotonic clock, between two checks
};

class TimerQueueClockJump : public ::testing::TestWithParam<ClockJumpCase> {
protected:
    // The monotonic clock starts at 1000 days so that the largest step back, 730 days, still
    // leaves it above zero.
    CScopedManualTime clock{CManualTimeSource::kDefaultWallMicros, 1000LL * 24 * 3600 * 1000000};
    COrderedListTimerQueue queue;
    std::vector<int> fired;
};

// However far the tick jumps (a test's clock handed back to the real one, a
// resumed machine), a check does one step of work per timer: a repeating
// timer fires at most once and keeps its period; nothing waits for the
// clock to come back.
TEST_P(TimerQueueClockJump, RepeatingTimerFiresOnceAndKeepsItsPeriod)
{
    const ClockJumpCase& c = GetParam();
    Recorder tick(&fired, 1), once(&fired, 2);
    ASSERT_EQ(queue.Schedule(&tick, nullptr, Ms(1), 0), RV_OK);
    ASSERT_EQ(queue.Schedule(&once, nullptr, Ms(30), 1), RV_OK);
    // Ten periods of the 1 ms timer pass, and one check merges them into one firing. Afterwards
    // that timer has 1 ms left and the one-shot has 20 ms, the state each jump starts from.
    clock.AdvanceMs(10);
    EXPECT_EQ(queue.CheckExpire(), 1);

    CManualTimeSource& source = clock.Clock();
    source.SetMonotonicMicros(source.MonotonicMicros() + c.jumpUs);
    CTimeValueWrapper wait;
    int afterJump = queue.CheckExpire(&wait);
    if (c.jumpUs > 0) {
        // Even the smallest forward jump, one second, is well past the 20 ms the one-shot had
        // left.
        EXPECT_EQ(afterJump, 2);  // each timer once, the one-shot included
        EXPECT_EQ(wait, Ms(1));
    } else {
        // Gone back: each timer keeps what it had left to wait.
        EXPECT_EQ(afterJump, 0);
        EXPECT_EQ(wait, Ms(1));
        // Uses up the 20 ms the one-shot had left. The repeating timer is overdue as well, so the
        // check fires both.
        clock.AdvanceMs(20);
        EXPECT_EQ(queue.CheckExpire(&wait), 2);
        EXPECT_EQ(wait, Ms(1));
    }
    // Both branches arrive here with the one-shot spent. What remains is the repeating timer,
    // which fires once after 1 ms and once more after a further 100 ms, however many periods those
    // cover.
    fired.clear();
    clock.AdvanceMs(1);
    EXPECT_EQ(queue.CheckExpire(), 1);
    clock.AdvanceMs(100);
    EXPECT_EQ(queue.CheckExpire(), 1);
    EXPECT_EQ(fired, (std::vector<int>{1, 1}));
}

INSTANTIATE_TEST_SUITE_P(Table, TimerQueueClockJump,
                         ::testing::Values(ClockJumpCase{"ForwardTenYears", 10LL * 365 * 24 * 3600 * 1000000},
                                           ClockJumpCase{"ForwardOneSecond", 1000000},
                                           ClockJumpCase{"BackOneHour", -3600LL * 1000000},
                                           ClockJumpCase{"BackTwoYears", -2LL * 365 * 24 * 3600 * 1000000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The test's clock handed over to another source that is far ahead and then
// far behind: timers of the queue go on at their pace on each.
TEST(TimerQueueSourceSwap, TimersGoOnAfterTheSourceIsSwappedBothWays)
{
    // Kept for the process: a core thread may still be reading one of them
    // when the test hands the clock back.
    static CManualTimeSource ahead;
    static CManualTimeSource behind;
    ahead.SetMonotonicMicros(50LL * 365 * 24 * 3600 * 1000000);
    behind.SetMonotonicMicros(5);
    struct Restore {
        ITimeSource* previous;
        // Puts the previous source back even when an ASSERT leaves the test early. It is declared
        // before the queue, so it runs after the queue is destroyed.
        ~Restore() { SetTimeSource(previous); }
    } restore{SetTimeSource(&ahead)};
    COrderedListTimerQueue queue;
    std::vector<int> fired;
    Recorder tick(&fired, 1);
    ASSERT_EQ(queue.Schedule(&tick, nullptr, Ms(10), 0), RV_OK);

    // The clock drops from 50 years to 5 us. The timer keeps its full 10 ms wait, so it fires only
    // after this source has advanced by that much.
    SetTimeSource(&behind);
    EXPECT_EQ(queue.CheckExpire(), 0);
    behind.AdvanceMs(10);
    EXPECT_EQ(queue.CheckExpire(), 1);

    // Going back is a huge forward jump, so the timer is overdue and fires once. The next shot
    // then takes another 10 ms on this source, for three firings in all.
    SetTimeSource(&ahead);
    EXPECT_EQ(queue.CheckExpire(), 1);
    ahead.AdvanceMs(10);
    EXPECT_EQ(queue.CheckExpire(), 1);
    EXPECT_EQ(fired.size(), 3u);
}

TEST_F(TimerQueueTest, WaitLimitIsUnlimitedWhenEmpty)
{
    // Starts at zero so that the maximum seen afterwards must have been written by the check.
    CTimeValueWrapper wait = CTimeValueWrapper::s_zero;
    EXPECT_EQ(queue.CheckExpire(&wait), 0);
    EXPECT_EQ(wait, CTimeValueWrapper::s_maxTime);
}

TEST_F(TimerQueueTest, HandlerThatCancelsItselfStopsFurtherShots)
{
    Recorder r(&fired, 1);
    // Removes the timer's own node while the queue is in the middle of firing it. Without the
    // cancel this repeating timer would fire in each of the three rounds.
    r.onFire = [&] { queue.Cancel(&r); };
    queue.Schedule(&r, nullptr, Ms(10), 0);
    for (int i = 0; i < 3; ++i) {
        clock.AdvanceMs(10);
        queue.CheckExpire();
    }
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(TimerQueueTest, EveryFiringOfOneCheckSeesTheSameNow)
{
    Recorder a(&fired, 1), b(&fired, 2);
    // Moves the clock from 10 ms to 15 ms, past the 12 ms expiry of the second timer. The running
    // check still compares with the 10 ms it started from.
    a.onFire = [&] { clock.AdvanceMs(5); };
    queue.Schedule(&a, nullptr, Ms(10), 1);
    queue.Schedule(&b, nullptr, Ms(12), 1);
    clock.AdvanceMs(10);
    EXPECT_EQ(queue.CheckExpire(), 1);  // b is due only for the next check
    EXPECT_EQ(queue.CheckExpire(), 1);
}

TEST_F(TimerQueueTest, SlowCheckWithManyFiringsIsLogged)
{
    LogLines log;
    // Held by pointer because the vector reallocates as it grows, while the queue keeps the
    // address of each scheduled handler.
    std::vector<std::unique_ptr<Recorder>> slow;
    for (int i = 0; i < 11; ++i) {
        slow.push_back(std::make_unique<Recorder>(&fired, i));
        // Each firing takes 100 ms of manual time, so eleven in one check add up to the 1100 ms in
        // the log line.
        slow.back()->onFire = [this] { clock.AdvanceMs(100); };
        queue.Schedule(slow.back().get(), nullptr, Ms(10), 1);
    }
    clock.AdvanceMs(10);
    EXPECT_EQ(queue.CheckExpire(), 11);
    EXPECT_EQ(log.Count("WARN: CTimerQueueBase::CheckExpire,SPEND too many time,llTime=1100,dealCount=11 this=0x"), 1);

    // Ten slow firings are not counted, however long they take.
    for (int i = 0; i < 10; ++i)
        queue.Schedule(slow[i].get(), nullptr, Ms(10), 1);
    clock.AdvanceMs(10);
    EXPECT_EQ(queue.CheckExpire(), 10);
    EXPECT_EQ(log.Count("SPEND too many time"), 1);
}

// Timers of the core's main thread, driven by the heartbeat on this thread.
class MainThreadTimers : public ::testing::Test {
protected:
    CScopedManualTime clock;
    CountingSink sink;
};

TEST_F(MainThreadTimers, OneShotFiresOnTheFirstHeartbeatAfterItIsDue)
{
    CTimerWrapper timer;
    ASSERT_EQ(timer.Schedule(&sink, Ms(100), 1), RV_OK);
    // Schedule binds the timer to the calling thread, which here is the core's main thread.
    EXPECT_EQ(timer.GetOwnerThread(), hvtest::Manager()->GetMainThread());
    OPHeartBeat();
    // At 99 ms the heartbeat must do nothing. One more millisecond reaches the expiry exactly, and
    // that already counts as due.
    clock.AdvanceMs(99);
    OPHeartBeat();
    EXPECT_EQ(sink.fired.load(), 0);
    clock.AdvanceMs(1);
    OPHeartBeat();
    EXPECT_EQ(sink.fired.load(), 1);
    EXPECT_EQ(sink.last, &timer);
    EXPECT_FALSE(timer.IsScheduled());
    clock.AdvanceMs(1000);
    OPHeartBeat();
    EXPECT_EQ(sink.fired.load(), 1);
}

TEST_F(MainThreadTimers, CountedAndRepeatingTimers)
{
    CTimerWrapper three, forever;
    CountingSink foreverSink;
    ASSERT_EQ(three.Schedule(&sink, Ms(100), 3), RV_OK);
    ASSERT_EQ(forever.Schedule(&foreverSink, Ms(100), 0), RV_OK);
    // Ten rounds of exactly one interval: the counted timer stops by itself after three, the other
    // fires in all ten until it is cancelled.
    for (int i = 0; i < 10; ++i) {
        clock.AdvanceMs(100);
        OPHeartBeat();
    }
    EXPECT_EQ(sink.fired.load(), 3);
    EXPECT_FALSE(three.IsScheduled());
    EXPECT_EQ(foreverSink.fired.load(), 10);
    EXPECT_TRUE(forever.IsScheduled());
    EXPECT_EQ(forever.Cancel(), RV_OK);
    clock.AdvanceMs(100);
    OPHeartBeat();
    EXPECT_EQ(foreverSink.fired.load(), 10);
}

TEST_F(MainThreadTimers, RescheduleRestartsTheTimer)
{
    CTimerWrapper timer;
    ASSERT_EQ(timer.Schedule(&sink, Ms(100), 1), RV_OK);
    clock.AdvanceMs(80);
    // Rescheduled at 80 ms, so the expiry moves from 100 to 180 ms. The heartbeat at 160 ms fires
    // nothing and the one at 180 ms fires once.
    EXPECT_EQ(timer.Schedule(&sink, Ms(100), 1), RV_OK);
    clock.AdvanceMs(80);
    OPHeartBeat();
    EXPECT_EQ(sink.fired.load(), 0);
    clock.AdvanceMs(20);
    OPHeartBeat();
    EXPECT_EQ(sink.fired.load(), 1);
}

TEST_F(MainThreadTimers, SinkThatCancelsItsTimerStopsIt)
{
    CTimerWrapper timer;
    // The wrapper has to cope with being cancelled from inside its own callback, before its expiry
    // handling has returned.
    sink.onTimer = [](CTimerWrapper* t) { t->Cancel(); };
    ASSERT_EQ(timer.Schedule(&sink, Ms(10), 0), RV_OK);
    for (int i = 0; i < 3; ++i) {
        clock.AdvanceMs(10);
        OPHeartBeat();
    }
    EXPECT_EQ(sink.fired.load(), 1);
    EXPECT_FALSE(timer.IsScheduled());
}

TEST_F(MainThreadTimers, DestroyedTimerLeavesNoNodeBehind)
{
    auto* queue = static_cast<CTaskWrapper*>(hvtest::Manager()->GetMainThread())->GetOrderedTimerQueue();
    // The main thread's queue is shared with whatever else runs in the process, so the test
    // compares with this count and not with zero.
    size_t nodesBefore = queue->GetNodeCount();
    auto timer = std::make_unique<CTimerWrapper>();
    ASSERT_EQ(timer->Schedule(&sink, Ms(50), 0), RV_OK);
    EXPECT_EQ(queue->GetNodeCount(), nodesBefore + 1);
    // Taken while the timer is alive. After the reset the test uses it only as an address to look
    // up in the queue.
    const ITimerHandler* handler = timer.get();
    timer.reset();
    EXPECT_FALSE(queue->IsScheduled(handler));
    clock.AdvanceMs(100);
    OPHeartBeat();  // the sanitizer build catches a call into the freed timer
    EXPECT_EQ(sink.fired.load(), 0);
}

TEST_F(MainThreadTimers, ScheduleFailures)
{
    LogLines log;
    CTimerWrapper timer;
    EXPECT_EQ(timer.Schedule(nullptr, Ms(10), 1), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("Assert failed: inSink"));

    // Not a core thread: no timer queue to bind to.
    std::thread foreign([&] { EXPECT_EQ(timer.Schedule(&sink, Ms(10), 1), RV_ERROR_NOT_AVAILABLE); });
    foreign.join();
    EXPECT_TRUE(log.Contains("WARN: CTimerWrapper::Schedule, timerQueue is null! this=0x"));
    // A refused Schedule leaves the timer unbound, which is why it can still be bound to this
    // thread further down.
    EXPECT_EQ(timer.GetOwnerThread(), nullptr);

    // A task thread without timers has no queue either.
    TaskThread plain(false);
    EXPECT_EQ(plain.Run([&] { return timer.Schedule(&sink, Ms(10), 1); }), RV_ERROR_NOT_AVAILABLE);

    // Bound here; another thread may not reschedule it, and changes nothing.
    ASSERT_EQ(timer.Schedule(&sink, Ms(10), 1), RV_OK);
    TaskThread other(true);
    EXPECT_EQ(other.Run([&] { return timer.Schedule(&sink, Ms(500), 0); }), RV_ERROR_FAILURE);
    EXPECT_TRUE(log.Contains("ERROR: CTimerWrapper::Schedule, thread not match! open threadid=0x"));
    EXPECT_TRUE(timer.IsScheduled());
    // The original 10 ms still holds. Had the other thread's 500 ms taken over, nothing would fire
    // here.
    clock.AdvanceMs(10);
    OPHeartBeat();
    EXPECT_EQ(sink.fired.load(), 1);
}

TEST_F(MainThreadTimers, RefusedQueueScheduleAndStrayExpiryAreLogged)
{
    LogLines log;
    CTimerWrapper timer;
    // The queue refuses a repeating timer without an interval.
    EXPECT_EQ(timer.Schedule(&sink, CTimeValueWrapper::s_zero, 2), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("ERROR: CTimerWrapper::Schedule, can't schedule, rv=" +
        std::to_string(RV_ERROR_INVALID_ARG) + " this=0x"));
    EXPECT_FALSE(timer.IsScheduled());

    // An expiry reaching a timer that is not scheduled does nothing.
    timer.OnTimeout(CTimeValueWrapper::GetTimeOfDay(), &sink);
    EXPECT_TRUE(log.Contains("Assert failed: m_scheduled"));
    EXPECT_EQ(sink.fired.load(), 0);

    // The timer stays usable.
    ASSERT_EQ(timer.Schedule(&sink, Ms(0), 1), RV_OK);
    OPHeartBeat();
    EXPECT_EQ(sink.fired.load(), 1);
}

TEST_F(MainThreadTimers, ResetThreadLetsAnotherThreadTakeTheTimer)
{
    CTimerWrapper timer;
    ASSERT_EQ(timer.Schedule(&sink, Ms(10), 0), RV_OK);
    // Cancels the timer and drops its binding. While the binding stands, Schedule from another
    // thread is refused.
    EXPECT_EQ(timer.ResetThread(), RV_OK);
    EXPECT_FALSE(timer.IsScheduled());
    EXPECT_EQ(timer.GetOwnerThread(), nullptr);

    TaskThread task(true);
    EXPECT_EQ(task.Run([&] { return timer.Schedule(&sink, Ms(10), 1); }), RV_OK);
    EXPECT_EQ(timer.GetOwnerThread(), task.Get());
    clock.AdvanceMs(10);
    task.Kick();
    EXPECT_EQ(sink.fired.load(), 1);
    // The main thread's queue must hold no leftover node from the first binding, so this heartbeat
    // adds no shot.
    OPHeartBeat();
    EXPECT_EQ(sink.fired.load(), 1);
}

// A core thread with timers but no message queue: cancellations from other
// threads cannot reach it.
class TimerOnlyThread : public CThreadWrapper {
public:
    std::function<void()> body;
    hvtest::Gate release;
    std::atomic<bool> bodyDone{false};

    // The queue has to exist before the body runs, because the body schedules a timer on this
    // thread.
    void OnThreadInit() override { m_queue = new COrderedListTimerQueue(); }
    void OnThreadRun() override
    {
        // Wait for the body handed over after Create returned.
        while (!m_start.load())
            std::this_thread::yield();
        body();
        bodyDone = true;
        // Keeps the thread alive after the body, so the test can work on a timer whose owner is
        // still running.
        release.Wait();
    }
    void OnThreadExit() override {}
    ITimerQueue* GetTimerQueue() override { return m_queue; }
    // The queue goes with the thread object and not at thread exit. Timers bound to it have to be
    // gone before then.
    ~TimerOnlyThread() override { delete m_queue; }

    // Call it only after body is assigned. The atomic store publishes that assignment to the
    // spinning thread, which reads body once it sees the flag.
    void Start() { m_start = true; }

private:
    COrderedListTimerQueue* m_queue = nullptr;
    std::atomic<bool> m_start{false};
};

TEST(TimerWithoutOwnerQueue, CrossThreadCancelReportsNoQueue)
{
    LogLines log;
    CountingSink sink;
    auto* thread = new TimerOnlyThread();
    ASSERT_EQ(thread->Create(CThreadManager::TT_TASK, THREAD_FLAG_JOINABLE, -1), RV_OK);
    auto timer = std::make_unique<CTimerWrapper>();
    int scheduled = -1;
    thread->body = [&] { scheduled = timer->Schedule(&sink, Ms(100), 0); };
    thread->Start();
    ASSERT_TRUE(hvtest::WaitUntil([&] { return thread->bodyDone.load(); }));
    ASSERT_EQ(scheduled, RV_OK);

    // A cancel from another thread has to be handed to the owner through its message queue. This
    // owner has none, so the call fails and the timer stays scheduled and bound.
    EXPECT_EQ(timer->Cancel(), RV_ERROR_NO_QUEUE);
    EXPECT_TRUE(log.Contains("ERROR: CTimerWrapper::Cancel, no msg queue this=0x"));
    EXPECT_EQ(timer->ResetThread(), RV_ERROR_NO_QUEUE);
    EXPECT_EQ(timer->GetOwnerThread(), thread);  // the binding stays
    EXPECT_TRUE(timer->IsScheduled());

    timer.reset();  // while its owner still exists
    // The thread waits on this gate, so a Join before opening it would hang.
    thread->release.Open();
    EXPECT_EQ(thread->Join(), RV_OK);
    thread->Destory(0);
}

// Timers of task threads, on the manual clock.
class TaskThreadTimers : public ::testing::Test {
protected:
    CScopedManualTime clock;  // outlives the thread, which reads it
    CountingSink sink;
    // Declared last, so it is destroyed first, while the sink and the clock that its timers use
    // still exist.
    TaskThread task{true};
};

TEST_F(TaskThreadTimers, TimerFiresOnItsThreadOnceTheClockPassesIt)
{
    CTimerWrapper timer;
    std::atomic<bool> onTask{false};
    CThreadId owner = task.Get()->GetId();
    sink.onTimer = [&](CTimerWrapper*) {
        onTask = CThreadWrapper::IsThreadEqual(owner, CThreadWrapper::GetCurrentThreadId());
    };
    ASSERT_EQ(task.Run([&] { return timer.Schedule(&sink, Ms(50), 1); }), RV_OK);
    // A pass without any clock movement, to show that the later shot comes from the advance and
    // not from the kick.
    task.Kick();
    EXPECT_EQ(sink.fired.load(), 0);
    clock.AdvanceMs(50);
    task.Kick();
    EXPECT_EQ(sink.fired.load(), 1);
    EXPECT_TRUE(onTask.load());
    // Runs on the owner thread, before the timer goes out of scope on the main thread.
    task.Run([&] {
        timer.Cancel();
        return 0;
    });
}

TEST_F(TaskThreadTimers, CancelFromAnotherThreadRemovesTheNodeOnTheOwner)
{
    LogLines log;
    CTimerWrapper timer;
    ASSERT_EQ(task.Run([&] { return timer.Schedule(&sink, Ms(100), 0); }), RV_OK);
    auto* queue = static_cast<CTaskWrapper*>(task.Get())->GetOrderedTimerQueue();

    // Returns RV_OK although it logs the thread mismatch as an error. By the time it returns, the
    // timer is unscheduled and unbound.
    EXPECT_EQ(timer.Cancel(), RV_OK);
    EXPECT_TRUE(log.Contains("ERROR: CTimerWrapper::Cancel, thread not match! open threadid=0x"));
    EXPECT_FALSE(timer.IsScheduled());
    EXPECT_EQ(timer.GetOwnerThread(), nullptr);
    // The queue belongs to the task thread, so it is asked there and not from the test thread.
    EXPECT_EQ(task.Run([&] { return queue->IsScheduled(&timer) ? 1 : 0; }), 0);

    clock.AdvanceMs(500);
    task.Kick();
    EXPECT_EQ(sink.fired.load(), 0);
}

TEST_F(TaskThreadTimers, CancelWhileTheOwnerIsStoppingIsRefused)
{
    CTimerWrapper timer;
    ASSERT_EQ(task.Run([&] { return timer.Schedule(&sink, Ms(100), 0); }), RV_OK);
    ASSERT_EQ(task.Get()->Stop(), RV_OK);
    EXPECT_EQ(timer.Cancel(), RV_ERROR_INVALID_STATE);
    EXPECT_TRUE(timer.IsScheduled());
    // Unlike Cancel, ResetThread goes through while the owner is stopping, so the timer can still
    // be released from its thread.
    EXPECT_EQ(timer.ResetThread(), RV_OK);
}

TEST_F(TaskThreadTimers, RescheduleWhileTheOwnerIsStoppingFailsWithTheCancelResult)
{
    LogLines log;
    CTimerWrapper timer;
    int rv = 0;
    ASSERT_EQ(task.Run([&] {
        timer.Schedule(&sink, Ms(10), 0);
        task.Get()->Stop();  // from its own thread: stopping from here on
        // Rescheduling cancels first. That cancel is refused on a stopping thread, its code is
        // returned, and the queue is never asked, hence no "can't schedule" line below.
        rv = timer.Schedule(&sink, Ms(20), 0);
        return 0;
    }), RV_OK);
    EXPECT_EQ(rv, RV_ERROR_INVALID_STATE);
    EXPECT_TRUE(log.Contains("WARN: CTimerWrapper::Schedule, Cancel() failed! rv=" +
        std::to_string(RV_ERROR_INVALID_STATE) + " this=0x"));
    EXPECT_FALSE(log.Contains("can't schedule"));
    EXPECT_TRUE(timer.IsScheduled());  // left as it was
}

TEST_F(TaskThreadTimers, CancelRefusedByAnEndedLoopLeavesTheTimerFreeToScheduleElsewhere)
{
    LogLines log;
    CTimerWrapper timer;
    ASSERT_EQ(task.Run([&] { return timer.Schedule(&sink, Ms(100), 0); }), RV_OK);
    // The loop ends without a stop request: its queue refuses from then on.
    auto* thread = static_cast<CMsgQueueTask*>(task.Get());
    // Posting the stop message directly ends the loop without marking the thread as stopped.
    // Cancel therefore gets past the stopping check and is turned away by the queue itself.
    ASSERT_EQ(thread->GetMsgQueue()->Post(new CStopMsgT<CMsgQueueTask>(thread)), RV_OK);
    // The loop must have ended before Cancel is called, otherwise the queue could still accept the
    // request and the refusal would not be tested.
    ASSERT_TRUE(log.WaitFor("CTaskWrapper::OnThreadRun, End."));
    ASSERT_FALSE(thread->IsStopped());

    // The queue's refusal is not passed on: the timer is unscheduled and unbound all the same, in
    // contrast to the cancel during a stop, which leaves it scheduled.
    EXPECT_EQ(timer.Cancel(), RV_OK);
    EXPECT_TRUE(log.Contains("WARN: CMsgQueueBase::Send, stopped."));
    EXPECT_FALSE(timer.IsScheduled());
    EXPECT_EQ(timer.GetOwnerThread(), nullptr);

    // Bound afresh to this thread, where it fires.
    EXPECT_EQ(timer.Schedule(&sink, Ms(10), 1), RV_OK);
    EXPECT_FALSE(log.Contains("Assert failed: !m_scheduled"));
    EXPECT_EQ(timer.GetOwnerThread(), hvtest::Manager()->GetMainThread());
    clock.AdvanceMs(10);
    OPHeartBeat();
    EXPECT_EQ(sink.fired.load(), 1);
}

TEST_F(TaskThreadTimers, TimerDestroyedOnItsStoppingThreadLeavesNoNode)
{
    auto* queue = static_cast<CTaskWrapper*>(task.Get())->GetOrderedTimerQueue();
    // Starts at -1 so that the final check for zero cannot pass unless the lambda has stored a
    // count.
    int nodesLeft = -1;
    int cancelRv = 0;
    ASSERT_EQ(task.Run([&] {
        auto timer = std::make_unique<CTimerWrapper>();
        timer->Schedule(&sink, Ms(10), 0);
        task.Get()->Stop();  // from its own thread: stopping from here on
        cancelRv = timer->Cancel();
        // The cancel above was refused, so the node is still queued at this point. The destructor
        // has to remove it, or the queue would keep a pointer to freed memory.
        timer.reset();
        nodesLeft = static_cast<int>(queue->GetNodeCount());
        return 0;
    }), RV_OK);
    EXPECT_EQ(cancelRv, RV_ERROR_INVALID_STATE);
    EXPECT_EQ(nodesLeft, 0);
}

TEST_F(TaskThreadTimers, TimerDestroyedFromAnotherThreadLeavesNoNode)
{
    auto* queue = static_cast<CTaskWrapper*>(task.Get())->GetOrderedTimerQueue();
    auto timer = std::make_unique<CTimerWrapper>();
    ASSERT_EQ(task.Run([&] { return timer->Schedule(&sink, Ms(10), 0); }), RV_OK);
    const ITimerHandler* handler = timer.get();
    // Destroyed on the main thread while the owner keeps running. The node must be off the owner's
    // queue before the next request there looks for it.
    timer.reset();
    EXPECT_EQ(task.Run([&] { return queue->IsScheduled(handler) ? 1 : 0; }), 0);
    clock.AdvanceMs(100);
    task.Kick();
    EXPECT_EQ(sink.fired.load(), 0);
}

TEST_F(TaskThreadTimers, TimersAreServedBeforeTheMessagesOfTheSamePass)
{
    CTimerWrapper timer;
    std::vector<std::string> order;  // touched on the task thread only
    sink.onTimer = [&](CTimerWrapper*) { order.push_back("timer"); };
    hvtest::Gate gate;
    std::atomic<bool> held{false};
    ASSERT_EQ(task.Run([&] { return timer.Schedule(&sink, Ms(10), 1); }), RV_OK);
    // Hold the loop inside a batch, then make the timer due and queue a
    // message: both are ready when the next pass starts.
    task.Queue()->Post(new hvtest::FuncMsg([&] {
        held = true;
        gate.Wait();
        return 0;
    }));
    // The second message may be posted only once the loop is inside the first. Earlier, both could
    // land in one batch, and the message would run before the timer was looked at.
    ASSERT_TRUE(hvtest::WaitUntil([&] { return held.load(); }));
    task.Queue()->Post(new hvtest::FuncMsg([&] {
        order.push_back("message");
        return 0;
    }));
    // Advanced while the loop is still held, so the timer is already due when the gate opens and
    // the next pass begins.
    clock.AdvanceMs(10);
    gate.Open();
    task.Kick();
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "message"}));
}

} // namespace
