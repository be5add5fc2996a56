/*
 * Checks what one heartbeat pass does on a thread the host drives by hand: the test thread calls
 * OPHeartBeat, then looks at counters, an order list or the log. A pass fires due timers first,
 * then the messages queued before it began. Several tests share the core's main thread and its
 * queue, so a message left pending by one would run in another's pass. Where time matters, a
 * manual clock replaces the real one and moves on AdvanceMs.
 */
#include <gtest/gtest.h>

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

using hvtest::FuncMsg;
using hvtest::LogLines;
using hvtest::MsgCounters;

namespace {

struct HeartBeatTimerSink : CTimerWrapperSink {
    void OnTimer(CTimerWrapper*) override { ++fired; }
    int fired = 0;
};

// Writes into a list it does not own, which must outlive the sink. The message in the same test
// appends there too, so positions in the list give the firing order.
struct OrderSink : CTimerWrapperSink {
    explicit OrderSink(std::vector<std::string>* inOrder) : order(inOrder) {}
    void OnTimer(CTimerWrapper*) override { order->push_back("timer"); }
    std::vector<std::string>* order;
};

TEST(HeartBeat, TheTestThreadIsTheCoresMainThread)
{
    CThreadManager* manager = hvtest::Manager();
    CThreadWrapper* mainThread = manager->GetMainThread();
    ASSERT_NE(mainThread, nullptr);
    EXPECT_EQ(manager->GetCurrentThread(), mainThread);
    EXPECT_EQ(mainThread->GetType(), CThreadManager::TT_MAIN);
    EXPECT_NE(mainThread->GetMsgQueue(), nullptr);
    EXPECT_NE(mainThread->GetTimerQueue(), nullptr);
    EXPECT_EQ(mainThread->Join(), RV_ERROR_FAILURE);  // the host's thread is never joined
}

TEST(HeartBeat, MessagePostedFromAnotherThreadRunsDuringTheNextPass)
{
    IMsgQueue* queue = hvtest::Manager()->GetMainThread()->GetMsgQueue();
    MsgCounters counters;
    CThreadId mainId = CThreadWrapper::GetCurrentThreadId();
    std::atomic<bool> ranOnMain{false};
    std::thread poster([&] {
        queue->Post(new FuncMsg(
            [&] {
                ranOnMain = CThreadWrapper::IsThreadEqual(mainId, CThreadWrapper::GetCurrentThreadId());
                return 0;
            },
            &counters));
    });
    // Once the poster has ended, its post is complete, so a count of 0 here shows that Post queues
    // the message and does not run it.
    poster.join();
    EXPECT_EQ(counters.fired.load(), 0);
    OPHeartBeat();
    EXPECT_EQ(counters.fired.load(), 1);
    EXPECT_EQ(counters.deleted.load(), 1);
    EXPECT_TRUE(ranOnMain.load());
}

TEST(HeartBeat, SendFromAnotherThreadIsAnsweredByAPass)
{
    IMsgQueue* queue = hvtest::Manager()->GetMainThread()->GetMsgQueue();
    std::atomic<int> result{0};
    std::thread sender([&] { result = queue->Send(new FuncMsg([] { return 77; })); });
    // The sender blocks until a pass answers it. A pass made before the envelope was queued would
    // find nothing, and the join below would hang.
    ASSERT_TRUE(hvtest::WaitUntil([&] { return queue->GetPendingNum() == 1; }));
    OPHeartBeat();
    sender.join();
    EXPECT_EQ(result.load(), 77);
    OPHeartBeat();  // the envelope's second trip
    EXPECT_EQ(queue->GetPendingNum(), 0);
}

TEST(HeartBeat, PassFiresDueTimersBeforeMessages)
{
    CScopedManualTime clock;
    std::vector<std::string> order;
    OrderSink sink(&order);
    CTimerWrapper timer;
    ASSERT_EQ(timer.Schedule(&sink, CTimeValueWrapper::FromMsec(20), 1), RV_OK);
    // Posted while the timer is not yet due, so "timer" coming first cannot be explained by the
    // order in which things became ready.
    hvtest::Manager()->GetMainThread()->GetMsgQueue()->Post(new FuncMsg([&] {
        order.push_back("message");
        return 0;
    }));
    clock.AdvanceMs(20);
    OPHeartBeat();
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "message"}));
}

