// The connector factory: plain types give thread-proxy connectors over the
// base connectors, the detection type tries the proxy and then the direct
// connection, and everything else is refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "connectorimp.h"
#include "detectionconnector.h"
#include "loopback_peer.h"
#include "netthreadmgr.h"
#include "proxyconnector.h"
#include "test_connector_support.h"
#include "threadproxytransport.h"
#include "tpmgr.h"
#include "transportimp.h"

using namespace hvtest;

namespace {

// Makes a connector through the factory and returns it under a smart pointer. CreateConnector
// hands its caller one reference, so the raw pointer's reference is dropped once the smart pointer
// has its own. The release tests raw, not the cast result, so a connector of the wrong type is
// still released and the caller gets an empty pointer.
CSmartPointer<CThreadProxyConnector> Create(uint32_t inType)
{
    IConnector* raw = nullptr;
    EXPECT_EQ(CTPMgr::Instance()->CreateConnector(inType, raw, 0), 0);
    CSmartPointer<CThreadProxyConnector> connector(dynamic_cast<CThreadProxyConnector*>(raw));
    EXPECT_NE(connector.Get(), nullptr);
    if (raw)
        raw->ReleaseReference();  // the smart pointer holds it now
    return connector;
}

// Starts the connector from the user thread and waits for its one report.
Indication ConnectFrom(const TaskThread& inUser, CThreadProxyConnector* inConnector, RecordingConnectSink& inSink,
                       uint16_t inPort)
{
    // The connect has to be issued on the user thread, because that is the thread on which the
    // report is expected back.
    inUser.Run([&] {
        inConnector->AsyncConnect(&inSink, CNetAddress("127.0.0.1", inPort), nullptr, std::string(), nullptr);
        return 0;
    });
    EXPECT_TRUE(inSink.WaitCount(1));
    // A wait that ran out leaves no entry to read, so a default Indication goes back and the
    // caller's own checks carry on from there.
    return inSink.Count() > 0 ? inSink.At(0) : Indication();
}

} // namespace

TEST(TPMgr, InstanceIsOneObjectAndMakesTheNetworkThreadManager)
{
    CTPMgr* first = CTPMgr::Instance();
    EXPECT_EQ(first, CTPMgr::Instance());
    EXPECT_NE(CNetworkThreadManager::Instance(), nullptr);
}

// The proxy layer registers its connector with the connection wrappers when
// the connector factory or the proxy manager is made.
TEST(TPMgr, FactoryAndProxyManagerRegisterTheProxyConnector)
{
    struct Row {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Row> rows = {
        {"connector factory", [] { CTPMgr made; }},
        {"proxy manager", [] { CProxyManager made; }},
    };
    // The exact type that a registered factory has to produce. The cast below fails for a
    // connector of another kind, not only for a missing one.
    typedef CProxyConnectorT<CConnectorWrapper, CTcpTransport, CTcpSocket> ProxyConnector;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts with no factory registered. Otherwise the registration left by the row
        // before would let the first Initialize succeed and the second row would prove nothing.
        ProxyConnectorFactoryScope none(nullptr);
        CSmartPointer<CConnectorWrapper> before(new CConnectorWrapper());
        EXPECT_EQ(before->Initialize(CT_PROXY), RV_ERROR_NOT_AVAILABLE);
        // The object is a local of the lambda and is gone when this returns, so the registration
        // has to outlast the object that made it.
        row.make();
        CSmartPointer<CConnectorWrapper> after(new CConnectorWrapper());
        ASSERT_EQ(after->Initialize(CT_PROXY), 0);
        EXPECT_NE(dynamic_cast<ProxyConnector*>(after->GetInternalConnector()), nullptr);
    }
}

