// The detection connector: the proxied candidate first, then the direct one,
// each with its share of the caller's timeout and a 10-second guard, and one
// indication per attempt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detectionconnector.h"
#include "loopback_peer.h"
#include "proxy_auth_test_support.h"
#include "squid_peer.h"
#include "test_connector_support.h"
#include "timesource.h"
#include "tpmgr.h"

using namespace hvtest;

namespace {

// A detection connector as the factory builds it, driven on the network thread.
class DetectionRig {
public:
    // The factory hands out a counted base pointer. The rig takes its own reference first and
    // gives the factory's back after that, so the count stays above zero in between.
    DetectionRig()
    {
        // Proxy and credential settings are shared by the whole process. Because the constructor
        // resets them, a test has to set its proxy text after it has built the rig.
        ResetProxyAndCredentialState();
        RunOnNet([&] {
            IConnector* base = nullptr;
            EXPECT_EQ(CTPMgr::Instance()->CreateBaseConnector(CT_DETECTION, base), 0);
            m_detection = dynamic_cast<CDetectionConnector*>(base);
            if (base)
                base->ReleaseReference();
            return 0;
        });
    }
    // Candidates of the test's choice instead of the factory's.
    explicit DetectionRig(const std::vector<uint32_t>& inTypes)
    {
        ResetProxyAndCredentialState();
        RunOnNet([&] {
            m_detection = new CDetectionConnector();
            // A type that cannot be made is not noticed here; it shows up later as a failed
            // candidate in the indication.
            for (uint32_t type : inTypes)
                m_detection->AddConnection(type, std::string(), nullptr);
            return 0;
        });
    }
    // Teardown runs on the network thread in a fixed order: stop the attempt, disconnect the
    // transports the sink still records, drop those references, then let go of the connector.
    ~DetectionRig()
    {
        RunOnNet([&] {
            // The pointer is null when the factory did not deliver a detection connector; the
            // remaining steps still have to run.
            if (m_detection)
                m_detection->CancelConnect();
            for (int i = 0; i < m_sink.Count(); ++i) {
                if (m_sink.At(i).transport)
                    m_sink.At(i).transport->Disconnect(0);
            }
            m_sink.Clear();
            m_detection = nullptr;
            return 0;
        });
        // Work that the release left on the network thread's timers finishes before the shared
        // proxy state is reset for the next test.
        FlushTimers(NetThread());
        ResetProxyAndCredentialState();
    }

    // The sink is checked inside the same task that starts the attempt. The network thread is
    // still busy with this task, so a nonzero count can only come from a call made within
    // AsyncConnect, not from a later timer.
    void Start(uint16_t inPort, const CTimeValueWrapper* inTimeout = nullptr)
    {
        RunOnNet([&] {
            m_detection->AsyncConnect(&m_sink, CNetAddress("127.0.0.1", inPort), inTimeout, std::string(), nullptr);
            EXPECT_EQ(m_sink.Count(), 0) << "reported from inside AsyncConnect";
            return 0;
        });
    }
    // The list is copied on the network thread, where the attempt extends it, so the test thread
    // gets a consistent snapshot.
    std::vector<uint32_t> StartedTypes()
    {
        std::vector<uint32_t> types;
        RunOnNet([&] {
            types = m_detection->GetStartedTypes();
            return 0;
        });
        return types;
    }
    CTimeValueWrapper CandidateTimeout()
    {
        CTimeValueWrapper timeout;
        RunOnNet([&] {
            timeout = m_detection->GetCandidateTimeout();
            return 0;
        });
        return timeout;
    }
    IAcceptorConnectorId* Id() const { return m_detection.Get(); }

    CSmartPointer<CDetectionConnector> m_detection;
    RecordingConnectSink m_sink;
};

// The same text serves as the proxy setting, as the CONNECT target in the Squid log and as the
// address in the connector's log line.
std::string ProxyText(uint16_t inPort)
{
    return "127.0.0.1:" + std::to_string(inPort);
}

} // namespace

TEST(DetectionConnector, ProxyCandidateWinsThroughSquid)
{
    SquidPeer::Options options;
    // With basic authentication off the first CONNECT is accepted, which is why the access log
    // below holds a single 200 entry and no challenge.
    options.basic = false;
    SquidPeer squid(options);
    ASSERT_TRUE(squid.Ok()) << squid.Error();
    LoopbackPeer echo;
    DetectionRig rig;
    ASSERT_EQ(CGetProxyInfoFromUpperLayer::Instance()->SetProxyText(0, squid.HostAndPort()), 0);
    rig.Start(echo.Port());
    ASSERT_TRUE(rig.m_sink.WaitCount(1));
    Indication ind = rig.m_sink.At(0);
    EXPECT_EQ(ind.result, 0);
    EXPECT_EQ(ind.id, rig.Id());
    // The direct candidate must not start once the proxied one has connected.
    EXPECT_EQ(rig.StartedTypes(), std::vector<uint32_t>{CT_PROXY});
    RecordingTransportSink data;
    RunOnNet([&] {
        EXPECT_EQ(ind.transport->OpenWithSink(&data), 0);
        CDataPackage package(5, "proxy", CDataPackage::DONT_DELETE, 5);
        return ind.transport->SendData(package);
    });
    // Five bytes go out and five come back, so the tunnel is proved in both directions.
    EXPECT_TRUE(data.WaitReceived(5));
    // The data sink is declared after the rig and so is destroyed before it. The transport is
    // disconnected here, while its sink still exists.
    RunOnNet([&] {
        ind.transport->Disconnect(0);
        ind.transport = nullptr;
        return 0;
    });
    EXPECT_EQ(squid.WaitAccessLog(1), std::vector<std::string>{"CONNECT " + ProxyText(echo.Port()) + " 200 -"});
}

