// The thread-proxy connector: attempts made on a user thread run on the
// network thread, and their results come back on the user thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connectorimp.h"
#include "datapackage.h"
#include "heartbeat.h"
#include "loopback_peer.h"
#include "msgdelete.h"
#include "reactor_test_support.h"
#include "test_connector_support.h"
#include "threadproxytransport.h"
#include "timerqueue.h"
#include "timesource.h"
#include "transportimp.h"

using namespace hvtest;

namespace {

// Runs AsyncConnect on inUser's thread and hands back its return value; the outcome of the attempt
// arrives later through inSink. The empty task run on the network thread afterwards acts as a
// barrier, so a caller may look at the base connector or move a manual clock right after this
// returns. inConnector is a plain pointer, so the caller has to keep its own reference during the
// call.
int StartOn(const TaskThread& inUser, CThreadProxyConnector* inConnector, RecordingConnectSink& inSink,
            const CNetAddress& inPeer, const CTimeValueWrapper* inTimeout = nullptr,
            const std::string& inMulticastId = std::string(), const CNetAddress* inLocalAddr = nullptr)
{
    int rv = inUser.Run([&] {
        int started = inConnector->AsyncConnect(&inSink, inPeer, inTimeout, inMulticastId, inLocalAddr);
        // Checked inside the same task: a result posted to this thread has to wait until the task
        // ends, so a count above 0 here means the sink was called directly. The sink must
        // therefore be empty when it is passed in.
        EXPECT_EQ(inSink.Count(), 0) << "reported from inside AsyncConnect";
        return started;
    });
    // The start message was posted first: once this runs, the attempt (and
    // its timer, on the clock of that moment) is under way.
    RunOnNet([] { return 0; });
    return rv;
}

// Looks the handler up in the timer queue from the network thread itself, so the queue is not read
// while that thread changes it. Being a task on that thread, it also runs behind messages posted
// earlier, such as a cancel. If the queue is absent or of another type, the answer is false and
// the expectation fails, so a "not scheduled" check cannot pass unnoticed.
bool IsScheduledOnNet(ITimerHandler* inHandler)
{
    bool scheduled = false;
    RunOnNet([&] {
        COrderedListTimerQueue* queue = dynamic_cast<COrderedListTimerQueue*>(NetThread()->GetTimerQueue());
        EXPECT_NE(queue, nullptr);
        scheduled = queue && queue->IsScheduled(inHandler);
        return 0;
    });
    return scheduled;
}

} // namespace

TEST(ConnectorThreadProxy, UserThreadGetsAProxyTransportAndEveryCallbackOnItsOwnThread)
{
    LoopbackPeer peer;
    TaskThread user(true);
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_TCP);
    EXPECT_EQ(StartOn(user, connector.Get(), sink, CNetAddress(LoopbackPeer::Host(), peer.Port())), 0);

    ASSERT_TRUE(sink.WaitCount(1));
    Indication ind = sink.At(0);
    EXPECT_EQ(ind.result, 0);
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(ind.thread, user.Get()->GetId()));
    // The cast selects the IAcceptorConnectorId part of the connector before comparing, because
    // that is the interface through which the sink receives the identity.
    EXPECT_EQ(ind.id, static_cast<IAcceptorConnectorId*>(connector.Get()));
    CThreadProxyTransport* proxy = dynamic_cast<CThreadProxyTransport*>(ind.transport.Get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetUserThread(), user.Get());
    EXPECT_EQ(proxy->GetNetworkThread(), NetThread());
    EXPECT_EQ(proxy->GetConnType(), static_cast<int>(CT_TCP));
    EXPECT_EQ(connector->GetUserThread(), user.Get());
    EXPECT_EQ(connector->GetNetworkThread(), NetThread());

    RecordingTransportSink data;
    // The transport belongs to the user thread, so it is opened and written to there. The lower
    // transport shows that a real CTcpTransport does the work behind the proxy.
    user.Run([&] {
        ITransport* lower = nullptr;
        EXPECT_EQ(ind.transport->GetOption(TP_OPT_LOWER_TRANSPORT, &lower), 0);
        EXPECT_NE(dynamic_cast<CTcpTransport*>(lower), nullptr);
        EXPECT_EQ(ind.transport->OpenWithSink(&data), 0);
        // DONT_DELETE because the bytes are a string literal, which must not be freed. The peer
        // sends the same four bytes back, which is what the wait for 4 received bytes relies on.
        CDataPackage pkg(4, "ping", CDataPackage::DONT_DELETE, 4);
        EXPECT_EQ(ind.transport->SendData(pkg), 0);
        return 0;
    });
    ASSERT_TRUE(data.WaitReceived(4));
    EXPECT_EQ(data.Received(), "ping");
    for (CThreadId thread : data.CallbackThreads())
        EXPECT_TRUE(CThreadWrapper::IsThreadEqual(thread, user.Get()->GetId()));

    // ind is a copy of the recorded indication and holds its own reference to the transport. It is
    // dropped on the user thread, before ReleaseOn deals with the sink and the connector; a
    // reference left here would keep the connection open and the peer would not see it close.
    user.Run([&] {
        ind.transport = nullptr;
        return 0;
    });
    ReleaseOn(user, sink, connector);
    EXPECT_TRUE(peer.WaitClosedByClient(1));
}

