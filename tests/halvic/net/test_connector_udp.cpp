// The UDP connector: host resolution through the DNS manager (scripted
// resolver), transports from the UDP port manager, real datagrams on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "connectorimp.h"
#include "datapackage.h"
#include "test_connector_support.h"
#include "threadproxytransport.h"
#include "timesource.h"
#include "udpport.h"
#include "utiltemplate.h"

using namespace hvtest;

namespace {

uint32_t Loopback()
{
    return htonl(INADDR_LOOPBACK);
}

} // namespace

TEST(ConnectorUdp, UserThreadSendsThroughTheConnectedTransport)
{
    ScriptedResolver resolver;
    resolver.SetHost("udp.test", Loopback());
    UdpReceiver receiver;
    TaskThread user(true);
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_UDP);
    user.Run([&] {
        connector->AsyncConnect(&sink, CNetAddress("udp.test", receiver.Port()), nullptr, std::string(), nullptr);
        return 0;
    });
    ASSERT_TRUE(sink.WaitCount(1));
    Indication ind = sink.At(0);
    ASSERT_EQ(ind.result, 0);
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(ind.thread, user.Get()->GetId()));
    ASSERT_NE(dynamic_cast<CThreadProxyTransport*>(ind.transport.Get()), nullptr);

    RecordingTransportSink data;
    user.Run([&] {
        EXPECT_EQ(ind.transport->OpenWithSink(&data), 0);
        CDataPackage pkg(5, "dgram", CDataPackage::DONT_DELETE, 5);
        EXPECT_EQ(ind.transport->SendData(pkg), 0);
        ind.transport = nullptr;
        return 0;
    });
    EXPECT_EQ(receiver.Receive(), "dgram");
    ReleaseOn(user, sink, connector);
}

// Dotted text is a host name like any other until the DNS manager resolved it.
TEST(ConnectorUdp, DottedPeerIsResolvedThroughTheDnsManager)
{
    ScriptedResolver resolver;
    resolver.SetHost("127.0.0.1", Loopback());
    UdpReceiver receiver;
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_UDP);
    RunOnNet([&] {
        connector->AsyncConnect(&sink, CNetAddress("127.0.0.1", receiver.Port()), nullptr, std::string(), nullptr);
        return 0;
    });
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, 0);
    EXPECT_EQ(resolver.HostCalls(), 1);
    ReleaseOnNet(sink, connector);
}

// With the host in the cache the connector does not wait for the DNS thread,
// yet the success still comes from a zero-delay timer, with the resolved
// address.
TEST(ConnectorUdp, CachedHostIsReportedFromAZeroDelayTimer)
{
    ScriptedResolver resolver;
    resolver.SetHost("cached.test", Loopback());
    UdpReceiver receiver;
    RecordingConnectSink first;
    CSmartPointer<CThreadProxyConnector> warmUp = MakeProxyConnector(CT_UDP);
    RunOnNet([&] {
        warmUp->AsyncConnect(&first, CNetAddress("cached.test", receiver.Port()), nullptr, std::string(), nullptr);
        return 0;
    });
    ASSERT_TRUE(first.WaitCount(1));
    ASSERT_EQ(first.At(0).result, 0);

    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_UDP);
    RunOnNet([&] {
        connector->AsyncConnect(&sink, CNetAddress("cached.test", receiver.Port()), nullptr, std::string(), nullptr);
        EXPECT_EQ(sink.Count(), 0) << "reported from inside AsyncConnect";
        return 0;
    });
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, 0);
    EXPECT_EQ(resolver.HostCalls(), 1);
    RunOnNet([&] {
        CNetAddress peer;
        EXPECT_EQ(sink.At(0).transport->GetOption(TP_OPT_TRANSPORT_PEER_ADDR, &peer), 0);
        EXPECT_TRUE(peer.IsResolved());
        EXPECT_EQ(peer.GetIpAddr(), Loopback());
        EXPECT_EQ(peer.GetPort(), receiver.Port());
        return 0;
    });
    ReleaseOnNet(sink, connector);
    ReleaseOnNet(first, warmUp);
}

