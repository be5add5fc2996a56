// The base connector wrapper and the direct TCP connector, on real loopback
// sockets, driven from the network thread itself.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <atomic>
#include <string>
#include <vector>

#include "connectorimp.h"
#include "datapackage.h"
#include "dnsmanager.h"
#include "loopback_peer.h"
#include "tcpconnector.h"
#include "test_connector_support.h"
#include "timesource.h"
#include "transportimp.h"
#include "utiltemplate.h"

using namespace hvtest;

namespace {

CThreadId NetId()
{
    return NetThread()->GetId();
}

// Starts an attempt of the connector on the network thread and checks that
// nothing was reported from inside the call.
void StartOnNet(CThreadProxyConnector* inConnector, RecordingConnectSink& inSink, const CNetAddress& inPeer,
                const CTimeValueWrapper* inTimeout = nullptr)
{
    // The network loop cannot turn until this function returns, so a count above zero could only
    // come from a synchronous report. The result of AsyncConnect is not looked at, since the tests
    // expect failures through the sink; the sink must outlive the attempt.
    RunOnNet([&] {
        inConnector->AsyncConnect(&inSink, inPeer, inTimeout, std::string(), nullptr);
        EXPECT_EQ(inSink.Count(), 0) << "reported from inside AsyncConnect";
        return 0;
    });
}

// Counts the lists of all hosts together. The exact values expected below hold because
// ScriptedResolver empties the cache when it is made.
size_t CachedLists()
{
    return CSingletonT<CDnsManager>::Instance()->GetCachedAddrInfoCount();
}

} // namespace

// Follows one attempt from start to finish on the network thread: the report, the type of the
// transport, an echo through it, and the close as the peer sees it.
TEST(ConnectorTcp, NetworkThreadCallerGetsAnOpenableTcpTransport)
{
    LoopbackPeer peer;
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_TCP);
    StartOnNet(connector.Get(), sink, CNetAddress(LoopbackPeer::Host(), peer.Port()));

    ASSERT_TRUE(sink.WaitCount(1));
    Indication ind = sink.At(0);
    EXPECT_EQ(ind.result, 0);
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(ind.thread, NetId()));
    // The id is the proxy connector the test holds, not the base connector inside it. The cast
    // matters because the address of the interface part may differ from that of the whole object.
    EXPECT_EQ(ind.id, static_cast<IAcceptorConnectorId*>(connector.Get()));
    ASSERT_NE(dynamic_cast<CTcpTransport*>(ind.transport.Get()), nullptr);
    EXPECT_TRUE(connector->IsStopped());
    EXPECT_TRUE(peer.WaitAccepted(1));

    // The transport is open for use: an echo goes through it.
    RecordingTransportSink data;
    RunOnNet([&] {
        EXPECT_EQ(ind.transport->OpenWithSink(&data), 0);
        // The package points straight at the string literal, so it must not try to free the data.
        CDataPackage pkg(5, "hello", CDataPackage::DONT_DELETE, 5);
        EXPECT_EQ(ind.transport->SendData(pkg), 0);
        return 0;
    });
    EXPECT_TRUE(data.WaitReceived(5));
    EXPECT_EQ(data.Received(), "hello");

    // This copy is a reference of its own. It is dropped on the network thread before the release,
    // so the transport does not live on past it and end on the test thread.
    RunOnNet([&] {
        ind.transport = nullptr;
        return 0;
    });
    ReleaseOnNet(sink, connector);
    // Seeing the close from the peer's side shows that the socket itself is gone, not just the
    // references to it.
    EXPECT_TRUE(peer.WaitClosedByClient(1));
}