TEST(TPMgr, TcpTypeGivesAThreadProxyOverADirectConnection)
{
    LoopbackPeer peer;
    TaskThread user(true);
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = Create(CT_TCP);
    ASSERT_TRUE(connector);
    // The proxy answers with the type asked of the factory, although it is itself a wrapper around
    // another connector.
    EXPECT_EQ(connector->GetConnectionType(), static_cast<uint32_t>(CT_TCP));

    Indication ind = ConnectFrom(user, connector.Get(), sink, peer.Port());
    EXPECT_EQ(ind.result, 0);
    // The report must arrive on the thread that called AsyncConnect, not on the thread that made
    // the connection.
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(ind.thread, user.Get()->GetId()));
    ASSERT_NE(dynamic_cast<CThreadProxyTransport*>(ind.transport.Get()), nullptr);
    // The transport is questioned and its last local reference dropped on the user thread it was
    // reported to. The lower transport is only inspected, so it is not released here.
    user.Run([&] {
        ITransport* lower = nullptr;
        EXPECT_EQ(ind.transport->GetOption(TP_OPT_LOWER_TRANSPORT, &lower), 0);
        EXPECT_NE(dynamic_cast<CTcpTransport*>(lower), nullptr);
        ind.transport = nullptr;
        return 0;
    });
    EXPECT_TRUE(peer.WaitAccepted(1));
    ReleaseOn(user, sink, connector);
}

TEST(TPMgr, RefusedTypesLeaveTheOutPointerEmpty)
{
    struct Case {
        uint32_t type;
        const char* log;
    };
    // The logs print types in decimal: 0x22 is 34, and 0x10020 is 65536 + 32 = 65568. The last row
    // is logged as 5 although 0x10005 was asked for, which shows that the 0x10000 bit is taken off
    // before the base connector is made.
    const std::vector<Case> cases = {
        {0, "CTPMgr::CreateBaseConnector, invalid type=0"},
        {3, "CTPMgr::CreateBaseConnector, invalid type=3"},
        {0x22, "CTPMgr::CreateBaseConnector, invalid type=34"},
        // Attribute bits that the TP tests do not accept.
        {0x10020, "CTPMgr::CreateTPConnector, can't create the connector, type=65568"},
        {0x20001, "CTPMgr::CreateTPConnector, can't create the connector, type=131073"},
        // A TP type over an unknown base type fails on the base.
        {0x10005, "CTPMgr::CreateBaseConnector, invalid type=5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A fresh capture for each row, so that a line logged for an earlier type cannot satisfy
        // this one.
        LogLines logs;
        IConnector* out = nullptr;
        EXPECT_EQ(CTPMgr::Instance()->CreateConnector(c.type, out, 0), RV_ERROR_INVALID_ARG);
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(logs.Contains(c.log));
    }
}

TEST(TPMgr, BaseConnectorRefusesAttributeBits)
{
    LogLines logs;
    IConnector* out = nullptr;
    // 0x10001 still carries the 0x10000 bit. CreateConnector strips it for the base, so a direct
    // caller must do the same or be refused.
    EXPECT_EQ(CTPMgr::Instance()->CreateBaseConnector(0x10001, out), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(logs.Contains("Assert failed: OS_BIT_DISABLED(inConnType, CT_ATTR_MASK)"));
}

TEST(TPMgr, FilledOutPointerIsReportedAndOverwritten)
{
    LogLines logs;
    CSmartPointer<CThreadProxyConnector> previous = Create(CT_UDP);
    // Only a raw alias. The smart pointer keeps the first connector alive, so overwriting the
    // alias does not lose it.
    IConnector* out = previous.Get();
    // The assertion only logs: the call goes on, returns 0 and stores a new connector, which the
    // test must release itself.
    EXPECT_EQ(CTPMgr::Instance()->CreateConnector(CT_TCP, out, 0), 0);
    EXPECT_TRUE(logs.Contains("Assert failed: outConnector==NULL"));
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, static_cast<IConnector*>(previous.Get()));
    out->ReleaseReference();
    previous = nullptr;
    FlushTimers(NetThread());
}

TEST(TPMgr, DetectionTypeHasTheProxyThenTheDirectCandidate)
{
    IConnector* base = nullptr;
    ASSERT_EQ(CTPMgr::Instance()->CreateBaseConnector(CT_DETECTION, base), 0);
    // A second view of base without a reference of its own, so it is valid only until base is
    // released below.
    CDetectionConnector* detection = dynamic_cast<CDetectionConnector*>(base);
    ASSERT_NE(detection, nullptr);
    EXPECT_EQ(detection->GetCandidateTypes(), (std::vector<uint32_t>{CT_PROXY, CT_TCP}));
    // Its deletion waits for a zero-delay timer of the releasing thread.
    RunOnNet([&] { return static_cast<int>(base->ReleaseReference()); });
    FlushTimers(NetThread());
}

// With no proxy configured the proxied candidate fails and the direct one
// carries the connection.
TEST(TPMgr, DetectionFallsBackToTheDirectConnection)
{
    LoopbackPeer peer;
    RecordingConnectSink sink;
    CSmartPointer<CDetectionConnector> detection;
    // This connector comes straight from CreateBaseConnector with no thread proxy around it, so
    // the test itself has to make every call to it on the network thread.
    RunOnNet([&] {
        IConnector* base = nullptr;
        EXPECT_EQ(CTPMgr::Instance()->CreateBaseConnector(CT_DETECTION, base), 0);
        detection = dynamic_cast<CDetectionConnector*>(base);
        base->ReleaseReference();
        detection->AsyncConnect(&sink, CNetAddress("127.0.0.1", peer.Port()), nullptr, std::string(), nullptr);
        return 0;
    });
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, 0);
    EXPECT_TRUE(sink.At(0).transport);
    // The sink is given the detection connector as the id, not the inner candidate that made the
    // connection.
    EXPECT_EQ(sink.At(0).id, static_cast<IAcceptorConnectorId*>(detection.Get()));
    RunOnNet([&] {
        // Both types in this order show that the proxy was really tried first. A successful result
        // alone would not tell.
        EXPECT_EQ(detection->GetStartedTypes(), (std::vector<uint32_t>{CT_PROXY, CT_TCP}));
        sink.At(0).transport->Disconnect(0);
        sink.Clear();
        detection = nullptr;
        return 0;
    });
    FlushTimers(NetThread());
    EXPECT_TRUE(peer.WaitAccepted(1));
}