TEST(ConnectorUdp, UnresolvableHostReports20002)
{
    ScriptedResolver resolver;
    TaskThread user(true);
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_UDP);
    user.Run([&] {
        connector->AsyncConnect(&sink, CNetAddress("nowhere.test", 5000), nullptr, std::string(), nullptr);
        return 0;
    });
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_DNS_FAILURE);
    EXPECT_FALSE(sink.At(0).transport);
    EXPECT_TRUE(CThreadWrapper::IsThreadEqual(sink.At(0).thread, user.Get()->GetId()));
    ReleaseOn(user, sink, connector);
}

// A resolution that takes too long ends with the caller's timeout; its late
// answer reaches nobody.
TEST(ConnectorUdp, TimeoutWhileResolvingReports20005)
{
    CScopedManualTime clock;
    ScriptedResolver resolver;
    resolver.SetHost("slow.test", Loopback());
    resolver.HoldHostLookups();
    TaskThread user(true);
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_UDP);
    const CTimeValueWrapper timeout(3, 0);
    user.Run([&] {
        connector->AsyncConnect(&sink, CNetAddress("slow.test", 5000), &timeout, std::string(), nullptr);
        return 0;
    });
    ASSERT_TRUE(WaitUntil([&] { return resolver.HostCalls() == 1; }, 10000));
    clock.AdvanceMs(3001);
    KickNet();
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_TIMEOUT);

    resolver.Release();
    ASSERT_TRUE(WaitUntil(
        [] {
            CSmartPointer<CDnsRecord> record = CSingletonT<CDnsManager>::Instance()->FindCachedRecord("slow.test");
            return record && record->GetState() == CDnsRecord::RSV_SUCCESS;
        },
        10000));
    KickNet();
    user.Run([] { return 0; });
    EXPECT_EQ(sink.Count(), 1);
    ReleaseOn(user, sink, connector);
}

// An attempt cancelled before its report gives its transport back to the
// port, so the same peer can be reached again from the same local address.
TEST(ConnectorUdp, CancelBeforeTheReportFreesThePeersPlaceOnThePort)
{
    ScriptedResolver resolver;
    resolver.SetHost("again.test", Loopback());
    UdpReceiver receiver;
    uint16_t localPort = 0;
    {
        UdpReceiver probe;  // a free local port, given back at once
        localPort = probe.Port();
    }
    const CNetAddress local("127.0.0.1", localPort);
    const CNetAddress peer("again.test", receiver.Port());

    // Resolved once, so that the next attempts find the host in the cache.
    RecordingConnectSink warmSink;
    CSmartPointer<CThreadProxyConnector> warmUp = MakeProxyConnector(CT_UDP);
    RunOnNet([&] {
        warmUp->AsyncConnect(&warmSink, CNetAddress("again.test", receiver.Port() + 1), nullptr, std::string(), nullptr);
        return 0;
    });
    ASSERT_TRUE(warmSink.WaitCount(1));
    ReleaseOnNet(warmSink, warmUp);

    RecordingConnectSink sink;
    CSmartPointer<CConnectorWrapper> first(new CConnectorWrapper());
    CSmartPointer<CConnectorWrapper> second(new CConnectorWrapper());
    ASSERT_EQ(first->Initialize(CT_UDP), 0);
    ASSERT_EQ(second->Initialize(CT_UDP), 0);
    RunOnNet([&] {
        first->AsyncConnect(&sink, peer, nullptr, std::string(), &local);
        first->CancelConnect();
        return 0;
    });
    // A port left without transports closes its socket when it is deleted.
    FlushTimers(NetThread());
    RunOnNet([&] {
        second->AsyncConnect(&sink, peer, nullptr, std::string(), &local);
        return 0;
    });
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, 0);
    EXPECT_EQ(sink.At(0).id, static_cast<IAcceptorConnectorId*>(second.Get()));
    RunOnNet([&] {
        if (sink.At(0).transport)
            sink.At(0).transport->Disconnect(0);
        sink.Clear();
        first = nullptr;
        second = nullptr;
        return 0;
    });
    FlushTimers(NetThread());
    EXPECT_EQ(sink.Count(), 0);
}