// A refused connect is not a connection: the connector reads the socket's
// pending error and walks on to the next address of the list.
TEST(ConnectorTcp, RefusedFirstAddressMovesOnToTheNextAddress)
{
    ScriptedResolver resolver;
    RefusingPort refusing;
    LoopbackPeer peer;
    // The refusing address comes first, so success is possible only by moving on. Each entry
    // carries its own port, which is how one host name leads to two different listeners.
    resolver.SetAddrList("walk.test", {LoopbackAddr(refusing.Port()), LoopbackAddr(peer.Port())});
    LogLines logs;

    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_TCP);
    StartOnNet(connector.Get(), sink, CNetAddress("walk.test", peer.Port()));

    ASSERT_TRUE(sink.WaitCount(1));
    Indication ind = sink.At(0);
    EXPECT_EQ(ind.result, 0);
    ASSERT_TRUE(ind.transport);
    EXPECT_TRUE(peer.WaitAccepted(1));
    RunOnNet([&] {
        CNetAddress connectedTo;
        EXPECT_EQ(ind.transport->GetOption(TP_OPT_TRANSPORT_PEER_ADDR, &connectedTo), 0);
        // The port tells the two loopback addresses apart: only the second entry has the peer's.
        EXPECT_EQ(connectedTo.GetPort(), peer.Port());
        // Dropped here, on the network thread, so that ReleaseOnNet gives up the last reference.
        ind.transport = nullptr;
        return 0;
    });
    // The refusal of the first address is logged, whether it came at once or
    // through the reactor.
    EXPECT_TRUE(logs.Contains("CTcpConnector::OnOutput, connect failed! err=" + std::to_string(ECONNREFUSED)) ||
                logs.Contains("CTcpConnector::Connect_i after connect, error=" + std::to_string(ECONNREFUSED)));
    // The list stays cached: one of its addresses worked.
    EXPECT_EQ(CachedLists(), 1u);
    // One lookup served both addresses: moving on uses the list in hand and does not resolve
    // again.
    EXPECT_EQ(resolver.AddrInfoCalls(), 1);
    ReleaseOnNet(sink, connector);
}

TEST(ConnectorTcp, EveryAddressRefusedReports20001AndForgetsTheList)
{
    struct Row {
        const char* name;
        int addresses;
    };
    const std::vector<Row> rows = {{"one address", 1}, {"two addresses", 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so every row starts with an empty cache and its own script.
        ScriptedResolver resolver;
        RefusingPort first;
        // Opened in both rows but listed only in the second, where the attempt has to fail twice
        // before it reports.
        RefusingPort second;
        std::vector<sockaddr_in> list = {LoopbackAddr(first.Port())};
        if (row.addresses == 2)
            list.push_back(LoopbackAddr(second.Port()));
        resolver.SetAddrList("refused.test", list);
        LogLines logs;

        RecordingConnectSink sink;
        CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_TCP);
        StartOnNet(connector.Get(), sink, CNetAddress("refused.test", first.Port()));

        ASSERT_TRUE(sink.WaitCount(1));
        // With two addresses this must be one report for the whole list, not one for each refusal.
        EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_ERROR);
        EXPECT_FALSE(sink.At(0).transport);
        EXPECT_TRUE(logs.Contains("CTcpConnector::Connect_i, connect() failed! ip=refused.test"));
        // Every address failed: the next attempt resolves again.
        EXPECT_EQ(CachedLists(), 0u);
        // Gives the loop further passes in which a stray second report would show up.
        KickNet();
        EXPECT_EQ(sink.Count(), 1);
        ReleaseOnNet(sink, connector);
    }
}

// There is no second address to fall back on here, so the first refusal has to end the attempt
// with an error and without a transport.
TEST(ConnectorTcp, RefusedLiteralAddressIsNotReportedAsConnected)
{
    RefusingPort refusing;
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_TCP);
    StartOnNet(connector.Get(), sink, CNetAddress("127.0.0.1", refusing.Port()));

    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_ERROR);
    EXPECT_FALSE(sink.At(0).transport);
    ReleaseOnNet(sink, connector);
}

// Attempts that cannot start are reported as RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE from the network thread's
// loop, after AsyncConnect has returned.
TEST(ConnectorTcp, AttemptThatCannotStartReports20004AfterTheCall)
{
    struct Row {
        const char* name;
        uint32_t type;
        const char* host;
        long port;
    };
    const std::vector<Row> rows = {
        {"port 0", CT_TCP, "127.0.0.1", 0},
        {"any address", CT_TCP, "0.0.0.0", 80},
        {"unresolvable host", CT_TCP, "nowhere.test", 80},
    };
    // Left without any entries, so "nowhere.test" gets EAI_NONAME. It is shared by all rows, which
    // lets the lookups be added up at the end.
    ScriptedResolver resolver;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingConnectSink sink;
        CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(row.type);
        StartOnNet(connector.Get(), sink, CNetAddress(row.host, row.port));
        ASSERT_TRUE(sink.WaitCount(1));
        // The result is the same for all three causes; a caller cannot tell a bad port from a
        // failed lookup by it.
        EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
        EXPECT_FALSE(sink.At(0).transport);
        EXPECT_EQ(sink.At(0).id, static_cast<IAcceptorConnectorId*>(connector.Get()));
        ReleaseOnNet(sink, connector);
    }
    // Port 0 and the any-address are refused before any lookup.
    EXPECT_EQ(resolver.AddrInfoCalls(), 1);
}