TEST(DetectionConnector, FailingProxyFallsBackToTheDirectConnection)
{
    // A refusal ends the proxied candidate, so the fallback needs no caller timeout.
    RefusingPort deadProxy;
    LoopbackPeer echo;
    DetectionRig rig;
    ASSERT_EQ(CGetProxyInfoFromUpperLayer::Instance()->SetProxyText(0, ProxyText(deadProxy.Port())), 0);
    rig.Start(echo.Port());
    ASSERT_TRUE(rig.m_sink.WaitCount(1));
    EXPECT_EQ(rig.m_sink.At(0).result, 0);
    EXPECT_EQ(rig.m_sink.At(0).id, rig.Id());
    EXPECT_TRUE(rig.m_sink.At(0).transport);
    EXPECT_EQ(rig.StartedTypes(), (std::vector<uint32_t>{CT_PROXY, CT_TCP}));
    // The peer's own count confirms that the reported transport reached it.
    EXPECT_TRUE(echo.WaitAccepted(1));
}

TEST(DetectionConnector, TimeoutIsSplitEvenlyOverTheCandidates)
{
    struct Row {
        const char* name;
        bool hasTimeout;
        CTimeValueWrapper timeout;
        // Expected share in microseconds. It is counted in whole milliseconds: 3 s and 1999 us is
        // 3001 ms, half of that is cut to 1500 ms, giving 1500000. One millisecond halves to 0.
        int64_t expectUsec;
    };
    const std::vector<Row> rows = {
        {"none", false, CTimeValueWrapper(), 0},
        {"one second", true, CTimeValueWrapper(1, 0), 500000},
        {"one millisecond", true, CTimeValueWrapper(0, 1000), 0},
        {"twenty seconds", true, CTimeValueWrapper(20, 0), 10000000},
        {"remainder dropped", true, CTimeValueWrapper(3, 1999), 1500000},
    };
    StalledListener stalled;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DetectionRig rig;
        // A null pointer means that the caller set no limit, which is a different input from a
        // timeout of zero.
        rig.Start(stalled.Port(), row.hasTimeout ? &row.timeout : nullptr);
        EXPECT_EQ(rig.CandidateTimeout().GetTotalInUsec(), row.expectUsec);
    }
    // Without a timeout the share of the previous attempt stays.
    DetectionRig rig;
    // 4000 ms over two candidates gives 2000 ms each, and the second start, with a null timeout,
    // must leave that value alone.
    const CTimeValueWrapper four(4, 0);
    rig.Start(stalled.Port(), &four);
    rig.Start(stalled.Port(), nullptr);
    EXPECT_EQ(rig.CandidateTimeout().GetTotalInUsec(), 2000000);
}

// A proxy that never answers: the guard counts the candidate as failed after
// ten seconds and the direct candidate carries the connection.
TEST(DetectionConnector, GuardTimerEndsAStalledCandidate)
{
    // Declared first, so the rig's timers are both scheduled and torn down on the manual clock.
    CScopedManualTime clock;
    StalledListener stalledProxy;
    LoopbackPeer echo;
    LogLines logs;
    DetectionRig rig;
    ASSERT_EQ(CGetProxyInfoFromUpperLayer::Instance()->SetProxyText(0, ProxyText(stalledProxy.Port())), 0);
    rig.Start(echo.Port());
    // One millisecond short of the guard nothing may have changed; the further 2 ms bring the
    // total to 10001 and past it.
    clock.AdvanceMs(9999);
    // Each clock step is followed by a kick, so that the network thread looks at its timers under
    // the new time.
    KickNet();
    EXPECT_EQ(rig.m_sink.Count(), 0);
    EXPECT_EQ(rig.StartedTypes(), std::vector<uint32_t>{CT_PROXY});
    clock.AdvanceMs(2);
    KickNet();
    ASSERT_TRUE(rig.m_sink.WaitCount(1));
    EXPECT_EQ(rig.m_sink.At(0).result, 0);
    EXPECT_EQ(rig.StartedTypes(), (std::vector<uint32_t>{CT_PROXY, CT_TCP}));
    // The logged address is the destination, not the proxy that stalled.
    EXPECT_TRUE(logs.Contains("CDetectionConnector::CConnectorItem::OnTimer, connect timeout,address=" +
                              ProxyText(echo.Port())));
}