// The core's main thread has no loop of its own: its results arrive during
// the host's heartbeat, on the main thread.
TEST(ConnectorThreadProxy, MainThreadCallerIsAnsweredDuringTheHeartbeat)
{
    LoopbackPeer peer;
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_TCP);
    connector->AsyncConnect(&sink, CNetAddress(LoopbackPeer::Host(), peer.Port()), nullptr, std::string(), nullptr);
    EXPECT_EQ(sink.Count(), 0);
    // Each poll runs one heartbeat on this thread, and that is what delivers the result. Waiting
    // on the sink without calling OPHeartBeat would not let the callback run.
    ASSERT_TRUE(WaitUntil(
        [&] {
            OPHeartBeat();
            return sink.Count() > 0;
        },
        10000));
    Indication ind = sink.At(0);
    EXPECT_EQ(ind.result, 0);
    EXPECT_TRUE(CThreadWrapper::IsCurrentThread(ind.thread));
    EXPECT_EQ(connector->GetUserThread(), Manager()->GetMainThread());
    ASSERT_NE(dynamic_cast<CThreadProxyTransport*>(ind.transport.Get()), nullptr);

    RecordingTransportSink data;
    EXPECT_EQ(ind.transport->OpenWithSink(&data), 0);
    CDataPackage pkg(4, "main", CDataPackage::DONT_DELETE, 4);
    EXPECT_EQ(ind.transport->SendData(pkg), 0);
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Incoming data takes the same route as the connect result, so the heartbeat has to
            // keep running while waiting. The size is compared with >= 4 because the bytes may
            // arrive in more than one piece.
            OPHeartBeat();
            return data.Received().size() >= 4;
        },
        10000));
    EXPECT_EQ(data.Received(), "main");

    ind.transport->Disconnect(0);
    ind.transport = nullptr;
    // The recorded indication holds another reference to the transport, so clearing ind.transport
    // alone does not release it. Both must be gone before the heartbeats below can carry the
    // deletion through.
    sink.Clear();
    connector = nullptr;
    // The proxy transport's deletion starts from a zero-delay timer here.
    for (int i = 0; i < 3; ++i)
        OPHeartBeat();
    FlushTimers(NetThread());
    EXPECT_TRUE(peer.WaitClosedByClient(1));
}

TEST(ConnectorThreadProxy, UserThreadGetsFailuresOnItsOwnThread)
{
    RefusingPort refusing;
    TaskThread user(true);
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_TCP);
    // The return value is not checked, because the failure under test is the one delivered through
    // the sink. No timeout is passed, so the error comes from the refused connection and not from
    // the timer.
    StartOn(user, connector.Get(), sink, CNetAddress("127.0.0.1", refusing.Port()));
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_ERROR);
    EXPECT_FALSE(sink.At(0).transport);
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(sink.At(0).thread, user.Get()->GetId()));
    ReleaseOn(user, sink, connector);
}