TEST(ConnectorTcp, TimeoutReports20005OnTheManualClock)
{
    // Installed before the attempt starts, so that the timeout is measured on the manual clock
    // from the beginning.
    CScopedManualTime clock;
    // Neither accepts nor refuses, which leaves the timer as the one thing that can end the
    // attempt.
    StalledListener stalled;
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_TCP);
    const CTimeValueWrapper timeout(5, 0);
    StartOnNet(connector.Get(), sink, CNetAddress("127.0.0.1", stalled.Port()), &timeout);

    // Checks both sides of the limit: 4999 ms is just short of the 5000 ms timeout, and 2 ms more
    // make 5001.
    clock.AdvanceMs(4999);
    // Moving the clock does not by itself wake the loop; the messages sent here make it check its
    // timers.
    KickNet();
    EXPECT_EQ(sink.Count(), 0);
    clock.AdvanceMs(2);
    KickNet();
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_TIMEOUT);
    EXPECT_FALSE(sink.At(0).transport);
    EXPECT_EQ(sink.At(0).id, static_cast<IAcceptorConnectorId*>(connector.Get()));

    // The base connector was cancelled: nothing follows.
    clock.AdvanceMs(60000);
    KickNet();
    EXPECT_EQ(sink.Count(), 1);
    ReleaseOnNet(sink, connector);
}

TEST(ConnectorTcp, CancelOnTheNetworkThreadClosesTheSocketAndReportsNothing)
{
    LoopbackPeer peer(LoopbackPeer::Mode::Record);
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_TCP);
    // Connect and cancel share one function, so the reactor gets no chance to report the connect
    // in between.
    RunOnNet([&] {
        connector->AsyncConnect(&sink, CNetAddress(LoopbackPeer::Host(), peer.Port()), nullptr, std::string(),
                                nullptr);
        // The socket may be connected already, but the reactor has not run.
        EXPECT_EQ(connector->CancelConnect(), 0);
        return 0;
    });
    EXPECT_TRUE(connector->IsStopped());
    // Gives the loop a chance to deliver a report that the cancel failed to stop.
    KickNet();
    EXPECT_EQ(sink.Count(), 0);
    // Whatever reached the peer was closed by the cancel.
    if (peer.AcceptedCount() > 0 || peer.WaitAccepted(1, 500)) {
        EXPECT_TRUE(peer.WaitClosedByClient(1));
    }
    ReleaseOnNet(sink, connector);
}

// ---------------------------------------------------------------------------
// The TCP connector under its upper object.

namespace {

// Stands in for the wrapper as the template's upper type. It needs no base class, only an
// OnConnectIndication with this signature.
struct CountingUpper {
    void OnConnectIndication(int inResult, ITransport* inTransport, IInternalConnector* inConnector)
    {
        // Raised before the other fields are written, so a test thread that sees it must not read
        // them directly. The tests go back through RunOnNet, which runs after this callback has
        // finished.
        ++reports;
        lastResult = inResult;
        lastConnector = inConnector;
        transport = inTransport;
    }
    std::atomic<int> reports{0};
    int lastResult = -1;
    IInternalConnector* lastConnector = nullptr;
    CSmartPointer<ITransport> transport;
};

typedef CTcpConnector<CountingUpper, CTcpTransport, CTcpSocket> TestTcpConnector;

} // namespace