TEST(TPMgr, DetectionReportsTheLastFailureWhenEveryCandidateFails)
{
    RefusingPort refusing;
    TaskThread user(true);
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = Create(CT_DETECTION);
    ASSERT_TRUE(connector);
    Indication ind = ConnectFrom(user, connector.Get(), sink, refusing.Port());
    EXPECT_EQ(ind.result, RV_ERROR_NETWORK_CONNECT_ERROR);
    EXPECT_FALSE(ind.transport);
    // Two candidates failed, but the caller hears of it once.
    EXPECT_EQ(sink.Count(), 1);
    ReleaseOn(user, sink, connector);
}

TEST(TPMgr, DetectionThroughTheFactoryConnectsFromAUserThread)
{
    LoopbackPeer peer;
    TaskThread user(true);
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = Create(CT_DETECTION);
    ASSERT_TRUE(connector);
    Indication ind = ConnectFrom(user, connector.Get(), sink, peer.Port());
    EXPECT_EQ(ind.result, 0);
    // Here the detection connector sits behind the thread proxy, so the user gets a proxy
    // transport whichever candidate connected.
    EXPECT_NE(dynamic_cast<CThreadProxyTransport*>(ind.transport.Get()), nullptr);
    user.Run([&] {
        ind.transport = nullptr;
        return 0;
    });
    EXPECT_TRUE(peer.WaitAccepted(1));
    ReleaseOn(user, sink, connector);
}