// The messages run in order: the start, then the cancel; nothing reaches the
// caller.
TEST(ConnectorThreadProxy, CancelWhileTheStartIsQueuedReportsNothing)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Record);
    TaskThread user(true);
    RecordingConnectSink sink;
    LogLines logs;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_TCP);
    // Start and cancel share one task on purpose. Even if the network thread connects at once, its
    // result is queued behind this task, and by then the connector is already stopped.
    user.Run([&] {
        connector->AsyncConnect(&sink, CNetAddress(LoopbackPeer::Host(), peer.Port()), nullptr, std::string(),
                                nullptr);
        EXPECT_EQ(connector->CancelConnect(), 0);
        EXPECT_TRUE(connector->IsStopped());
        // A second cancel has nothing left to do.
        EXPECT_EQ(connector->CancelConnect(), 0);
        return 0;
    });
    // The order matters: first the network thread works through the start and the cancel, then the
    // empty task lets the user thread handle whatever was posted back to it. Checking the count
    // earlier could pass simply because nothing had arrived yet.
    KickNet();
    user.Run([] { return 0; });
    EXPECT_EQ(sink.Count(), 0);
    // Both cancels return 0, so the logged flag is what tells them apart: 0 for the one that stops
    // the attempt, 1 for the one that finds it already stopped.
    EXPECT_TRUE(logs.Contains("CThreadProxyConnector::CancelConnect, m_stoppedflag=0"));
    EXPECT_TRUE(logs.Contains("CThreadProxyConnector::CancelConnect, m_stoppedflag=1"));
    ReleaseOn(user, sink, connector);
}

// A result already on its way to the user thread when the caller cancels is
// dropped there, and its transport disconnected with RV_ERROR_NOT_READY.
TEST(ConnectorThreadProxy, ResultPostedBeforeTheCancelIsDroppedAndItsTransportDisconnected)
{
    TaskThread user(true);
    RecordingConnectSink sink;
    LogLines logs;
    CSmartPointer<ScriptedConnector> base(new ScriptedConnector());
    CSmartPointer<CThreadProxyConnector> connector(new CThreadProxyConnector(CT_TCP, base.Get()));
    CSmartPointer<ScriptedTransport> transport(new ScriptedTransport());
    // Nothing is contacted at this address: the scripted base connector records the call, and the
    // outcome is whatever the test passes to Report.
    StartOn(user, connector.Get(), sink, CNetAddress("127.0.0.1", 9));

    // The user thread is busy while the result is posted behind it; when it
    // is free again it cancels first.
    Gate gate;
    // Holds the user thread so that the queue order is fixed: this message with its cancel first,
    // the connect result second. The wait is bounded, so the thread does not hang for good if the
    // gate is not opened.
    user.Queue()->Post(new FuncMsg([&] {
        gate.Wait(10000);
        return connector->CancelConnect();
    }));
    RunOnNet([&] {
        EXPECT_EQ(base->m_connects.load(), 1);
        base->Report(0, transport.Get());
        return 0;
    });
    // The gate is still closed here, so opening and binding the transport happened on the network
    // thread, before the user thread took any part. That is why a dropped result leaves an open
    // transport that has to be disconnected.
    EXPECT_EQ(transport->m_opens.load(), 1);
    EXPECT_EQ(transport->m_binds.load(), 1);
    gate.Open();
    // Queued behind both the cancel and the connect result, so once it returns the result has been
    // handled and a count of 0 is conclusive.
    user.Run([] { return 0; });

    EXPECT_EQ(sink.Count(), 0);
    EXPECT_TRUE(logs.Contains("COnConnectIndicationMsgT::OnEventFire, stopped. m_threadProxy="));
    EXPECT_TRUE(WaitUntil([&] { return transport->m_disconnectReason.load() == RV_ERROR_NOT_READY; }, 10000));
    ReleaseOn(user, sink, connector);
    // The test's own reference to the transport is dropped on the network thread, where the
    // transport was opened and bound.
    RunOnNet([&] {
        transport = nullptr;
        return 0;
    });
}

// The base connector reports success (0), but opening the transport on the network thread fails.
// The open's code then replaces the 0, the caller gets no transport, and the bind step is not
// reached: one open, zero binds.
TEST(ConnectorThreadProxy, FailedOpenDeliversItsCodeWithoutATransport)
{
    TaskThread user(true);
    RecordingConnectSink sink;
    CSmartPointer<ScriptedConnector> base(new ScriptedConnector());
    CSmartPointer<CThreadProxyConnector> connector(new CThreadProxyConnector(CT_TCP, base.Get()));
    CSmartPointer<ScriptedTransport> transport(new ScriptedTransport(RV_ERROR_INVALID_STATE));
    StartOn(user, connector.Get(), sink, CNetAddress("127.0.0.1", 9));
    RunOnNet([&] {
        base->Report(0, transport.Get());
        return 0;
    });
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, RV_ERROR_INVALID_STATE);
    EXPECT_FALSE(sink.At(0).transport);
    EXPECT_EQ(transport->m_opens.load(), 1);
    EXPECT_EQ(transport->m_binds.load(), 0);
    ReleaseOn(user, sink, connector);
    RunOnNet([&] {
        transport = nullptr;
        return 0;
    });
}