// The stalled listener keeps the first attempt pending, so a second Connect meets a connector that
// is still busy.
TEST(ConnectorTcp, SecondConnectWhileConnectingFailsAndCloseReportsNothing)
{
    StalledListener stalled;
    CountingUpper upper;
    LogLines logs;
    RunOnNet([&] {
        // Lives on the network thread's stack, so it has to be closed before this function
        // returns.
        TestTcpConnector connector(&upper);
        CNetAddress local("127.0.0.1", 4321);
        EXPECT_EQ(connector.Connect(CNetAddress("127.0.0.1", stalled.Port()), &local), 0);
        EXPECT_TRUE(connector.IsConnecting());
        EXPECT_NE(connector.GetHandle(), -1);
        EXPECT_NE(connector.GetLocalAddr(), nullptr);
        // Tested by hand because the ASSERT macros return void and cannot be used in a function
        // that returns int.
        if (connector.GetLocalAddr()) {
            EXPECT_EQ(connector.GetLocalAddr()->GetPort(), 4321);
        }
        // The second attempt is turned down with -1, and the logged assertion checked below comes
        // with it.
        EXPECT_EQ(connector.Connect(CNetAddress("127.0.0.1", stalled.Port()), nullptr), -1);
        connector.Close();
        EXPECT_FALSE(connector.IsConnecting());
        EXPECT_EQ(connector.GetHandle(), -1);
        return 0;
    });
    // The check for reports comes after the flush, so that one deferred to a timer would be
    // counted as well.
    FlushTimers(NetThread());
    EXPECT_EQ(upper.reports, 0);
    EXPECT_TRUE(logs.Contains("Assert failed: NULL==m_transport"));
}

TEST(ConnectorTcp, ConnectorReportsTheConnectedTransportToItsUpperObject)
{
    LoopbackPeer peer;
    CountingUpper upper;
    // Held as a plain pointer: the test owns the connector and both makes and deletes it on the
    // network thread.
    TestTcpConnector* connector = nullptr;
    RunOnNet([&] {
        connector = new TestTcpConnector(&upper);
        EXPECT_EQ(connector->Connect(CNetAddress("127.0.0.1", peer.Port())), 0);
        // Even a loopback connect that completes at once must not be reported before Connect has
        // returned.
        EXPECT_EQ(upper.reports, 0);
        return 0;
    });
    ASSERT_TRUE(WaitUntil([&] { return upper.reports.load() > 0; }, 10000));
    // Reads the results on the network thread, where the callback wrote them and has ended by now.
    RunOnNet([&] {
        EXPECT_EQ(upper.reports, 1);
        EXPECT_EQ(upper.lastResult, 0);
        EXPECT_EQ(upper.lastConnector, static_cast<IInternalConnector*>(connector));
        EXPECT_NE(dynamic_cast<CTcpTransport*>(upper.transport.Get()), nullptr);
        // Handed over: the connector holds nothing any more.
        EXPECT_FALSE(connector->IsConnecting());
        // The upper object owns the transport now, so it is closed and dropped separately;
        // deleting the connector would not do that.
        upper.transport->Disconnect(0);
        upper.transport = nullptr;
        delete connector;
        return 0;
    });
    FlushTimers(NetThread());
}

// A read made before the reactor reported the connect (the transport's poll
// timer reads too) takes the pending error away: the connector still finds out
// that the socket has no peer.
TEST(ConnectorTcp, RefusalWhoseErrorWasAlreadyReadIsStillAFailure)
{
    RefusingPort refusing;
    CountingUpper upper;
    TestTcpConnector* connector = nullptr;
    RunOnNet([&] {
        connector = new TestTcpConnector(&upper);
        EXPECT_EQ(connector->Connect(CNetAddress("127.0.0.1", refusing.Port())), 0);
        pollfd pfd{connector->GetHandle(), POLLOUT, 0};
        // Blocks the network thread on purpose: the reactor cannot look at the socket before the
        // test does. A refused connect also makes the socket ready, so poll returns 1.
        EXPECT_EQ(poll(&pfd, 1, 10000), 1);
        char byte = 0;
        // Fetching the pending error also clears it, so a later query of the socket's error would
        // find 0, which looks like a successful connect.
        EXPECT_EQ(recv(connector->GetHandle(), &byte, 1, 0), -1);
        EXPECT_EQ(errno, ECONNREFUSED);
        return 0;
    });
    ASSERT_TRUE(WaitUntil([&] { return upper.reports.load() > 0; }, 10000));
    RunOnNet([&] {
        EXPECT_EQ(upper.reports.load(), 1);
        // The result must still be a failure, so a cleared socket error cannot be the connector's
        // only test for success.
        EXPECT_EQ(upper.lastResult, RV_ERROR_NETWORK_CONNECT_ERROR);
        EXPECT_FALSE(upper.transport);
        EXPECT_FALSE(connector->IsConnecting());
        delete connector;
        return 0;
    });
    FlushTimers(NetThread());
}