TEST(HeartBeat, MessagesPostedDuringAPassWaitForTheNextOne)
{
    IMsgQueue* queue = hvtest::Manager()->GetMainThread()->GetMsgQueue();
    MsgCounters inner;
    queue->Post(new FuncMsg([&] {
        queue->Post(new FuncMsg(nullptr, &inner));
        return 0;
    }));
    OPHeartBeat();
    EXPECT_EQ(inner.fired.load(), 0);
    EXPECT_EQ(queue->GetPendingNum(), 1);
    OPHeartBeat();
    EXPECT_EQ(inner.fired.load(), 1);
}

// A pass with nothing due never waits: on a clock that does not move and
// with nothing posted, the passes come back (a pass that waited for a timer
// or a message would hold the test until CTest's time-out) and fire nothing.
TEST(HeartBeat, PassWithNothingDueReturnsAtOnce)
{
    CScopedManualTime clock;
    CTimerWrapper timer;
    HeartBeatTimerSink sink;
    ASSERT_EQ(timer.Schedule(&sink, CTimeValueWrapper::FromMsec(1), 1), RV_OK);
    for (int i = 0; i < 100; ++i)
        OPHeartBeat();
    EXPECT_EQ(sink.fired, 0);
    EXPECT_TRUE(timer.IsScheduled());
    clock.AdvanceMs(1);
    OPHeartBeat();
    EXPECT_EQ(sink.fired, 1);
}

TEST(HeartBeat, LateAndSlowPassesAreLogged)
{
    CScopedManualTime clock;
    LogLines log;
    // Gives the next pass a starting point: the interval is measured from pass to pass, so the 150
    // ms step below is logged as 150.
    OPHeartBeat();
    clock.AdvanceMs(150);
    OPHeartBeat();
    EXPECT_EQ(log.Count("WARN: CAUTION1: heart interval 150"), 1);

    // Here the time passes inside the pass, not between two passes: the message moves the clock by
    // 600 ms, which the pass then reports as its own duration.
    hvtest::Manager()->GetMainThread()->GetMsgQueue()->Post(new FuncMsg([&] {
        clock.AdvanceMs(600);
        return 0;
    }));
    OPHeartBeat();
    EXPECT_EQ(log.Count("WARN: OPHeartBeat spend too many time:600"), 1);
}

struct FiredHandler : ITimerHandler {
    void OnTimeout(const CTimeValueWrapper&, void*) override { ++fired; }
    int fired = 0;
};

TEST(HeartBeat, StoppedHostThreadServesNoTimersAndNoMessages)
{
    CScopedManualTime clock;
    // A host-driven thread of its own, so the core's main thread stays untouched.
    auto* host = new CTaskWrapper();
    ASSERT_EQ(host->Create(CThreadManager::TT_MAIN, THREAD_FLAG_JOINABLE, -1), RV_OK);
    // Called directly, because the test thread plays the host's own thread here; the immediate
    // effect of Stop below depends on that.
    host->OnThreadInit();
    FiredHandler handler;
    ASSERT_EQ(host->GetTimerQueue()->Schedule(&handler, nullptr, CTimeValueWrapper::FromMsec(10), 0), RV_OK);
    clock.AdvanceMs(10);
    host->HeartBeat();
    EXPECT_EQ(handler.fired, 1);

    MsgCounters counters;
    // Accepted because the thread still runs, then overtaken by the stop: it has to end up deleted
    // once and never fired.
    host->GetMsgQueue()->Post(new FuncMsg(nullptr, &counters));
    ASSERT_EQ(host->Stop(), RV_OK);  // from its own thread: takes effect at once
    clock.AdvanceMs(10);
    host->HeartBeat();
    EXPECT_EQ(handler.fired, 1);
    EXPECT_EQ(counters.fired.load(), 0);
    EXPECT_EQ(counters.deleted.load(), 1);
    EXPECT_EQ(host->GetMsgQueue()->Post(new FuncMsg(nullptr, &counters)), RV_ERROR_NOT_READY);
    host->Destory(0);
}

} // namespace