// The arguments reach the base connector on the network thread; only a
// positive timeout arms the timer.
TEST(ConnectorThreadProxy, StartCarriesTheArgumentsAndArmsTheTimerOnlyForPositiveTimeouts)
{
    struct Row {
        const char* name;
        // Separates a null timeout pointer from a timeout of zero. Neither arms the timer, but the
        // base connector sees the difference: m_hadTimeout is false for "no timeout" and true for
        // "zero".
        bool hasTimeout;
        CTimeValueWrapper timeout;
        bool armed;
    };
    const std::vector<Row> rows = {
        {"no timeout", false, CTimeValueWrapper(), false},
        {"zero", true, CTimeValueWrapper(0, 0), false},
        {"one microsecond", true, CTimeValueWrapper(0, 1), true},
        {"two seconds", true, CTimeValueWrapper(2, 0), true},
    };
    // Time stands still unless the test moves it. With a running clock the one-microsecond timer
    // could expire before IsScheduledOnNet looks for it.
    CScopedManualTime clock;
    TaskThread user(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingConnectSink sink;
        // Each row needs a new pair, since the cancel at the end of the row leaves the connector
        // unable to start again.
        CSmartPointer<ScriptedConnector> base(new ScriptedConnector());
        CSmartPointer<CThreadProxyConnector> connector(new CThreadProxyConnector(CT_TCP, base.Get()));
        const CNetAddress local("127.0.0.1", 5555);
        StartOn(user, connector.Get(), sink, CNetAddress("peer.test", 1935), row.hasTimeout ? &row.timeout : nullptr,
                "multicast-7", &local);
        EXPECT_EQ(IsScheduledOnNet(connector.Get()), row.armed);
        EXPECT_EQ(base->m_connects.load(), 1);
        EXPECT_TRUE(CThreadWrapper::IsThreadEqual(base->m_connectThread, NetThread()->GetId()));
        EXPECT_EQ(base->m_peer.GetHostName(), "peer.test");
        EXPECT_EQ(base->m_peer.GetPort(), 1935);
        EXPECT_EQ(base->m_multicastId, "multicast-7");
        EXPECT_TRUE(base->m_hadLocalAddr);
        EXPECT_EQ(base->m_hadTimeout.load(), row.hasTimeout);

        user.Run([&] { return connector->CancelConnect(); });
        // The lookup runs on the network thread behind the cancel message, so the timer has been
        // removed and the base connector's cancel counted by the time the next line reads
        // m_cancels.
        EXPECT_FALSE(IsScheduledOnNet(connector.Get()));
        EXPECT_EQ(base->m_cancels.load(), 1);
        ReleaseOn(user, sink, connector);
    }
}

TEST(ConnectorThreadProxy, TimeoutCancelsTheBaseConnectorAndReports20005)
{
    CScopedManualTime clock;
    TaskThread user(true);
    RecordingConnectSink sink;
    CSmartPointer<ScriptedConnector> base(new ScriptedConnector());
    CSmartPointer<CThreadProxyConnector> connector(new CThreadProxyConnector(CT_TCP, base.Get()));
    // 3 seconds and 500000 microseconds make 3500 ms. The clock first moves to 3499 ms, where
    // nothing may be reported, and then by 2 more to 3501 ms, just past the limit.
    const CTimeValueWrapper timeout(3, 500000);
    StartOn(user, connector.Get(), sink, CNetAddress("127.0.0.1", 9), &timeout);

    clock.AdvanceMs(3499);
    // After the clock has moved, the network thread gets a turn to check its timers, and the empty
    // user task then lets a posted result arrive. Without both steps the count of 0 would prove
    // nothing.
    KickNet();
    user.Run([] { return 0; });
    EXPECT_EQ(sink.Count(), 0);
    clock.AdvanceMs(2);
    KickNet();
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_TIMEOUT);
    EXPECT_FALSE(sink.At(0).transport);
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(sink.At(0).thread, user.Get()->GetId()));
    EXPECT_EQ(base->m_cancels.load(), 1);
    // A late result of the base connector finds nobody waiting.
    RunOnNet([&] {
        base->Report(RV_ERROR_NETWORK_CONNECT_ERROR, nullptr);
        return 0;
    });
    user.Run([] { return 0; });
    EXPECT_EQ(sink.Count(), 1);
    ReleaseOn(user, sink, connector);
}