// Each candidate's own timeout ends it with RV_ERROR_NETWORK_CONNECT_TIMEOUT; when every candidate
// failed, the last one's code is reported.
TEST(DetectionConnector, CandidateTimeoutMovesOnAndTheLastCodeIsReported)
{
    struct Row {
        const char* name;
        bool directRefused;
        int result;
    };
    // Both rows time out on the proxy; only the second also fails directly, so its code must be
    // the refusal and not the earlier timeout.
    const std::vector<Row> rows = {
        {"direct connects", false, 0},
        {"direct refused", true, RV_ERROR_NETWORK_CONNECT_ERROR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CScopedManualTime clock;
        StalledListener stalledProxy;
        LoopbackPeer echo;
        RefusingPort refusing;
        DetectionRig rig;
        ASSERT_EQ(CGetProxyInfoFromUpperLayer::Instance()->SetProxyText(0, ProxyText(stalledProxy.Port())), 0);
        // Two seconds over two candidates is 1000 ms each: at 999 ms only the proxy has started,
        // at 1001 ms the direct one has too.
        const CTimeValueWrapper timeout(2, 0);
        rig.Start(row.directRefused ? refusing.Port() : echo.Port(), &timeout);
        clock.AdvanceMs(999);
        KickNet();
        EXPECT_EQ(rig.StartedTypes(), std::vector<uint32_t>{CT_PROXY});
        clock.AdvanceMs(2);
        KickNet();
        ASSERT_TRUE(rig.m_sink.WaitCount(1));
        EXPECT_EQ(rig.m_sink.At(0).result, row.result);
        EXPECT_EQ(rig.m_sink.At(0).id, rig.Id());
        EXPECT_EQ(rig.StartedTypes(), (std::vector<uint32_t>{CT_PROXY, CT_TCP}));
    }
}

TEST(DetectionConnector, CandidatesThatCannotBeMadeStillEndWithAnIndication)
{
    struct Row {
        const char* name;
        std::vector<uint32_t> types;
        int result;
        // A candidate that could not be made does not appear among the started ones.
        std::vector<uint32_t> started;
    };
    const std::vector<Row> rows = {
        {"no candidate can be made", {0x99, 0x98}, RV_ERROR_INVALID_ARG, {}},
        {"the direct one can", {0x99, CT_TCP}, 0, {CT_TCP}},
    };
    LoopbackPeer echo;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DetectionRig rig(row.types);
        // Start also checks that nothing is reported from inside the call, even when no candidate
        // can be made.
        rig.Start(echo.Port());
        ASSERT_TRUE(rig.m_sink.WaitCount(1));
        EXPECT_EQ(rig.m_sink.At(0).result, row.result);
        EXPECT_EQ(rig.m_sink.At(0).id, rig.Id());
        EXPECT_EQ(rig.StartedTypes(), row.started);
        // Once the pending timers have run, a second indication for the same attempt would show in
        // the count.
        FlushTimers(NetThread());
        EXPECT_EQ(rig.m_sink.Count(), 1);
    }
}

// Without a proxy the proxied candidate fails at once (RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE) and the direct
// one starts without waiting for the guard; cancelling it reports nothing.
TEST(DetectionConnector, CancelWhileTheDirectCandidateConnectsReportsNothing)
{
    CScopedManualTime clock;
    StalledListener stalled;
    DetectionRig rig;
    rig.Start(stalled.Port());
    // The manual clock has not moved, so the second candidate cannot owe its start to the guard or
    // to a timeout.
    ASSERT_TRUE(WaitUntil([&] { return rig.StartedTypes().size() == 2; }, 10000));
    EXPECT_EQ(rig.StartedTypes(), (std::vector<uint32_t>{CT_PROXY, CT_TCP}));
    RunOnNet([&] {
        EXPECT_TRUE(rig.m_detection->IsRunning());
        return rig.m_detection->CancelConnect();
    });
    // Twenty seconds is well past the ten-second guard, so a timer that survived the cancel would
    // fire here.
    clock.AdvanceMs(20000);
    KickNet();
    FlushTimers(NetThread());
    EXPECT_EQ(rig.m_sink.Count(), 0);
    RunOnNet([&] {
        EXPECT_FALSE(rig.m_detection->IsRunning());
        // Cancelling has to reach each candidate: none may stay started or keep its guard
        // scheduled.
        for (const auto& item : rig.m_detection->GetCandidates()) {
            EXPECT_FALSE(item->IsStarted());
            EXPECT_FALSE(item->GetGuardTimer().IsScheduled());
        }
        return 0;
    });
}
