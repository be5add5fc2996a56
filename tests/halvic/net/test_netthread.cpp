/*
 * Runs real reactor threads and checks their life from start to stop, how messages, sockets and
 * timers reach them, and how CNetworkThreadManager keeps a receive buffer and load counts for
 * them. Work is posted or sent to a thread's message queue, runs inside its reactor loop, and
 * reports back through gates, atomics or return values. Tests that stop a thread make their own
 * NetworkThread, while others share the default one and must leave its load at zero. Gates fix the
 * order of events between threads, so the checks do not depend on sleeping.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connector.h"
#include "netthreadmgr.h"
#include "reactor_test_support.h"
#include "test_tcptransport_support.h"
#include "threadproxytransport.h"
#include "timerwrapper.h"
#include "timesource.h"
#include "transportimp.h"

using hvtest::DefaultNetworkThread;
using hvtest::FuncMsg;
using hvtest::Gate;
using hvtest::LogLines;
using hvtest::MsgCounters;
using hvtest::NetworkThread;
using hvtest::PairHandler;
using hvtest::WatchedTcpTransport;

namespace {

// Upper limit for a wait, in milliseconds. A gate that opens ends the wait early, so the full ten
// seconds pass only when something fails.
constexpr int kWaitMs = 10000;

// Builds the thread id as the log lines print it, in hexadecimal behind 0x. The cast gives the
// argument the width that %llx expects.
std::string HexId(CThreadId inId)
{
    char text[32];
    snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(inId));
    return text;
}

// Ties a log line to one object, because several reactor threads can log the same text with a
// different this pointer.
std::string PointerText(const void* inPointer)
{
    char text[32];
    snprintf(text, sizeof text, "%p", inPointer);
    return text;
}

TEST(NetThreadReactorThread, InitTakesOneReactorOnly)
{
    LogLines log;
    CReactorThread thread;
    EXPECT_EQ(thread.Init(nullptr), RV_ERROR_INVALID_ARG);
    EXPECT_TRUE(log.Contains("Assert failed: inReactor"));
    auto* first = new CACEReactorSelect();
    auto* second = new CACEReactorSelect();
    EXPECT_EQ(thread.Init(first), RV_OK);
    EXPECT_EQ(thread.Init(second), RV_ERROR_ALREADY_INITIALIZED);
    EXPECT_TRUE(log.Contains("Assert failed: !m_reactor"));
    EXPECT_EQ(thread.GetReactor(), first);
    // The refused reactor still belongs to the caller and is deleted here. The accepted one is
    // left to the thread.
    delete second;
}

TEST(NetThreadReactorThread, WithoutAReactorNothingRuns)
{
    LogLines log;
    CReactorThread thread;
    EXPECT_EQ(thread.Stop(), RV_ERROR_NOT_READY);
    thread.OnThreadInit();
    thread.OnThreadRun();
    // Stop, OnThreadInit and OnThreadRun each log this assertion once, which makes three.
    EXPECT_EQ(log.Count("Assert failed: m_reactor"), 3);
    // (The default network thread may still be logging its own start.)
    EXPECT_FALSE(log.Contains("CReactorThread::OnThreadRun, Begin. this=" + PointerText(&thread)));
}

TEST(NetThreadReactorThread, RunsItsLoopAndStopDestroysBothQueues)
{
    LogLines log;
    NetworkThread network;
    CReactorThread* thread = network.Get();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->GetType(), CThreadManager::TT_NETWORK);
    ASSERT_NE(thread->GetMsgQueue(), nullptr);
    ASSERT_NE(thread->GetTimerQueue(), nullptr);
    EXPECT_TRUE(log.WaitFor("CReactorThread::OnThreadRun, Begin. this=" + PointerText(thread), kWaitMs));
    // Work posted to it runs on it, where the manager finds it.
    CThreadWrapper* found = nullptr;
    // Run hands back the result of the function, so the 7 shows that it ran and that its value
    // came back to the test thread.
    EXPECT_EQ(network.Run([&] {
        found = hvtest::Manager()->GetCurrentThread();
        return 7;
    }),
              7);
    EXPECT_EQ(found, thread);

    // The pointer is kept because the getter returns null once the thread has ended, while the
    // refusals below need the queue itself.
    IMsgQueue* earlier = thread->GetMsgQueue();
    EXPECT_EQ(thread->Stop(), RV_OK);
    EXPECT_TRUE(thread->IsStopped());
    EXPECT_EQ(thread->Join(), RV_OK);
    EXPECT_TRUE(log.Contains("INFO: CReactorThread::OnThreadRun, End."));
    EXPECT_EQ(thread->GetMsgQueue(), nullptr);
    EXPECT_EQ(thread->GetTimerQueue(), nullptr);
    // A queue fetched before the end refuses and disposes of what it gets.
    MsgCounters refused;
    // A refused message is still consumed: its counter shows the deletion, so a caller must not
    // delete it again. Post and Send report the refusal with different codes.
    EXPECT_EQ(earlier->Post(new FuncMsg(nullptr, &refused)), RV_ERROR_NOT_READY);
    EXPECT_EQ(refused.fired.load(), 0);
    EXPECT_EQ(refused.deleted.load(), 1);
    EXPECT_EQ(earlier->Send(new FuncMsg(nullptr, &refused)), RV_ERROR_WRONG_STATUS);
    EXPECT_EQ(refused.deleted.load(), 2);
}

TEST(NetThreadReactorThread, MessagesLeftAtTheStopAreDeletedUnfired)
{
    NetworkThread network;
    CReactorThread* thread = network.Get();
    Gate release;
    Gate blocked;
    MsgCounters counters;
    // This message occupies the loop until released. Without it, the five messages posted later
    // could run before the stop is asked for.
    thread->GetMsgQueue()->Post(new FuncMsg([&] {
        blocked.Open();
        release.Wait(kWaitMs);
        return 0;
    }));
    ASSERT_TRUE(blocked.Wait(kWaitMs));
    // Queued behind the running message, then the stop.
    for (int i = 0; i < 5; ++i)
        thread->GetMsgQueue()->Post(new FuncMsg(nullptr, &counters));
    // The stop must come before the gate opens, otherwise the loop could go on to the waiting
    // messages and fire them.
    thread->Stop();
    release.Open();
    thread->Join();
    EXPECT_EQ(counters.fired.load(), 0);
    EXPECT_EQ(counters.deleted.load(), 5);
}

struct StopReleaseCase {
    const char* name;
    bool droppedMessage;  // the last reference sits in a message the stop drops unfired
    bool behindProxy;     // held through a thread-proxy transport (two deferred deletions)
};

class NetThreadStopReleaseTest : public ::testing::TestWithParam<StopReleaseCase> {};

// A transport's last reference given back while the thread stops (in the
// loop's last round, or by a dropped message) still deletes the transport:
// its deletion waits on a zero-delay timer, which must not go with the
// thread's timer queue.
TEST_P(NetThreadStopReleaseTest, TransportReleasedDuringTheStopIsDeleted)
{
    const StopReleaseCase& c = GetParam();
    // The network thread manager makes its table once, from the threads that
    // exist then: made now, it never lists the short-lived thread below.
    ASSERT_NE(CNetworkThreadManager::Instance(), nullptr);
    NetworkThread network;
    CReactorThread* thread = network.Get();
    std::atomic<int> deleted{0};
    CSmartPointer<ITransport> held;
    network.Run([&] {
        // The transport is created on the network thread. The local pointer goes away with this
        // function, which leaves the last reference with held, either directly or through the
        // proxy transport.
        CSmartPointer<ITransport> tcp(new WatchedTcpTransport(thread, deleted));
        held = c.behindProxy ? CSmartPointer<ITransport>(new CThreadProxyTransport(CT_TCP, tcp.Get(), thread, thread))
                             : tcp;
        return 0;
    });

    Gate blocked;
    Gate release;
    thread->GetMsgQueue()->Post(new FuncMsg([&] {
        blocked.Open();
        release.Wait(kWaitMs);
        // Runs after the stop was asked: this is the loop's last round.
        if (!c.droppedMessage)
            held = nullptr;
        return 0;
    }));
    ASSERT_TRUE(blocked.Wait(kWaitMs));
    MsgCounters dropped;
    if (c.droppedMessage) {
        // The message's function takes a copy of this pointer. Once held is cleared and this block
        // ends, the queued message is the sole owner, so dropping it releases the transport.
        CSmartPointer<ITransport> last = held;
        thread->GetMsgQueue()->Post(new FuncMsg([last] { return 0; }, &dropped));
        held = nullptr;
    }
    thread->Stop();
    release.Open();
    thread->Join();

    EXPECT_EQ(dropped.fired.load(), 0);
    EXPECT_EQ(dropped.deleted.load(), c.droppedMessage ? 1 : 0);
    EXPECT_EQ(held.Get(), nullptr);
    // Exactly one deletion is expected: 0 would mean the transport was lost with the timer queue,
    // 2 that it was deleted twice.
    EXPECT_EQ(deleted.load(), 1);
}

// The rows combine both places of the last reference with both kinds of transport, and their names
// become the test names.
INSTANTIATE_TEST_SUITE_P(Table, NetThreadStopReleaseTest,
                         ::testing::Values(StopReleaseCase{"last_round", false, false},
                                           StopReleaseCase{"dropped_message", true, false},
                                           StopReleaseCase{"last_round_behind_proxy", false, true},
                                           StopReleaseCase{"dropped_message_behind_proxy", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetThreadReactorThread, FailingOpenIsLoggedAndTheThreadEndsAtOnce)
{
    // A reactor whose open fails: its loop returns at once.
    class RefusingReactor : public CACEReactorSelect {
    public:
        int Open(CThreadWrapper*) override { return RV_ERROR_UNEXPECTED; }
    };
    LogLines log;
    CThreadWrapper* thread = nullptr;
    // The thread itself starts, so creation reports RV_OK even though the reactor's open fails on
    // it. That failure shows in the log alone.
    ASSERT_EQ(hvtest::Manager()->CreateReactorThread(CThreadManager::TT_NETWORK, new RefusingReactor(), -1, thread), RV_OK);
    EXPECT_TRUE(log.Contains("ERROR: CReactorThread::OnThreadInit, m_reactor->Open() failed! rv=" +
        std::to_string(RV_ERROR_UNEXPECTED)));
    EXPECT_TRUE(log.Contains("Assert failed: FALSE"));
    // No Stop is needed before this Join, because the loop has already returned by itself.
    EXPECT_EQ(thread->Join(), RV_OK);
    EXPECT_TRUE(log.Contains("CReactorThread::OnThreadRun, End."));
    thread->Destory(0);

    // On the calling thread (main type) the failure is returned.
    auto* mainType = new CReactorThread();
    mainType->Init(new RefusingReactor());
    // With the main type, Create runs the loop on the calling thread and can therefore return the
    // open error directly.
    EXPECT_EQ(mainType->Create(CThreadManager::TT_MAIN), RV_ERROR_UNEXPECTED);
    EXPECT_TRUE(log.Contains("ERROR: CReactorThread::OnThreadRun, m_reactor->Open() failed! rv=" +
        std::to_string(RV_ERROR_UNEXPECTED) + " this=0x"));
    mainType->Destory(0);
}

// Posts from several threads while the loop sleeps in select(): each wakes
// it, and every poster's messages run in its order on the network thread.
TEST(NetThreadWakeUp, PostsFromOtherThreadsRunInOrderOnTheNetworkThread)
{
    constexpr int kPosters = 6;
    constexpr int kEach = 500;
    CReactorThread* network = DefaultNetworkThread();
    ASSERT_NE(network, nullptr);
    // Sized before the threads start and appended to by the network thread alone, so the inner
    // vectors need no lock. The test reads them after the gate has opened.
    std::vector<std::vector<int>> seen(kPosters);
    std::atomic<int> wrongThread{0};
    std::atomic<int> done{0};
    Gate allDone;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                EXPECT_EQ(network->GetMsgQueue()->Post(new FuncMsg([&, p, i] {
                              // The comparison adds 1 for a message that runs on a wrong thread
                              // and 0 otherwise.
                              wrongThread += !CThreadWrapper::IsCurrentThread(network->GetId());
                              seen[p].push_back(i);
                              // The atomic increment returns a different value to each message, so
                              // just one of them sees 6 * 500 = 3000 and opens the gate.
                              if (++done == kPosters * kEach)
                                  allDone.Open();
                              return 0;
                          })),
                          RV_OK);
                // Giving up the processor now and then mixes the posters' messages in the queue.
                if (i % 100 == 0)
                    std::this_thread::yield();
            }
        });
    }
    for (auto& t : posters)
        t.join();
    // Joining the posters proves only that the messages were posted. They use locals of this test,
    // so it must also wait until the last one has run.
    ASSERT_TRUE(allDone.Wait(kWaitMs));
    EXPECT_EQ(wrongThread.load(), 0);
    for (int p = 0; p < kPosters; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<size_t>(kEach));
        // Each poster's numbers are pushed once, so 500 values in ascending order mean that none
        // was lost or overtaken.
        EXPECT_TRUE(std::is_sorted(seen[p].begin(), seen[p].end()));
    }
}

TEST(NetThreadWakeUp, SendsFromOtherThreadsGetTheirOwnResults)
{
    CReactorThread* network = DefaultNetworkThread();
    std::vector<std::thread> senders;
    std::atomic<int> wrong{0};
    for (int s = 0; s < 8; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < 50; ++i) {
                // The value is unique to sender and round, for example 3007 for sender 3 in round
                // 7. A result delivered to the wrong sender would therefore be noticed.
                int expect = s * 1000 + i;
                wrong += network->GetMsgQueue()->Send(new FuncMsg([expect] { return expect; })) != expect;
            }
        });
    }
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Sockets served by the default network thread: handlers registered there,
// data from the test thread, callbacks on the network thread; then removal
// through a message.
TEST(NetThreadWakeUp, HandlersOnTheNetworkThreadGetDataWrittenElsewhere)
{
    constexpr int kHandlers = 50;
    NetworkThread network;
    CReactorThread* thread = network.Get();
    std::vector<std::unique_ptr<PairHandler>> handlers;
    std::atomic<int> complete{0};
    std::atomic<int> wrongThread{0};
    Gate allIn;
    for (int i = 0; i < kHandlers; ++i) {
        // Each handler is allocated on its own, so the pointer given to the reactor and to the
        // callback stays valid while the vector grows.
        handlers.push_back(std::make_unique<PairHandler>());
        PairHandler* h = handlers.back().get();
        h->onInput = [&, h](int) {
            wrongThread += !CThreadWrapper::IsCurrentThread(thread->GetId());
            h->Drain();
            // The three bytes may arrive in several reads. A handler counts as complete when the
            // third is in, and the last of the 50 handlers opens the gate.
            if (h->received.size() == 3 && ++complete == kHandlers)
                allIn.Open();
            return 0;
        };
    }
    // Registration runs on the network thread, which owns the reactor's loop, and stops with -1 at
    // the first handler that is refused.
    ASSERT_EQ(network.Run([&] {
        for (auto& h : handlers) {
            if (thread->GetReactor()->RegisterHandler(h.get(), IEventHandler::READ_MASK) != RV_OK)
                return -1;
        }
        return 0;
    }),
              0);
    for (auto& h : handlers)
        h->Feed("abc");
    ASSERT_TRUE(allIn.Wait(kWaitMs));
    EXPECT_EQ(wrongThread.load(), 0);
    // The handlers are declared after the network thread and so are destroyed before it. They must
    // leave the reactor first, or its loop would keep pointers to dead objects.
    EXPECT_EQ(network.Run([&] {
        int failures = 0;
        for (auto& h : handlers)
            failures += thread->GetReactor()->RemoveHandler(h.get(), IEventHandler::ALL_EVENTS_MASK) != RV_OK;
        return failures;
    }),
              0);
}

class TickSink : public CTimerWrapperSink {
public:
    void OnTimer(CTimerWrapper*) override
    {
        // The thread id is stored before the gate opens, so a test that has seen the gate open can
        // read it.
        onThread = CThreadWrapper::GetCurrentThreadId();
        fired.Open();
    }
    CThreadId onThread{};
    Gate fired;
};

// A timer of the network thread on the manual clock: due once time has
// moved on and the loop makes its next turn.
TEST(NetThreadTimers, TimerScheduledOnTheNetworkThreadFiresThereOnTheManualClock)
{
    // Declared ahead of the network thread, so the manual clock is still in place when that thread
    // is destroyed.
    CScopedManualTime time;
    NetworkThread network;
    CReactorThread* thread = network.Get();
    TickSink sink;
    CTimerWrapper timer;
    // The delay is 300000 microseconds, the same 300 ms by which the clock is advanced below.
    // Scheduling happens on the network thread because the timer belongs to the thread that
    // schedules it.
    ASSERT_EQ(network.Run([&] { return timer.Schedule(&sink, CTimeValueWrapper(0, 300000), 1); }), RV_OK);
    // Two round trips: the loop has made a full turn (timers first) in between.
    network.Run([] { return 0; });
    network.Run([] { return 0; });
    // A wait of zero only looks at the gate. Time has not moved yet, so a timer that has fired
    // here would have followed the real clock.
    EXPECT_FALSE(sink.fired.Wait(0));
    time.AdvanceMs(300);
    network.Run([] { return 0; });
    network.Run([] { return 0; });
    ASSERT_TRUE(sink.fired.Wait(0));
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(sink.onThread, thread->GetId()));
    // The network thread is ended while the sink and the timer still exist, since both would
    // otherwise be destroyed before it.
    network.Finish();
}

TEST(NetThreadManager, RecordsEveryNetworkThreadWithItsReceiveBuffer)
{
    LogLines log;
    CNetworkThreadManager* manager = CNetworkThreadManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetThreadCount(), CThreadManager::kNetworkThreadCount);
    CReactorThread* network = DefaultNetworkThread();
    uint32_t size = 0;
    char* buffer = manager->GetThreadRecvBuffer(network->GetId(), &size);
    ASSERT_NE(buffer, nullptr);
    // 131072 bytes are 128 * 1024.
    EXPECT_EQ(size, 131072u);
    buffer[size - 1] = 'x';  // the whole buffer is there
    // The size argument can be left out, and asking again returns the same buffer, so it belongs
    // to the thread and not to the call.
    EXPECT_EQ(manager->GetThreadRecvBuffer(network->GetId()), buffer);
    // The test's own thread is not a network thread. The lookup returns null and also resets the
    // size, which still held 131072.
    EXPECT_EQ(manager->GetThreadRecvBuffer(pthread_self(), &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(log.Contains("WARN: CNetworkThreadManager::GetThreadRecvBuffer, network thread not found! threadid=" +
                             HexId(pthread_self())));
}

TEST(NetThreadManager, CreationAndDestructionAreLoggedWithTheShutdown)
{
    LogLines log;
    // Makes sure that the manager exists, because its destructor's log line is looked for below.
    CNetworkThreadManager::Instance();
    CThreadManager::ResetForTesting();
    int ended = log.IndexOf("CReactorThread::OnThreadRun, End.");
    int one = log.IndexOf("INFO: begin shut down 1");
    int destroyed = log.IndexOf("INFO: CNetworkThreadManager::~CNetworkThreadManager");
    int two = log.IndexOf("INFO: begin shut down 2");
    // With this index known to be found, the ascending comparisons below also prove that the other
    // three lines are present. The order is loop end, first shutdown step, manager destroyed,
    // second step.
    ASSERT_GE(ended, 0);
    EXPECT_LT(ended, one);
    EXPECT_LT(one, destroyed);
    EXPECT_LT(destroyed, two);

    // A fresh manager has a fresh default network thread, recorded anew.
    log.Clear();
    ASSERT_NE(CThreadManager::Instance(), nullptr);
    ASSERT_NE(DefaultNetworkThread(), nullptr);
    CNetworkThreadManager* manager = CNetworkThreadManager::Instance();
    EXPECT_TRUE(log.Contains("INFO: CNetworkThreadManager::CNetworkThreadManager, num=1 this=0x"));
    int load = -1;
    EXPECT_EQ(manager->GetThreadLoad(DefaultNetworkThread()->GetId(), load), RV_OK);
    EXPECT_EQ(load, 0);
}

TEST(NetThreadManager, LoadCountsPerThread)
{
    LogLines log;
    CNetworkThreadManager* manager = CNetworkThreadManager::Instance();
    CReactorThread* network = DefaultNetworkThread();
    CThreadId id = network->GetId();
    int load = -1;
    ASSERT_EQ(network->GetThreadLoad(load), RV_OK);
    EXPECT_EQ(load, 0);
    // Two increases and one decrease leave 1, and a further decrease brings the shared thread back
    // to 0.
    EXPECT_EQ(manager->IncreaseThreadLoad(id, 0, ""), RV_OK);
    EXPECT_EQ(manager->IncreaseThreadLoad(id, 0, ""), RV_OK);
    EXPECT_EQ(manager->DecreaseThreadLoad(id, 0, ""), RV_OK);
    EXPECT_EQ(network->GetThreadLoad(load), RV_OK);
    EXPECT_EQ(load, 1);
    EXPECT_EQ(manager->DecreaseThreadLoad(id, 0, ""), RV_OK);

    struct Case {
        const char* op;
        std::function<int()> call;
    } cases[] = {
        {"GetThreadLoad", [&] { return manager->GetThreadLoad(pthread_self(), load); }},
        {"IncreaseThreadLoad", [&] { return manager->IncreaseThreadLoad(pthread_self(), 0, ""); }},
        {"DecreaseThreadLoad", [&] { return manager->DecreaseThreadLoad(pthread_self(), 0, ""); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), RV_ERROR_NOT_FOUND) << c.op;
        EXPECT_TRUE(log.Contains(std::string("WARN: CNetworkThreadManager::") + c.op +
                                 ", network thread not found! threadid=" + HexId(pthread_self())))
            << c.op;
    }
    // A task thread has no load of its own to report.
    hvtest::TaskThread task(false);
    EXPECT_EQ(task.Get()->GetThreadLoad(load), RV_ERROR_NOT_IMPLEMENTED);

    // Below zero is a caller's error: logged.
    EXPECT_EQ(manager->DecreaseThreadLoad(id, 0, ""), RV_OK);
    EXPECT_TRUE(log.Contains("Assert failed: it->second->m_load>=0"));
    EXPECT_EQ(manager->IncreaseThreadLoad(id, 0, ""), RV_OK);
}

TEST(NetThreadManager, MulticastBindingsAreCountedPerId)
{
    LogLines log;
    CNetworkThreadManager* manager = CNetworkThreadManager::Instance();
    CThreadId id = DefaultNetworkThread()->GetId();
    const int kMulticast = CNetworkThreadManager::BIND_TYPE_MULTICAST;
    // A multicast binding is counted twice, once for its id and once for the thread, so both loads
    // read 2 after two calls.
    EXPECT_EQ(manager->IncreaseThreadLoad(id, kMulticast, "group-a"), RV_OK);
    EXPECT_EQ(manager->IncreaseThreadLoad(id, kMulticast, "group-a"), RV_OK);
    int load = -1;
    EXPECT_EQ(manager->GetMulticastLoad("group-a", load), RV_OK);
    EXPECT_EQ(load, 2);
    EXPECT_EQ(manager->GetThreadLoad(id, load), RV_OK);
    EXPECT_EQ(load, 2);

    EXPECT_EQ(manager->DecreaseThreadLoad(id, kMulticast, "group-a"), RV_OK);
    // The first decrease goes from 2 to 1 and must not report zero. The second reaches 0, logs it
    // and removes the id, so later lookups report it as not found.
    EXPECT_FALSE(log.Contains("now load is 0!"));
    EXPECT_EQ(manager->DecreaseThreadLoad(id, kMulticast, "group-a"), RV_OK);
    EXPECT_TRUE(log.Contains("INFO: CNetworkThreadManager::DecreaseThreadLoad, now load is 0! multicastid=group-a threadid=" +
                             HexId(id)));
    EXPECT_EQ(manager->GetMulticastLoad("group-a", load), RV_ERROR_NOT_FOUND);
    EXPECT_EQ(manager->DecreaseThreadLoad(id, kMulticast, "group-a"), RV_ERROR_NOT_FOUND);
    EXPECT_TRUE(log.Contains("ERROR: CNetworkThreadManager::DecreaseThreadLoad, multicastid not found! multicastid=group-a threadid=" +
                             HexId(id)));
    // The third decrease still counted on the thread: put it back.
    EXPECT_EQ(manager->IncreaseThreadLoad(id, 0, ""), RV_OK);
    EXPECT_EQ(manager->GetThreadLoad(id, load), RV_OK);
    EXPECT_EQ(load, 0);

    // An empty id is refused after the thread's load was counted.
    EXPECT_EQ(manager->IncreaseThreadLoad(id, kMulticast, ""), RV_ERROR_FAILURE);
    EXPECT_TRUE(log.Contains("Assert failed: inMulticastId.length()"));
    EXPECT_EQ(manager->GetThreadLoad(id, load), RV_OK);
    EXPECT_EQ(load, 1);
    // The decrease fails in the same way, but only after lowering the thread's load, so the failed
    // pair cancels out from 1 to 0.
    EXPECT_EQ(manager->DecreaseThreadLoad(id, kMulticast, ""), RV_ERROR_FAILURE);
    EXPECT_EQ(manager->GetThreadLoad(id, load), RV_OK);
    EXPECT_EQ(load, 0);
}

// Several threads counting one multicast id at once.
TEST(NetThreadManager, LoadCountersHoldUnderConcurrentUse)
{
    CNetworkThreadManager* manager = CNetworkThreadManager::Instance();
    CThreadId id = DefaultNetworkThread()->GetId();
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                // A worker increases before it decreases, so its own binding backs the decrease
                // and the count cannot drop below zero in any interleaving.
                manager->IncreaseThreadLoad(id, CNetworkThreadManager::BIND_TYPE_MULTICAST, "shared");
                manager->DecreaseThreadLoad(id, CNetworkThreadManager::BIND_TYPE_MULTICAST, "shared");
            }
        });
    }
    for (auto& t : workers)
        t.join();
    int load = -1;
    EXPECT_EQ(manager->GetThreadLoad(id, load), RV_OK);
    EXPECT_EQ(load, 0);
    // The last decrease removes the id, so a lost update would show either as a leftover id or as
    // a thread load other than 0.
    EXPECT_EQ(manager->GetMulticastLoad("shared", load), RV_ERROR_NOT_FOUND);
}

} // namespace