TEST(ConnectorThreadProxy, CancelledConnectorCannotStartAgainAndSays20004)
{
    TaskThread user(true);
    RecordingConnectSink sink;
    CSmartPointer<ScriptedConnector> base(new ScriptedConnector());
    CSmartPointer<CThreadProxyConnector> connector(new CThreadProxyConnector(CT_TCP, base.Get()));
    // The first attempt is started and cancelled within one task, so it reports nothing and the
    // sink is still empty for the second start.
    user.Run([&] {
        connector->AsyncConnect(&sink, CNetAddress("127.0.0.1", 9), nullptr, std::string(), nullptr);
        return connector->CancelConnect();
    });
    StartOn(user, connector.Get(), sink, CNetAddress("127.0.0.1", 9));
    ASSERT_TRUE(sink.WaitCount(1));
    // The refusal belongs to the second start and comes through the sink like other results, not
    // from inside AsyncConnect.
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(sink.At(0).thread, user.Get()->GetId()));
    // The one connect comes from the first attempt; the refused second start does not get as far
    // as the base connector.
    EXPECT_EQ(base->m_connects.load(), 1);
    ReleaseOn(user, sink, connector);
}

TEST(ConnectorThreadProxy, LastReleaseOnTheUserThreadDestroysOnTheNetworkThread)
{
    TaskThread user(true);
    RecordingConnectSink sink;
    // The flag is static and shared by the tests that use ScriptedConnector, so it is reset before
    // the object under observation is created.
    ScriptedConnector::s_destroyed = false;
    CSmartPointer<ScriptedConnector> base(new ScriptedConnector());
    CSmartPointer<CThreadProxyConnector> connector(new CThreadProxyConnector(CT_TCP, base.Get()));
    StartOn(user, connector.Get(), sink, CNetAddress("127.0.0.1", 9));
    RunOnNet([&] {
        base->Report(RV_ERROR_NETWORK_CONNECT_ERROR, nullptr);
        // With the test's reference gone, destroying the connector also destroys the base
        // connector. The thread recorded by its destructor therefore shows where the connector's
        // deletion took place.
        base = nullptr;  // the connector holds the last reference
        return 0;
    });
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_ERROR);
    ReleaseOn(user, sink, connector);
    // The release on the user thread hands the deletion over to the network thread, so it has to
    // be waited for.
    ASSERT_TRUE(WaitUntil([] { return ScriptedConnector::s_destroyed.load(); }, 10000));
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(ScriptedConnector::s_destroyThread, NetThread()->GetId()));
}

// The connector's network thread (a network thread of the test's own, whose
// own work asks for the connection) ends while the attempt runs and the
// connector is still held elsewhere, as at process exit: the attempt goes with
// the thread, its caller is told, and the connector, released afterwards on
// this thread, is deleted here without reaching the thread that is gone.
TEST(ConnectorThreadProxy, HeldBeyondItsNetworkThreadTheAttemptGoesWithTheThread)
{
    auto net = std::make_unique<NetworkThread>();
    // Saved now because the thread object is gone by the time the recorded thread ids are compared
    // with it.
    const CThreadId netId = net->Get()->GetId();
    RecordingConnectSink sink;
    LogLines logs;
    ScriptedConnector::s_destroyed = false;
    CSmartPointer<ScriptedConnector> base(new ScriptedConnector());
    CSmartPointer<CThreadProxyConnector> connector(new CThreadProxyConnector(CT_TCP, base.Get()));
    // A plain pointer that does not keep the object alive. It is valid while the connector holds
    // the base connector, so it must not be used once the thread has been ended by net.reset().
    ScriptedConnector* real = base.Get();
    base = nullptr;  // the connector holds the last reference
    // The call is made on the network thread itself, which makes that thread the caller's thread
    // as well. The failure is therefore expected there, with netId as its thread.
    EXPECT_EQ(net->Run([&] { return connector->AsyncConnect(&sink, CNetAddress("127.0.0.1", 9), nullptr, "", nullptr); }),
              0);
    EXPECT_EQ(real->m_connects.load(), 1);

    // The checks that follow do not wait: the base connector's destruction and the failure report
    // both have to happen on the thread before it is gone.
    net.reset();
    EXPECT_TRUE(ScriptedConnector::s_destroyed.load());
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(ScriptedConnector::s_destroyThread, netId));
    ASSERT_EQ(sink.Count(), 1);
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_ERROR);
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(sink.At(0).thread, netId));

    // The attempt has already ended with its thread, so the cancel has no thread to post to and
    // still returns 0.
    EXPECT_EQ(connector->CancelConnect(), 0);
    connector = nullptr;
    // Releasing a connector whose attempt is still running logs a failed assertion on
    // m_stoppedFlag. Its absence shows that this one counted as stopped when it was released.
    EXPECT_FALSE(logs.Contains("Assert failed"));
}

