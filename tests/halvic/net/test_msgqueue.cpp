/*
 * Tests the message queue through its two ways in, Post, which returns at once, and Send, which
 * waits for the owner's result. Some tests use a TaskThread with a running owner loop; others use
 * a bare CCondVariableMsgQueue and play the owner themselves by popping a batch and passing it to
 * ProcessMsgs. The shared rule is ownership: a message handed to the queue is deleted once,
 * whether it ran, was refused or was left pending, and MsgCounters records both firing and
 * deletion. Gates and polling on the pending count fix the order of events between threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "msgqueue.h"
#include "resultcode.h"
#include "runtime_test_support.h"
#include "taskwrapper.h"
#include "timesource.h"

using hvtest::FuncMsg;
using hvtest::Gate;
using hvtest::LogLines;
using hvtest::MsgCounters;
using hvtest::TaskThread;

namespace {

// Order is promised per poster, not between posters, so each poster has its own list and the lists
// are checked separately. In total 4 * 500 = 2000 messages must fire and be deleted.
TEST(MsgQueue, PostsFromSeveralThreadsRunInOrderOnTheOwner)
{
    TaskThread task(false);
    constexpr int kPosters = 4;
    constexpr int kPerPoster = 500;
    MsgCounters counters;
    // Sized before the threads start, so the outer vector never reallocates while the owner
    // appends to the inner ones.
    std::vector<std::vector<int>> seen(kPosters);
    std::atomic<bool> wrongThread{false};
    CThreadId owner = task.Get()->GetId();

    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kPerPoster; ++i) {
                int rv = task.Queue()->Post(new FuncMsg(
                    [&, p, i] {
                        if (!CThreadWrapper::IsThreadEqual(owner, CThreadWrapper::GetCurrentThreadId()))
                            wrongThread = true;
                        seen[p].push_back(i);  // only the owner thread touches this
                        return 0;
                    },
                    &counters));
                // Inside a lambda a failed ASSERT leaves just that lambda: this poster stops,
                // while the others and the test body go on.
                ASSERT_EQ(rv, RV_OK);
            }
        });
    }
    for (auto& t : posters)
        t.join();
    // The counters are read straight after this, so the test relies on Kick returning only when
    // the owner has worked through everything posted earlier.
    task.Kick();

    EXPECT_EQ(counters.fired.load(), kPosters * kPerPoster);
    EXPECT_EQ(counters.deleted.load(), kPosters * kPerPoster);
    EXPECT_FALSE(wrongThread.load());
    for (int p = 0; p < kPosters; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<size_t>(kPerPoster));
        for (int i = 0; i < kPerPoster; ++i)
            ASSERT_EQ(seen[p][i], i);
    }
}

TEST(MsgQueue, SendFromAnotherThreadWaitsForTheOwnersResult)
{
    TaskThread task(false);
    CThreadId owner = task.Get()->GetId();
    MsgCounters counters;
    std::atomic<bool> onOwner{false};
    int rv = task.Queue()->Send(new FuncMsg(
        [&] {
            onOwner = CThreadWrapper::IsThreadEqual(owner, CThreadWrapper::GetCurrentThreadId());
            return 4242;
        },
        &counters));
    EXPECT_EQ(rv, 4242);
    EXPECT_TRUE(onOwner.load());
    EXPECT_EQ(counters.fired.load(), 1);
    // Deleted before the sender woke.
    EXPECT_EQ(counters.deleted.load(), 1);
}

TEST(MsgQueue, SendFromTheOwnerRunsAtOnceWithoutTheQueue)
{
    TaskThread task(false);
    MsgCounters counters;
    // Both start at -1, a value that neither check accepts, so a callback that did not run cannot
    // pass for a success.
    int inner = -1;
    int pendingAfter = -1;
    // Run moves the callback onto the owner thread. A Send from there that went through the queue
    // would wait for the very thread that is waiting, so it has to fire the message directly.
    int rv = task.Run([&] {
        inner = task.Queue()->Send(new FuncMsg([] { return 7; }, &counters));
        pendingAfter = task.Queue()->GetPendingNum();
        return 0;
    });
    EXPECT_EQ(rv, 0);
    EXPECT_EQ(inner, 7);
    EXPECT_EQ(pendingAfter, 0);
    EXPECT_EQ(counters.deleted.load(), 1);
}

TEST(MsgQueue, SendsFromManyThreadsAllGetTheirOwnResults)
{
    TaskThread task(false);
    std::vector<std::thread> senders;
    std::atomic<int> wrong{0};
    for (int s = 0; s < 6; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < 200; ++i) {
                // Distinct for each sender and round, since i stays below 200: sender 2 in round 5
                // expects 2005. A reply delivered to the wrong sender therefore shows up as a
                // mismatch.
                int expected = s * 1000 + i;
                if (task.Queue()->Send(new FuncMsg([expected] { return expected; })) != expected)
                    ++wrong;
            }
        });
    }
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(MsgQueue, NullMessagesAreRefused)
{
    CCondVariableMsgQueue queue;
    EXPECT_EQ(queue.Post(nullptr), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(queue.Send(nullptr), RV_ERROR_INVALID_ARG);
}

TEST(MsgQueue, StoppedQueueRefusesAndDisposesOnTheCallersThread)
{
    LogLines log;
    CCondVariableMsgQueue queue;
    queue.SetStopped(true);
    MsgCounters counters;
    CThreadId caller = CThreadWrapper::GetCurrentThreadId();
    std::atomic<bool> deletedOnCaller{false};

    // Records which thread disposes of the message. A refused message has no owner thread to go
    // to, so the caller's thread must delete it before Post or Send returns.
    struct Probe : FuncMsg {
        Probe(MsgCounters* c, CThreadId t, std::atomic<bool>* flag) : FuncMsg(nullptr, c), m_t(t), m_flag(flag) {}
        void OnDelete() override
        {
            *m_flag = CThreadWrapper::IsThreadEqual(m_t, CThreadWrapper::GetCurrentThreadId());
            // The override replaces the inherited disposal, so it must free the object itself. It
            // comes last because m_flag and the other members are gone afterwards.
            delete this;
        }
        CThreadId m_t;
        std::atomic<bool>* m_flag;
    };

    EXPECT_EQ(queue.Post(new Probe(&counters, caller, &deletedOnCaller)), RV_ERROR_NOT_READY);
    EXPECT_TRUE(log.Contains("WARN: CMsgQueueBase::Post, stopped."));
    // Post and Send refuse with different codes on a stopped queue, so a caller can't test for one
    // value to cover both.
    EXPECT_EQ(queue.Send(new Probe(&counters, caller, &deletedOnCaller)), RV_ERROR_WRONG_STATUS);
    EXPECT_TRUE(log.Contains("WARN: CMsgQueueBase::Send, stopped."));
    EXPECT_TRUE(deletedOnCaller.load());
    EXPECT_EQ(counters.fired.load(), 0);
    EXPECT_EQ(counters.deleted.load(), 2);
    EXPECT_EQ(queue.GetPendingNum(), 0);
}

TEST(MsgQueue, StoppedTaskThreadRefusesPostsAndSends)
{
    TaskThread task(false);
    IMsgQueue* queue = task.Queue();
    ASSERT_EQ(task.Get()->Stop(), RV_OK);
    EXPECT_TRUE(task.Get()->IsStopped());
    MsgCounters counters;
    EXPECT_EQ(queue->Post(new FuncMsg(nullptr, &counters)), RV_ERROR_NOT_READY);
    EXPECT_EQ(queue->Send(new FuncMsg(nullptr, &counters)), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(counters.fired.load(), 0);
    EXPECT_EQ(counters.deleted.load(), 2);
}

TEST(MsgQueue, DestroyingAQueueDeletesPendingMessagesUnfired)
{
    // Declared outside the inner block because the queue's destructor still updates it while
    // deleting the three pending messages.
    MsgCounters counters;
    {
        CCondVariableMsgQueue queue;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(queue.Post(new FuncMsg(nullptr, &counters)), RV_OK);
        EXPECT_EQ(queue.GetPendingNum(), 3);
    }
    EXPECT_EQ(counters.fired.load(), 0);
    EXPECT_EQ(counters.deleted.load(), 3);
}

TEST(MsgQueue, PopTakesAtMostTheMaximumInOrder)
{
    CCondVariableMsgQueue queue;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i)
        queue.Post(new FuncMsg([&order, i] {
            order.push_back(i);
            return 0;
        }));

    MsgList batch;
    // Starts at a value the queue can't report here, so a pop that failed to write it would be
    // noticed. With five messages and a maximum of 2, it must become 3.
    uint32_t remain = 99;
    ASSERT_EQ(queue.PopPendingMsgs(batch, 2, &remain), RV_OK);
    EXPECT_EQ(batch.size(), 2u);
    EXPECT_EQ(remain, 3u);
    EXPECT_EQ(queue.GetPendingNum(), 3);
    queue.ProcessMsgs(batch);
    // ProcessMsgs has deleted the messages, so the list now holds stale pointers. It must be
    // emptied before the next pop, which adds to what the list already holds.
    batch.clear();
    ASSERT_EQ(queue.PopPendingMsgs(batch, CMsgQueueBase::kTakeAll, &remain), RV_OK);
    EXPECT_EQ(remain, 0u);
    queue.ProcessMsgs(batch);
    batch.clear();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(queue.PopPendingMsgs(batch, 1), RV_ERROR_NOT_FOUND);
}

TEST(MsgQueue, PopChecksItsArgumentsAndKeepsWhatTheListHeld)
{
    LogLines log;
    CCondVariableMsgQueue queue;
    MsgCounters counters;
    ASSERT_EQ(queue.Post(new FuncMsg(nullptr, &counters)), RV_OK);

    MsgList batch;
    // A maximum of 0 breaks the precondition, but the assert just logs: the call still returns
    // RV_OK, takes nothing and leaves the message pending. RV_OK alone does not prove that a batch
    // was filled.
    EXPECT_EQ(queue.PopPendingMsgs(batch, 0), RV_OK);
    EXPECT_TRUE(log.Contains("Assert failed: inMaxCount > 0"));
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(queue.GetPendingNum(), 1);

    auto* held = new FuncMsg(nullptr, &counters);
    batch.push_back(held);
    // A list that isn't empty is logged too, yet the pop goes ahead and appends: the held message
    // stays in front and the popped one follows, giving a size of 2.
    EXPECT_EQ(queue.PopPendingMsgs(batch, CMsgQueueBase::kTakeAll), RV_OK);
    EXPECT_TRUE(log.Contains("Assert failed: outMsgs.empty()"));
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch.front(), held);
    EXPECT_EQ(queue.GetPendingNum(), 0);
    batch.insert(batch.begin() + 1, nullptr);  // a hole in the list is skipped
    queue.ProcessMsgs(batch);
    EXPECT_TRUE(log.Contains("Assert failed: inMsg"));
    // The list was held, null, popped: the null entry is logged and passed over, and the message
    // behind it still runs, hence 2 and not 1.
    EXPECT_EQ(counters.fired.load(), 2);
    EXPECT_EQ(counters.deleted.load(), 2);
}

TEST(MsgQueue, PopOrWaitOnAnEmptyQueueTimesOut)
{
    CCondVariableMsgQueue queue;
    MsgList batch;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.PopOrWaitPendingMsgs(batch, CTimeValueWrapper(0, 30000)), RV_ERROR_NOT_FOUND);
    // The wait is 30 ms and the check asks for 25, which leaves room for clock granularity. There
    // is no upper bound, since a loaded machine may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    EXPECT_TRUE(batch.empty());
}

// Waits (yielding) until the predicate holds; false after a generous bound.
template <class Pred>
bool YieldUntil(Pred inPred)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The predicate is tested before the deadline, so a condition that already holds gives true
    // without any waiting.
    while (!inPred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Shared by both sides: the owner loops until it has seen this many messages and the test posts
// exactly as many. If the two differed, the owner would sleep on and the join would not return.
constexpr int kSleepRounds = 200;

// An owner whose messages come one at a time, each after it went to sleep,
// is woken once per message and takes them in order.
TEST(MsgQueue, OwnerSleepsOnTheConditionAndWakesOncePerMessageInOrder)
{
    CCondVariableMsgQueue queue;
    std::vector<int> seen;
    // Plain variables are enough for this and for the list above: the owner alone touches them
    // while it runs, and the test reads them after the join.
    int wakeUps = 0;
    std::thread owner([&] {
        MsgList batch;
        while (static_cast<int>(seen.size()) < kSleepRounds) {
            const int rv = queue.PopOrWaitPendingMsgs(batch, CTimeValueWrapper::s_maxTime);
            if (rv != RV_OK)
                continue;  // a spurious wake-up
            ++wakeUps;
            EXPECT_EQ(batch.size(), 1u);
            queue.ProcessMsgs(batch);
            batch.clear();
        }
    });
    for (int i = 0; i < kSleepRounds; ++i) {
        // Nothing pending (the last message was taken), then the owner asleep
        // again: it went back to sleep after taking it. Posted even when not,
        // so that the owner ends.
        EXPECT_TRUE(YieldUntil([&] { return queue.GetPendingNum() == 0 && queue.GetSleepingOwners() == 1; }))
            << "round " << i;
        EXPECT_EQ(queue.Post(new FuncMsg([&seen, i] {
                      seen.push_back(i);  // only the owner thread touches this
                      return 0;
                  })),
                  RV_OK);
    }
    owner.join();
    ASSERT_EQ(seen.size(), static_cast<size_t>(kSleepRounds));
    for (int i = 0; i < kSleepRounds; ++i)
        ASSERT_EQ(seen[i], i);
    // Equal to the number of messages because each batch held exactly one; waits that ended
    // without a message were not counted.
    EXPECT_EQ(wakeUps, kSleepRounds);
    EXPECT_EQ(queue.GetSleepingOwners(), 0);
}

TEST(MsgQueue, BacklogIsReportedAtMostOncePerCheckPeriod)
{
    CScopedManualTime clock;
    LogLines log;
    MsgCounters counters;
    {
        CCondVariableMsgQueue queue;
        for (int i = 0; i < 150; ++i)
            queue.Post(new FuncMsg(nullptr, &counters));
        EXPECT_EQ(log.Count("CMsgQueueBase::Post, m_pendingCount="), 0);  // nothing before the period ends

        clock.AdvanceMs(3500);
        // The first of these is the 151st pending message and the first post after the period
        // ended, so it reports 151. The other 49 stay silent because the clock has not moved
        // again.
        for (int i = 0; i < 50; ++i)
            queue.Post(new FuncMsg(nullptr, &counters));
        EXPECT_EQ(log.Count("ERROR: CMsgQueueBase::Post, m_pendingCount=151,m_threadId=0x"), 1);
        EXPECT_EQ(log.Count("CMsgQueueBase::Post, m_pendingCount="), 1);

        clock.AdvanceMs(3500);
        // Another 3500 ms have passed, so a single post is enough for the second report. It is
        // also message number 201, the total that must be deleted with the queue.
        queue.Post(new FuncMsg(nullptr, &counters));
        EXPECT_EQ(log.Count("CMsgQueueBase::Post, m_pendingCount="), 2);
    }
    EXPECT_EQ(counters.deleted.load(), 201);
    EXPECT_EQ(counters.fired.load(), 0);
}

// The real clock, counting the wall-time reads made on one thread (other
// core threads of the process read it too).
class CountingWallClock final : public ITimeSource {
public:
    int64_t WallMicros() const override
    {
        // Reads from other threads get the real time but are not counted, so core threads running
        // alongside can't disturb the exact numbers the test expects.
        if (std::this_thread::get_id() == m_counted)
            m_reads.fetch_add(1, std::memory_order_relaxed);
        return m_real.WallMicros();
    }
    int64_t MonotonicMicros() const override { return m_real.MonotonicMicros(); }
    void CountOn(std::thread::id inThread)
    {
        // Meant to be called by the thread being counted, as the test does: that thread can't read
        // the clock between these two stores, so counting starts cleanly at 0.
        m_counted = inThread;
        m_reads.store(0);
    }
    int Reads() const { return m_reads.load(); }

private:
    CRealTimeSource m_real;
    // A default-constructed id belongs to no running thread, so nothing is counted until CountOn
    // names one. Passing such an id to CountOn switches counting off again.
    std::atomic<std::thread::id> m_counted{};
    mutable std::atomic<int> m_reads{0};
};

// Reading the clock costs more than the rest of a post: a queue that cannot
// report a backlog yet does not read it.
TEST(MsgQueue, PostsBelowTheBacklogWarningLevelReadNoClock)
{
    static CountingWallClock clock;  // lives on: a core thread may be inside a read when it is handed back
    ITimeSource* previous = SetTimeSource(&clock);
    MsgCounters counters;
    {
        CCondVariableMsgQueue queue;
        clock.CountOn(std::this_thread::get_id());
        // Fills the queue exactly to the warning level, which is not yet a backlog; the first post
        // beyond it is the one that needs the time.
        for (int i = 0; i < CMsgQueueBase::kBacklogWarnCount; ++i)
            ASSERT_EQ(queue.Post(new FuncMsg(nullptr, &counters)), RV_OK);
        EXPECT_EQ(clock.Reads(), 0);
        // One more would be a backlog: its post looks at the time.
        ASSERT_EQ(queue.Post(new FuncMsg(nullptr, &counters)), RV_OK);
        EXPECT_EQ(clock.Reads(), 1);
        clock.CountOn(std::thread::id());
    }
    SetTimeSource(previous);
    EXPECT_EQ(counters.deleted.load(), CMsgQueueBase::kBacklogWarnCount + 1);
}

TEST(MsgQueue, SlowBatchIsReportedOnceWithItsSize)
{
    CScopedManualTime clock;
    LogLines log;
    CCondVariableMsgQueue queue;
    for (int i = 0; i < 3; ++i)
        queue.Post(new FuncMsg([&clock] {
            // Each message uses up 500 ms of manual time, so the batch takes 3 * 500 = 1500 ms.
            // The log must carry that sum in one line for the batch, not one line per message.
            clock.AdvanceMs(500);
            return 0;
        }));
    MsgList batch;
    ASSERT_EQ(queue.PopPendingMsgs(batch, CMsgQueueBase::kTakeAll), RV_OK);
    queue.ProcessMsgs(batch);
    EXPECT_EQ(log.Count("INFO: CMsgQueueBase::ProcessMsgs,spend too many time=1500,msg size=3 this=0x"), 1);
}

TEST(MsgQueue, StopRunsTheBatchHoldingTheStopAndDeletesLaterMessagesUnfired)
{
    TaskThread task(false);
    IMsgQueue* queue = task.Queue();
    Gate gate;
    MsgCounters before, sameBatch, after, late;

    // Hold the loop so that the next messages queue up behind the stop.
    std::atomic<bool> held{false};
    ASSERT_EQ(queue->Post(new FuncMsg([&] {
        held = true;
        gate.Wait();
        return 0;
    })), RV_OK);
    // Once the callback runs, its message has left the queue, so the pending counts polled below
    // cover just the messages posted after it.
    ASSERT_TRUE(hvtest::WaitUntil([&] { return held.load(); }));
    ASSERT_EQ(queue->Post(new FuncMsg(nullptr, &before)), RV_OK);
    // Stop is called from a thread of its own so that the test stays free to open the gate: the
    // loop is held and can't act on the stop before that.
    std::thread stopper([&] { EXPECT_EQ(task.Get()->Stop(), RV_OK); });
    // The two are the message before and the stop itself. Waiting for both puts the next post
    // behind the stop, in the batch that the loop takes once the gate opens.
    ASSERT_TRUE(hvtest::WaitUntil([&] { return queue->GetPendingNum() == 2; }));
    ASSERT_EQ(queue->Post(new FuncMsg(
                  [&] {
                      // Queued by the last batch: never runs.
                      queue->Post(new FuncMsg(nullptr, &after));
                      return 0;
                  },
                  &sameBatch)),
              RV_OK);
    gate.Open();
    stopper.join();
    // Wait for the loop to end before reading the counters, because the message queued by the last
    // batch is disposed of as the thread finishes.
    task.Get()->Join();

    EXPECT_EQ(before.fired.load(), 1);
    EXPECT_EQ(sameBatch.fired.load(), 1);
    EXPECT_EQ(after.fired.load(), 0);
    EXPECT_EQ(after.deleted.load(), 1);
    // The ended loop leaves nothing behind: later posts are refused and disposed of.
    EXPECT_EQ(queue->Post(new FuncMsg(nullptr, &late)), RV_ERROR_NOT_READY);
    EXPECT_EQ(late.deleted.load(), 1);
    EXPECT_EQ(queue->GetPendingNum(), 0);
}

TEST(MsgQueue, SenderWakesWhenItsMessageIsLeftPendingByAStoppingThread)
{
    TaskThread task(false);
    IMsgQueue* queue = task.Queue();
    Gate gate;
    MsgCounters sent;
    std::atomic<int> sendResult{0};

    std::atomic<bool> held{false};
    ASSERT_EQ(queue->Post(new FuncMsg([&] {
        // Stop from inside: the loop ends after this batch.
        static_cast<CMsgQueueTask*>(task.Get())->SetStopFlag();
        // Set after the stop flag, so when the test sees it the stop has already been requested.
        // The queue still accepts messages at this point, which lets the Send below get in.
        held = true;
        gate.Wait();
        return 0;
    })), RV_OK);
    ASSERT_TRUE(hvtest::WaitUntil([&] { return held.load(); }));
    std::thread sender([&] { sendResult = queue->Send(new FuncMsg([] { return 5; }, &sent)); });
    // Opening the gate before the envelope is queued could let the loop end first, and the Send
    // would then be refused up front with a different code.
    ASSERT_TRUE(hvtest::WaitUntil([&] { return queue->GetPendingNum() == 1; }));
    gate.Open();
    sender.join();

    EXPECT_EQ(sendResult.load(), RV_ERROR_INVALID_STATE);  // never fired
    EXPECT_EQ(sent.fired.load(), 0);
    EXPECT_EQ(sent.deleted.load(), 1);
}

TEST(SendMsg, EnvelopeDisposesOfItsMessage)
{
    CCondVariableMsgQueue queue;
    MsgCounters counters;

    // Destroyed while it still holds its message: the message is deleted unfired.
    delete new CSendMsg(new FuncMsg(nullptr, &counters), &queue);
    EXPECT_EQ(counters.fired.load(), 0);
    EXPECT_EQ(counters.deleted.load(), 1);

    // Fired and deleted once: the message goes; the envelope stays for its
    // second trip, which frees it.
    CSendMsg* envelope = new CSendMsg(new FuncMsg([] { return 3; }, &counters), &queue);
    EXPECT_EQ(envelope->OnEventFire(), 3);
    EXPECT_EQ(envelope->GetResult(), 3);
    envelope->OnDelete();
    EXPECT_TRUE(envelope->IsDone());
    EXPECT_EQ(envelope->GetWrappedMsg(), nullptr);
    // One deletion comes from the envelope destroyed above and one from this envelope's first
    // OnDelete, which disposes of the message and keeps the envelope itself.
    EXPECT_EQ(counters.deleted.load(), 2);
    EXPECT_EQ(envelope->OnEventFire(), RV_OK);  // done: nothing more runs
    envelope->OnDelete();                        // frees it (checked by the sanitizer build)
    EXPECT_EQ(counters.fired.load(), 1);

    // This envelope may live on the stack because it is only fired: OnDelete frees an envelope
    // that is done, so it must not be called on this one.
    CSendMsg empty(nullptr, &queue);
    EXPECT_EQ(empty.OnEventFire(), RV_ERROR_NOT_AVAILABLE);
}

TEST(SendMsg, SendToAQueueThatRefusesTheEnvelopeLeavesNothingBehind)
{
    // A queue that stops between the send's check and its post.
    class StopsOnPost : public CCondVariableMsgQueue {
    public:
        // Send checks for a stopped queue first and then posts its envelope through this override,
        // so stopping here lands between the two steps. The result shows which step refused:
        // RV_ERROR_NOT_READY comes from the post, while the early check gives
        // RV_ERROR_WRONG_STATUS.
        int Post(IMsg* inMsg, int inFlag) override
        {
            SetStopped(true);
            return CCondVariableMsgQueue::Post(inMsg, inFlag);
        }
    } queue;
    MsgCounters counters;
    EXPECT_EQ(queue.Send(new FuncMsg(nullptr, &counters)), RV_ERROR_NOT_READY);
    EXPECT_EQ(counters.fired.load(), 0);
    EXPECT_EQ(counters.deleted.load(), 1);
}

} // namespace
