// The HTTP CONNECT connector against a real squid: open and authenticated
// tunnels, and the proxy's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback_peer.h"
#include "proxy_auth_test_support.h"
#include "proxyconnector_test_support.h"
#include "squid_peer.h"

using namespace hvtest;

namespace {

// With both schemes off squid asks for no credentials, so a CONNECT is judged by its destination
// alone. The default options do ask, as the 407 in the first test shows.
SquidPeer::Options OpenProxy()
{
    SquidPeer::Options options;
    options.basic = false;
    options.digest = false;
    return options;
}

std::string ConnectLine(uint16_t inPort, int inStatus, const std::string& inUser)
{
    return "CONNECT 127.0.0.1:" + std::to_string(inPort) + " " + std::to_string(inStatus) + " " + inUser;
}

} // namespace

// The credentials are not sent at first: one CONNECT without them is answered with 407, a second
// one carries them and gets 200. The caller sees only the final result, so squid's log is used to
// prove both steps.
TEST(HttpProxySquidConnector, TunnelWithBasicCredentialsOfTheProxy)
{
    ResetProxyAndCredentialState();
    SquidPeer squid;
    ASSERT_TRUE(squid.Ok()) << squid.Error();
    LoopbackPeer echo;
    LogLines logs;
    ProxyConnectorRig rig;
    CSmartPointer<CHttpProxyInfo> info =
        MakeProxyInfo(squid.HostAndPort(), CHttpProxyInfo::HTTP_PROXY, "alice", "wonder land");
    ASSERT_EQ(rig.ConnectVia(CNetAddress("127.0.0.1", echo.Port()), info.Get()), 0);
    // The tunnel's last reference goes on the network thread (CloseTunnel).
    ASSERT_EQ(rig.WaitReport().result, 0);
    EXPECT_EQ(rig.TunnelPeer().GetPort(), echo.Port());
    rig.ExpectTunnelEchoes("", "through squid");
    // Squid logs a tunnel when it ends.
    rig.CloseTunnel();

    std::vector<std::string> access = squid.WaitAccessLog(2);
    // An ASSERT, because the two lines below index the vector and must not run on a shorter one.
    ASSERT_GE(access.size(), 2u);
    EXPECT_EQ(access[0], ConnectLine(echo.Port(), 407, "-"));
    EXPECT_EQ(access[1], ConnectLine(echo.Port(), 200, "alice"));
    EXPECT_FALSE(logs.Contains("wonder land"));
}

TEST(HttpProxySquidConnector, RefusalsAndServerErrors)
{
    ResetProxyAndCredentialState();
    SquidPeer squid(OpenProxy());
    ASSERT_TRUE(squid.Ok()) << squid.Error();
    // Lives as long as the whole table, since a row keeps only its port number.
    RefusingPort refusing;
    struct Row {
        const char* name;
        CNetAddress peer;
        int result;
    };
    // Squid lets tunnels reach 127.0.0.1 only: another address is forbidden
    // before anything is connected.
    const std::vector<Row> rows = {
        {"forbidden destination", CNetAddress("127.0.0.2", 1935), RV_ERROR_FAILURE},
        {"destination refuses", CNetAddress("127.0.0.1", refusing.Port()), RV_ERROR_NETWORK_PROXY_SERVER_ERROR},
    };
    // The two refusals must stay distinguishable: a destination squid forbids gives the general
    // failure, one it may reach but cannot connect to gives the proxy server error. Both arrive in
    // the report, after ConnectVia has returned 0.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProxyConnectorRig rig;
        CSmartPointer<CHttpProxyInfo> info = MakeProxyInfo(squid.HostAndPort(), CHttpProxyInfo::HTTP_PROXY);
        ASSERT_EQ(rig.ConnectVia(row.peer, info.Get()), 0);
        ProxyReport report = rig.WaitReport();
        EXPECT_EQ(report.result, row.result);
        EXPECT_FALSE(report.transport);
    }
}

// Type 0x20 from a user thread through the squid the host configured.
TEST(HttpProxySquidConnector, ConnectionTypeProxyThroughSquid)
{
    ResetProxyAndCredentialState();
    SquidPeer squid(OpenProxy());
    ASSERT_TRUE(squid.Ok()) << squid.Error();
    LoopbackPeer echo;
    // The connector below is given no proxy, so this text is the only source it can learn squid's
    // address from.
    ASSERT_EQ(CGetProxyInfoFromUpperLayer::Instance()->SetProxyText(0, squid.HostAndPort()), 0);
    TaskThread user(true);
    RecordingConnectSink sink;
    RecordingTransportSink data;
    // Set before the connect starts, so that the handler is in place whenever the indication
    // arrives.
    sink.m_onIndication = OpenWithSinkOnIndication(data);
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_PROXY);
    // The connect runs on the user thread, and the sink is released there too. Both sinks are
    // declared before the connector and so outlive it.
    user.Run([&] {
        return connector->AsyncConnect(&sink, CNetAddress("127.0.0.1", echo.Port()), nullptr, std::string(), nullptr);
    });
    Indication ind = ExpectProxiedIndication(user, sink);
    ExpectRoundTripOn(user, ind, data, "echo", "echo");
    ReleaseOn(user, sink, connector);
    // Squid logs a tunnel when it ends.
    std::vector<std::string> access = squid.WaitAccessLog(1);
    // Comparing the whole vector also proves that there was no 407 first: an open proxy takes a
    // single CONNECT, with no user.
    EXPECT_EQ(access, std::vector<std::string>{ConnectLine(echo.Port(), 200, "-")});
    // The configured text names a squid that ends with this test, so it must not be left for a
    // later one.
    ResetProxyAndCredentialState();
}