// Released while the attempt runs: logged, and the late result reaches nobody.
TEST(ConnectorThreadProxy, ReleasedWhileRunningDropsTheLateResult)
{
    TaskThread user(true);
    RecordingConnectSink sink;
    LogLines logs;
    ScriptedConnector::s_destroyed = false;
    // The test keeps the base connector to report through it after the release.
    CSmartPointer<ScriptedConnector> base(new ScriptedConnector());
    CSmartPointer<CThreadProxyConnector> connector(new CThreadProxyConnector(CT_TCP, base.Get()));
    CSmartPointer<ScriptedTransport> transport(new ScriptedTransport());
    StartOn(user, connector.Get(), sink, CNetAddress("127.0.0.1", 9));
    // This is the last reference to the connector. Dropping it on the user thread without a cancel
    // sends the deletion to the network thread, ahead of the task posted next.
    user.Run([&] {
        connector = nullptr;
        return 0;
    });
    EXPECT_TRUE(logs.Contains("Assert failed: m_stoppedFlag"));
    RunOnNet([&] {
        // The destructor cancelled the base connector: it has no sink left.
        EXPECT_EQ(base->m_cancels.load(), 1);
        base->Report(0, transport.Get());
        return 0;
    });
    user.Run([] { return 0; });
    EXPECT_EQ(sink.Count(), 0);
    RunOnNet([&] {
        transport = nullptr;
        base = nullptr;
        return 0;
    });
    // No wait is needed: the connector is already destroyed, so clearing base in the task above
    // dropped the last reference before RunOnNet returned.
    EXPECT_TRUE(ScriptedConnector::s_destroyed.load());
}

// With no network thread to run on, the attempt still ends with RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE on the
// caller's thread instead of leaving it waiting for ever.
TEST(ConnectorThreadProxy, NoNetworkThreadStillReports20004)
{
    CThreadWrapper* net = NetThread();
    ASSERT_NE(net, nullptr);
    net->Stop();
    // Having no message queue is the sign that the network thread can no longer take work. Going
    // on before that could let the start message still be posted, and the attempt would take the
    // normal path.
    ASSERT_TRUE(WaitUntil([&] { return net->GetMsgQueue() == nullptr; }, 10000));
    {
        // The block makes sure that the user thread, the sink and the connector are gone before
        // the core they were created under is reset.
        LogLines logs;
        TaskThread user(true);
        RecordingConnectSink sink;
        CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_TCP);
        user.Run([&] {
            connector->AsyncConnect(&sink, CNetAddress("127.0.0.1", 9), nullptr, std::string(), nullptr);
            EXPECT_EQ(sink.Count(), 0) << "reported from inside AsyncConnect";
            return 0;
        });
        ASSERT_TRUE(sink.WaitCount(1));
        EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
        EXPECT_FALSE(sink.At(0).transport);
        EXPECT_TRUE(CThreadWrapper::IsThreadEqual(sink.At(0).thread, user.Get()->GetId()));
        EXPECT_TRUE(logs.Contains("CThreadProxyConnector::AsyncConnect, cannot start, no network thread!"));
        // The sink and the connector are released on the user thread while it still runs, since
        // that thread ends with the block.
        user.Run([&] {
            sink.Clear();
            connector = nullptr;
            return 0;
        });
    }
    // The next tests get a fresh core with a running network thread.
    CThreadManager::ResetForTesting();
    // The network thread is looked up again instead of using net, which points to a thread of the
    // core that was just replaced.
    ASSERT_NE(CThreadManager::Instance(), nullptr);
    ASSERT_NE(NetThread(), nullptr);
    EXPECT_NE(NetThread()->GetMsgQueue(), nullptr);
}