// ---------------------------------------------------------------------------
// The wrapper's own rules.

TEST(ConnectorWrapper, InitializeRefusesTypesWithoutABaseConnector)
{
    // The last two add a high bit to a valid type: the value has to match as a whole, and extra
    // bits are not masked off.
    const std::vector<uint32_t> types = {0, 3, CT_DETECTION, CT_TCP | 0x10000u, CT_UDP | 0x20000u};
    for (uint32_t type : types) {
        SCOPED_TRACE(type);
        LogLines logs;
        CSmartPointer<CConnectorWrapper> wrapper(new CConnectorWrapper());
        EXPECT_EQ(wrapper->Initialize(type), RV_ERROR_INVALID_ARG);
        EXPECT_EQ(wrapper->GetInternalConnector(), nullptr);
        EXPECT_TRUE(logs.Contains("CConnectorWrapper::Initialize, invalid type=" + std::to_string(type)));
    }
}

TEST(ConnectorWrapper, InitializeTwiceKeepsTheFirstConnector)
{
    LogLines logs;
    CSmartPointer<CConnectorWrapper> wrapper(new CConnectorWrapper());
    ASSERT_EQ(wrapper->Initialize(CT_TCP), 0);
    IInternalConnector* first = wrapper->GetInternalConnector();
    ASSERT_NE(first, nullptr);
    // The second call asks for a different type, so a replaced connector would not go unnoticed;
    // the pointer is compared as well.
    EXPECT_EQ(wrapper->Initialize(CT_UDP), RV_ERROR_ALREADY_INITIALIZED);
    EXPECT_EQ(wrapper->GetInternalConnector(), first);
    EXPECT_TRUE(logs.Contains("Assert failed: m_connector==NULL"));
    // Initialize only makes the inner connector. Until AsyncConnect is called the wrapper counts
    // as closed.
    EXPECT_TRUE(wrapper->IsClosed());
    EXPECT_EQ(wrapper->IsConnector(), 1);
}

// A wrapper whose inner connector could not be made still answers with RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE.
TEST(ConnectorWrapper, WrapperWithoutInnerConnectorReports20004)
{
    RecordingConnectSink sink;
    // MakeProxyConnector passes the wrapper on although its Initialize failed. The caller learns
    // of it through the sink, after the call, as with other attempts that cannot start.
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_DETECTION);
    StartOnNet(connector.Get(), sink, CNetAddress("127.0.0.1", 80));
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
    ReleaseOnNet(sink, connector);
}

TEST(ConnectorWrapper, ReusableAfterAReport)
{
    RefusingPort refusing;
    LoopbackPeer peer;
    RecordingConnectSink sink;
    CSmartPointer<CConnectorWrapper> wrapper(new CConnectorWrapper());
    ASSERT_EQ(wrapper->Initialize(CT_TCP), 0);
    // Drives the wrapper directly, without the proxy connector on top, and therefore from the
    // network thread.
    RunOnNet([&] {
        wrapper->AsyncConnect(&sink, CNetAddress("127.0.0.1", refusing.Port()), nullptr, std::string(), nullptr);
        // Still open at this point, since the refusal is not reported from inside the call.
        EXPECT_FALSE(wrapper->IsClosed());
        return 0;
    });
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_ERROR);
    // With no proxy connector above it, the wrapper names itself in the report.
    EXPECT_EQ(sink.At(0).id, static_cast<IAcceptorConnectorId*>(wrapper.Get()));
    RunOnNet([&] {
        // The report has closed the wrapper, and that is what allows the second AsyncConnect
        // without another Initialize.
        EXPECT_TRUE(wrapper->IsClosed());
        wrapper->AsyncConnect(&sink, CNetAddress("127.0.0.1", peer.Port()), nullptr, std::string(), nullptr);
        return 0;
    });
    // The sink keeps the first report, so the second attempt is number two and is read at index 1.
    ASSERT_TRUE(sink.WaitCount(2));
    EXPECT_EQ(sink.At(1).result, 0);
    // Cleaned up by hand because ReleaseOnNet takes a proxy connector. The order is the same:
    // disconnect, drop the transports, then the wrapper.
    RunOnNet([&] {
        sink.At(1).transport->Disconnect(0);
        sink.Clear();
        wrapper = nullptr;
        return 0;
    });
    FlushTimers(NetThread());
}

// The proxy layer lies above the runtime: without its factory the proxy type
// is refused with RV_ERROR_NOT_AVAILABLE, and the connection still answers
// with RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE.
TEST(ConnectorWrapper, ProxyTypeWithoutARegisteredFactoryIsRefused)
{
    // Puts back the factory it found when the test ends, so later tests are not left without one.
    ProxyConnectorFactoryScope none(nullptr);
    LogLines logs;
    CSmartPointer<CConnectorWrapper> wrapper(new CConnectorWrapper());
    EXPECT_EQ(wrapper->Initialize(CT_PROXY), RV_ERROR_NOT_AVAILABLE);
    EXPECT_EQ(wrapper->GetInternalConnector(), nullptr);
    EXPECT_TRUE(logs.Contains("CConnectorWrapper::Initialize, no proxy connector factory, type=32"));

    RecordingConnectSink sink;
    // Made while the factory is still absent, so its wrapper has no inner connector either.
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_PROXY);
    StartOnNet(connector.Get(), sink, CNetAddress("127.0.0.1", 80));
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
    EXPECT_FALSE(sink.At(0).transport);
    ReleaseOnNet(sink, connector);
}

namespace {

// An inner connector that reports a refusal to its wrapper on Connect.
class RefusingProxyConnector : public IInternalConnector {
public:
    explicit RefusingProxyConnector(CConnectorWrapper* inUpper) : m_upper(inUpper) {}
    int Connect(const CNetAddress& inPeer, const CNetAddress* /*inLocalAddr*/) override
    {
        // Kept in a static so that the test can check which address came through the wrapper.
        s_peer = inPeer;
        // Reports from inside Connect, on the calling thread, and Connect still returns 0: the
        // failure travels by the report alone.
        m_upper->OnConnectIndication(RV_ERROR_NETWORK_CONNECT_ERROR, nullptr, this);
        return 0;
    }
    // There is no socket or pending work to give up.
    void Close() override {}

    // Filled in by the factory below. The test uses both pointers only for comparison.
    static inline CConnectorWrapper* s_upper = nullptr;
    static inline IInternalConnector* s_made = nullptr;
    static inline CNetAddress s_peer;

private:
    CConnectorWrapper* m_upper;
};

// The factory is a plain function pointer and cannot carry state, so it leaves what it was given
// and what it made in the statics.
IInternalConnector* MakeRefusingProxyConnector(CConnectorWrapper* inUpper)
{
    RefusingProxyConnector::s_upper = inUpper;
    RefusingProxyConnector::s_made = new RefusingProxyConnector(inUpper);
    return RefusingProxyConnector::s_made;
}

} // namespace

TEST(ConnectorWrapper, ProxyTypeRunsTheRegisteredFactorysConnector)
{
    // Must be in place before Initialize, which is when the wrapper calls the factory; the two
    // checks after it rely on that.
    ProxyConnectorFactoryScope refusing(&MakeRefusingProxyConnector);
    RecordingConnectSink sink;
    CSmartPointer<CConnectorWrapper> wrapper(new CConnectorWrapper());
    ASSERT_EQ(wrapper->Initialize(CT_PROXY), 0);
    EXPECT_EQ(RefusingProxyConnector::s_upper, wrapper.Get());
    EXPECT_EQ(wrapper->GetInternalConnector(), RefusingProxyConnector::s_made);
    RunOnNet([&] {
        // Returns 0 although the inner connector refuses at once; the error is seen in the sink.
        EXPECT_EQ(wrapper->AsyncConnect(&sink, CNetAddress("127.0.0.1", 1935), nullptr, std::string(), nullptr), 0);
        return 0;
    });
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_ERROR);
    EXPECT_EQ(sink.At(0).id, static_cast<IAcceptorConnectorId*>(wrapper.Get()));
    EXPECT_EQ(RefusingProxyConnector::s_peer.GetPort(), 1935);
    // The wrapper was used on the network thread, so its reference is given up there too. No
    // transport was made, which leaves nothing to disconnect.
    RunOnNet([&] {
        wrapper = nullptr;
        return 0;
    });
}