// ---------------------------------------------------------------------------
// Deletion on another thread.

namespace {

// Records how often and on which thread it is destroyed. The counter is raised before the thread
// id is stored, so a reader on another thread should wait for a later task on the deleting thread,
// not just for the counter, before reading the id.
struct Counted {
    explicit Counted(std::atomic<int>* inDeleted) : deleted(inDeleted) {}
    ~Counted()
    {
        ++*deleted;
        thread = CThreadWrapper::GetCurrentThreadId();
    }
    // Points to a counter owned by the test, which has to outlive the object.
    std::atomic<int>* deleted;
    // Static because it is read after the object has been deleted; it holds the thread of the
    // latest deletion.
    static inline CThreadId thread{};
};

// Used without being started, so there is no message queue for Launch to post to.
class QueuelessThread : public CThreadWrapper {
public:
    void OnThreadRun() override {}
    void OnThreadExit() override {}
};

} // namespace

TEST(ConnectorMsgDel, DeletesOnTheTargetThreadOnce)
{
    TaskThread target(false);
    std::atomic<int> deleted{0};
    Gate gate;
    // Keeps the target thread busy so that the message stays queued. Without this it could run and
    // delete itself before the second Launch, which would then be called on a freed object.
    target.Queue()->Post(new FuncMsg([&] {
        gate.Wait(10000);
        return 0;
    }));
    LogLines logs;
    // Allocated with new and not deleted here: once launched, the message is disposed of on the
    // target thread together with the object it carries.
    CMsgDelT<Counted>* msg = new CMsgDelT<Counted>(new Counted(&deleted));
    EXPECT_EQ(msg->Launch(target.Get()), 0);
    // Still queued behind the busy message: a second launch is refused.
    EXPECT_EQ(msg->Launch(target.Get()), RV_ERROR_ALREADY_INITIALIZED);
    EXPECT_TRUE(logs.Contains("Assert failed: !m_haveLaunched"));
    EXPECT_EQ(deleted.load(), 0);
    gate.Open();
    target.Run([] { return 0; });
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(Counted::thread, target.Get()->GetId()));
}

TEST(ConnectorMsgDel, RefusedLaunchesLeaveTheMessageToItsCreator)
{
    std::atomic<int> deleted{0};
    LogLines logs;
    {
        // It can live on the stack because both launches below are refused before anything is
        // posted, so ownership stays here and the destructor deletes the object at the end of the
        // block.
        CMsgDelT<Counted> msg(new Counted(&deleted));
        EXPECT_EQ(msg.Launch(nullptr), RV_ERROR_INVALID_ARG);
        EXPECT_TRUE(logs.Contains("Assert failed: inThread"));
        QueuelessThread queueless;
        EXPECT_EQ(msg.Launch(&queueless), RV_ERROR_NOT_AVAILABLE);
        EXPECT_FALSE(msg.HaveLaunched());
        EXPECT_EQ(deleted.load(), 0);
    }
    // Destroyed unfired, it still deletes its object.
    EXPECT_EQ(deleted.load(), 1);
}

TEST(ConnectorMsgDel, PostRefusedByAStoppedThreadStillDeletesTheObject)
{
    std::atomic<int> deleted{0};
    TaskThread target(false);
    target.Get()->Stop();
    // Waits for the thread to end, so the post is certain to meet a stopped thread and cannot be
    // handled by one still finishing its work.
    target.Get()->Join();
    // Unlike a launch refused for a null thread or a missing queue, this one fails after the
    // message has been handed over. Despite the error code, msg must neither be used nor deleted
    // after Launch.
    CMsgDelT<Counted>* msg = new CMsgDelT<Counted>(new Counted(&deleted));
    // The queue took the message and disposed of it.
    EXPECT_NE(msg->Launch(target.Get()), 0);
    EXPECT_EQ(deleted.load(), 1);
}
