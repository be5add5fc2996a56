// The proxy connector against scripted proxies: the exact SOCKS and CONNECT
// bytes, refusing, split and short answers, and the peer's bytes that arrive
// right behind a proxy's answer.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "http_proxy_test_support.h"
#include "loopback_peer.h"
#include "proxy_auth_test_support.h"
#include "proxyconnector_test_support.h"
#include "scripted_byte_peer.h"
#include "socksmessage.h"

using namespace hvtest;

namespace {

// Network order, high byte first: 1935 gives 0x07 0x8F and 8080 gives 0x1F 0x90.
std::string PortBytes(uint16_t inPort)
{
    return Bytes({inPort >> 8, inPort & 0xFF});
}

const std::string kLoopbackBytes = Bytes({127, 0, 0, 1});

// A SOCKS 5 exchange up to the connect request.
std::vector<ByteStep> Socks5Until(const std::string& inConnectReply)
{
    // The connector first sends a three-byte greeting without a password and is answered with
    // method 0. Its request is then ten bytes long: four of header, four of IPv4 address and two
    // of port.
    return {ByteStep::Read(3), ByteStep::Write(Bytes({5, 0})), ByteStep::Read(10), ByteStep::Write(inConnectReply)};
}

std::string Socks5Reply(int inStatus = 0)
{
    return Bytes({5, inStatus, 0, 1, 127, 0, 0, 1, 0x1F, 0x90});
}

// Sends a reply in two pieces, the second only once the connector holds the
// first, as a proxy whose answer TCP splits.
void SendSplit(LoopbackPeer& ioProxy, ProxyConnectorRig& ioRig, const std::string& inBytes, size_t inAt)
{
    ASSERT_TRUE(ioProxy.SendToClient(inBytes.substr(0, inAt)));
    // Without this wait, TCP could deliver both pieces in one read and the split would go
    // untested. The length is read on the network thread, where the connector works.
    EXPECT_TRUE(WaitUntil([&] {
        return RunOnNet([&] { return static_cast<int>(ioRig.Connector().GetSocksConnector().GetPendingReplyLength()); }) ==
               static_cast<int>(inAt);
    })) << "the first " << inAt << " bytes are kept";
    ASSERT_TRUE(ioProxy.SendToClient(inBytes.substr(inAt)));
}

} // namespace

TEST(SocksMessage, RequestsCarryTheDestination)
{
    CSocksDestination ip;
    ip.ipNetOrder = htonl(0x0A000102);  // 10.0.1.2
    ip.portNetOrder = htons(1935);
    // SOCKS 4 puts the port before the address, then a user id ended by a zero byte, twelve bytes
    // in all with "wbk". SOCKS 5 has the address first.
    EXPECT_EQ(socks::BuildSocks4Connect(ip), Bytes({4, 1, 0x07, 0x8F, 10, 0, 1, 2, 'w', 'b', 'k', 0}));
    // The second byte is the number of methods offered: method 0 alone, or methods 0 and 2 when a
    // password is available.
    EXPECT_EQ(socks::BuildSocks5Greeting(false), Bytes({5, 1, 0}));
    EXPECT_EQ(socks::BuildSocks5Greeting(true), Bytes({5, 2, 0, 2}));
    EXPECT_EQ(socks::BuildSocks5Connect(ip), Bytes({5, 1, 0, 1, 10, 0, 1, 2, 0x07, 0x8F}));

    CSocksDestination name;
    name.byName = true;
    name.hostName = "media.test";
    name.portNetOrder = htons(443);
    // A name is sent with type 3 and its length in front, here 10. Port 443 becomes 1, 0xBB.
    EXPECT_EQ(socks::BuildSocks5Connect(name), Bytes({5, 1, 0, 3, 10}) + "media.test" + Bytes({1, 0xBB}));
    // The length has to fit in one byte, so 256 characters cannot be expressed and the builder
    // returns an empty string.
    name.hostName = std::string(256, 'a');
    EXPECT_EQ(socks::BuildSocks5Connect(name), "");

    // User name and password each carry their own length byte, so the limit of 255 holds for them
    // too.
    EXPECT_EQ(socks::BuildSocks5UserPassword("bob", "pw"), Bytes({1, 3, 'b', 'o', 'b', 2, 'p', 'w'}));
    EXPECT_EQ(socks::BuildSocks5UserPassword(std::string(256, 'u'), "pw"), "");
}

TEST(SocksMessage, RepliesAreJudgedOnceWhole)
{
    // An answer that is not valid has two meanings: with missing above 0 more bytes must be
    // awaited, with missing 0 the refusal is final.
    struct Row {
        const char* name;
        char kind;  // 4 SOCKS 4 reply, m method reply, a auth reply, c SOCKS 5 connect reply
        std::string bytes;
        bool offeredPassword;
        bool valid;
        size_t length;
        size_t missing = 0;  // at least this many bytes still to come
    };
    // The missing count follows from what is known so far. An IPv4 reply takes 10 bytes, so 5
    // received leave 5. A four-letter name takes 4 + 1 + 4 + 2 = 11, so 6 leave 5. IPv6 takes 22,
    // so 14 leave 8. While the type is unknown, the shortest reply of 7 bytes counts, so 3 leave
    // 4.
    const std::vector<Row> rows = {
        {"socks4 granted", '4', Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0}), false, true, 8},
        {"socks4 granted with more", '4', Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0, 'x'}), false, true, 8},
        {"socks4 rejected", '4', Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0}), false, false, 0},
        {"socks4 short", '4', Bytes({0, 0x5A, 0}), false, false, 0, 5},
        {"socks4 rejected but short", '4', Bytes({0, 0x5B}), false, false, 0, 6},
        {"socks4 wrong version", '4', Bytes({4, 0x5A, 0, 0, 0, 0, 0, 0}), false, false, 0},
        {"method none", 'm', Bytes({5, 0}), false, true, 2},
        {"method refused", 'm', Bytes({5, 0xFF}), false, false, 0},
        {"method password not offered", 'm', Bytes({5, 2}), false, false, 0},
        {"method password offered", 'm', Bytes({5, 2}), true, true, 2},
        {"method short", 'm', Bytes({5}), false, false, 0, 1},
        {"method nothing", 'm', std::string(), false, false, 0, 2},
        {"auth ok", 'a', Bytes({1, 0}), true, true, 2},
        {"auth refused", 'a', Bytes({1, 1}), true, false, 0},
        {"auth short", 'a', Bytes({1}), true, false, 0, 1},
        {"connect ipv4", 'c', Socks5Reply(), false, true, 10},
        {"connect ipv4 with more", 'c', Socks5Reply() + "hi", false, true, 10},
        {"connect refused", 'c', Socks5Reply(5), false, false, 0},
        {"connect refused but short", 'c', Bytes({5, 5}), false, false, 0, 5},
        {"connect short", 'c', Bytes({5, 0, 0, 1, 127}), false, false, 0, 5},
        {"connect type unknown yet", 'c', Bytes({5, 0, 0}), false, false, 0, 4},
        {"connect name length unknown yet", 'c', Bytes({5, 0, 0, 3}), false, false, 0, 3},
        {"connect domain short", 'c', Bytes({5, 0, 0, 3, 4, 'a'}), false, false, 0, 5},
        {"connect domain", 'c', Bytes({5, 0, 0, 3, 4, 'a', 'b', 'c', 'd', 0, 80}) + "xy", false, true, 11},
        {"connect empty domain", 'c', Bytes({5, 0, 0, 3, 0, 0, 80}), false, true, 7},
        {"connect ipv6 short", 'c', Bytes({5, 0, 0, 4}) + std::string(10, '\0'), false, false, 0, 8},
        {"connect ipv6", 'c', Bytes({5, 0, 0, 4}) + std::string(16, '\0') + Bytes({0, 80, 'z'}), false, true, 22},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint8_t* data = reinterpret_cast<const uint8_t*>(row.bytes.data());
        socks::CSocksReply reply;
        switch (row.kind) {
        case '4':
            reply = socks::ParseSocks4Reply(data, row.bytes.size());
            break;
        case 'm':
            reply = socks::ParseSocks5MethodReply(data, row.bytes.size(), row.offeredPassword);
            break;
        case 'a':
            reply = socks::ParseSocks5AuthReply(data, row.bytes.size());
            break;
        default:
            reply = socks::ParseSocks5ConnectReply(data, row.bytes.size());
            break;
        }
        EXPECT_EQ(reply.valid, row.valid);
        EXPECT_EQ(reply.missing, row.missing);
        if (row.valid) {
            // The length covers the reply alone, even when more bytes follow. With "hi" behind an
            // IPv4 reply it stays 10, which tells the caller where the peer's own data begins.
            EXPECT_EQ(reply.length, row.length);
        }
    }
}

// A peer still carrying a name is never sent as its placeholder address.
TEST(SocksMessage, DestinationOfANamedPeer)
{
    ScriptedResolver resolver;
    resolver.SetAddrList("media.test", {LoopbackAddr(0, "127.0.0.9")});
    CSocksDestination dest;

    CNetAddress resolved("127.0.0.1", 80);
    // 0x7F000005 is 127.0.0.5. It differs from the text given to the constructor, so the check
    // shows which of the two is used.
    resolved.SetIpAddr(htonl(0x7F000005));
    ASSERT_TRUE(MakeSocksDestination(resolved, false, dest));
    EXPECT_FALSE(dest.byName);
    EXPECT_EQ(dest.ipNetOrder, htonl(0x7F000005));
    EXPECT_EQ(dest.portNetOrder, htons(80));

    // Numeric text needs no lookup: it is converted to an address although the object does not
    // count as resolved.
    ASSERT_TRUE(MakeSocksDestination(CNetAddress("127.0.0.3", 81), false, dest));
    EXPECT_FALSE(dest.byName);
    EXPECT_EQ(dest.ipNetOrder, htonl(0x7F000003));

    // The second argument allows the destination to stay a name. With false the name is looked up
    // locally, as the next case shows with 127.0.0.9.
    ASSERT_TRUE(MakeSocksDestination(CNetAddress("media.test", 82), true, dest));
    EXPECT_TRUE(dest.byName);
    EXPECT_EQ(dest.hostName, "media.test");
    EXPECT_EQ(resolver.AddrInfoCalls(), 0) << "SOCKS 5 leaves the name to the proxy";

    ASSERT_TRUE(MakeSocksDestination(CNetAddress("media.test", 83), false, dest));
    EXPECT_FALSE(dest.byName);
    EXPECT_EQ(dest.ipNetOrder, htonl(0x7F000009));
    // The port comes from the peer address and not from the lookup, which knows only the host.
    EXPECT_EQ(dest.portNetOrder, htons(83));

    // Without any address for the name there is no destination, and the function reports this
    // instead of filling in a substitute.
    EXPECT_FALSE(MakeSocksDestination(CNetAddress("unknown.test", 84), false, dest));
}

TEST(HttpProxyConnector, TargetUrlOfThePeer)
{
    // Port 443 selects https and is then left out of the URL. Other ports give http with the port
    // written out, even 80.
    EXPECT_EQ(MakeConnectTargetUrl(CNetAddress("media.test", 443)), "https://media.test");
    EXPECT_EQ(MakeConnectTargetUrl(CNetAddress("media.test", 1935)), "http://media.test:1935");
    EXPECT_EQ(MakeConnectTargetUrl(CNetAddress("127.0.0.1", 80)), "http://127.0.0.1:80");
}

TEST(SocksProxyConnector, Socks5SendsThreeThenTenBytesAndHandsOnWhatFollowsTheReply)
{
    // The five extra bytes are written together with the reply. The connector must take exactly
    // ten bytes for itself and keep the rest for the user of the tunnel.
    std::vector<ByteStep> script = Socks5Until(Socks5Reply() + "early");
    script.push_back(ByteStep::Echo());
    ScriptedBytePeer proxy(script);
    ProxyConnectorRig rig;
    CSmartPointer<CHttpProxyInfo> info = MakeProxyInfo(proxy.HostAndPort(), CHttpProxyInfo::SOCK5_PROXY);
    // A return of 0 means only that the attempt has started. Its outcome arrives later in the
    // report.
    ASSERT_EQ(rig.ConnectVia(CNetAddress("127.0.0.1", 8080), info.Get()), 0);

    ProxyReport report = rig.WaitReport();
    ASSERT_EQ(report.result, 0);
    EXPECT_EQ(report.reporter, static_cast<IInternalConnector*>(&rig.Connector()));
    EXPECT_NE(dynamic_cast<CTcpTunnelTransport*>(report.transport.Get()), nullptr);
    // Three bytes of greeting and ten of request must be all the proxy has seen before the tunnel
    // is used.
    EXPECT_EQ(proxy.Received(), Bytes({5, 1, 0}) + Bytes({5, 1, 0, 1}) + kLoopbackBytes + PortBytes(8080));
    // The caller sees the destination, not the proxy.
    CNetAddress peer = rig.TunnelPeer();
    EXPECT_EQ(peer.GetPort(), 8080);
    EXPECT_EQ(peer.GetHostName(), "127.0.0.1");

    // The early bytes must come out first, followed by the echo of "ping".
    rig.ExpectTunnelEchoes("early", "ping");
}

TEST(SocksProxyConnector, Socks5NamesAnUnresolvedPeerForTheProxy)
{
    // This reply carries a name and is 11 bytes long. A connector that assumed ten would pass the
    // port's last byte on as tunnel data in front of "xy".
    const std::string bound = Bytes({5, 0, 0, 3, 4, 'a', 'b', 'c', 'd', 0, 80});
    // The request has 7 fixed bytes, four of header, one for the name's length and two of port,
    // and the 10 letters of "media.test".
    std::vector<ByteStep> script = {ByteStep::Read(3), ByteStep::Write(Bytes({5, 0})),
                                    ByteStep::Read(7 + 10), ByteStep::Write(bound + "xy"), ByteStep::Echo()};
    ScriptedBytePeer proxy(script);
    ProxyConnectorRig rig;
    CSmartPointer<CHttpProxyInfo> info = MakeProxyInfo(proxy.HostAndPort(), CHttpProxyInfo::SOCK5_PROXY);
    ASSERT_EQ(rig.ConnectVia(CNetAddress("media.test", 1935), info.Get()), 0);
    ProxyReport report = rig.WaitReport();
    ASSERT_EQ(report.result, 0);
    EXPECT_EQ(proxy.Received(), Bytes({5, 1, 0}) + Bytes({5, 1, 0, 3, 10}) + "media.test" + PortBytes(1935));
    rig.ExpectTunnelEchoes("xy", "");
}

TEST(SocksProxyConnector, Socks4SendsTwelveBytes)
{
    ScriptedBytePeer proxy({ByteStep::Read(12), ByteStep::Write(Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0})), ByteStep::Echo()});
    ProxyConnectorRig rig;
    CSmartPointer<CHttpProxyInfo> info = MakeProxyInfo(proxy.HostAndPort(), CHttpProxyInfo::SOCK4_PROXY);
    ASSERT_EQ(rig.ConnectVia(CNetAddress("127.0.0.1", 1935), info.Get()), 0);
    ASSERT_EQ(rig.WaitReport().result, 0);
    EXPECT_EQ(proxy.Received(), Bytes({4, 1}) + PortBytes(1935) + kLoopbackBytes + "wbk" + Bytes({0}));
    rig.ExpectTunnelEchoes("", "abc");
}

TEST(SocksProxyConnector, Socks4RefusesAPeerItCannotResolve)
{
    // No address is scripted for the name, so the lookup fails without depending on a real name
    // server.
    ScriptedResolver resolver;
    ScriptedBytePeer proxy({ByteStep::Read(12)});
    ProxyConnectorRig rig;
    LogLines logs;
    CSmartPointer<CHttpProxyInfo> info = MakeProxyInfo(proxy.HostAndPort(), CHttpProxyInfo::SOCK4_PROXY);
    // The failure is told by the return value alone: no connection reaches the proxy and no report
    // follows.
    EXPECT_EQ(rig.ConnectVia(CNetAddress("unknown.test", 1935), info.Get()), -1);
    EXPECT_TRUE(logs.Contains("CSocksProxyConnectorT::Connect, cannot name the destination, host=unknown.test"));
    EXPECT_EQ(proxy.AcceptedCount(), 0);
    EXPECT_EQ(rig.m_upper.Count(), 0u);
}

TEST(SocksProxyConnector, FailedHandshakesReport20001)
{
    struct Row {
        const char* name;
        CHttpProxyInfo::PROXY_TYPE type;
        std::vector<ByteStep> script;
        const char* log;  // empty: no reply log expected
    };
    // The expected log texts show the bytes as signed numbers, so 0xFF appears as -1 and 0x5B as
    // 91. A reply cut short is noticed at the disconnect, with the five bytes kept so far.
    const std::vector<Row> rows = {
        {"method refused", CHttpProxyInfo::SOCK5_PROXY, {ByteStep::Read(3), ByteStep::Write(Bytes({5, 0xFF}))},
         "CSocksProxyConnectorT::OnReceive, fail1, len=2 buf[0]=5 buf[1]=-1"},
        {"socks4 rejected", CHttpProxyInfo::SOCK4_PROXY,
         {ByteStep::Read(12), ByteStep::Write(Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0}))},
         "CSocksProxyConnectorT::OnReceive, fail2, len=8 buf[0]=0 buf[1]=91"},
        {"connect refused", CHttpProxyInfo::SOCK5_PROXY, Socks5Until(Socks5Reply(5)),
         "CSocksProxyConnectorT::OnReceive, fail3, len=10 buf[0]=5 buf[1]=5"},
        {"connect reply cut short", CHttpProxyInfo::SOCK5_PROXY,
         [] {
             // The status byte already says granted, but the proxy closes after 5 of the 10 bytes,
             // so the attempt must not count as a success.
             std::vector<ByteStep> script = Socks5Until(Bytes({5, 0, 0, 1, 127}));
             script.push_back(ByteStep::Close());
             return script;
         }(),
         "CSocksProxyConnectorT::OnDisconnect, reply cut short, state=2 len=5"},
        {"closed after the greeting", CHttpProxyInfo::SOCK5_PROXY, {ByteStep::Read(3), ByteStep::Close()}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedBytePeer proxy(row.script);
        LogLines logs;
        ProxyConnectorRig rig;
        CSmartPointer<CHttpProxyInfo> info = MakeProxyInfo(proxy.HostAndPort(), row.type);
        ASSERT_EQ(rig.ConnectVia(CNetAddress("127.0.0.1", 1935), info.Get()), 0);
        ProxyReport report = rig.WaitReport();
        EXPECT_EQ(report.result, RV_ERROR_NETWORK_CONNECT_ERROR);
        EXPECT_FALSE(report.transport);
        if (*row.log) {
            EXPECT_TRUE(logs.Contains(row.log)) << row.log;
        }
        // The proxy's connection is closed with the attempt.
        EXPECT_TRUE(proxy.WaitFinished(1));
        // After a failure the SOCKS connector must be back in state 0 and the proxy forgotten. The
        // state is read on the network thread, where it is changed.
        RunOnNet([&] {
            EXPECT_EQ(rig.Connector().GetSocksConnector().GetState(), 0);
            EXPECT_EQ(rig.Connector().GetProxyInfo(), nullptr);
            return 0;
        });
    }
}

// TCP may split any answer: each is judged once its last byte is there.
TEST(SocksProxyConnector, Socks5RepliesSplitAcrossSegments)
{
    struct Row {
        const char* name;
        std::string connectReply;
        size_t at;
    };
    // The cuts fall where the parser knows least: after one byte, one byte before the end, before
    // the length of the name is known, and inside a name and an IPv6 address.
    const std::vector<Row> rows = {
        {"ipv4 after the version", Socks5Reply(), 1},
        {"ipv4 before the port's last byte", Socks5Reply(), 9},
        {"name before its length", Bytes({5, 0, 0, 3, 4, 'a', 'b', 'c', 'd', 0, 80}), 4},
        {"name inside it", Bytes({5, 0, 0, 3, 4, 'a', 'b', 'c', 'd', 0, 80}), 6},
        {"ipv6 inside the address", Bytes({5, 0, 0, 4}) + std::string(16, '\0') + Bytes({0, 80}), 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // This peer only records what it gets. The test sends the answers itself and so decides
        // where they are split.
        LoopbackPeer proxy(LoopbackPeer::Mode::Record);
        ProxyConnectorRig rig;
        CSmartPointer<CHttpProxyInfo> info =
            MakeProxyInfo("127.0.0.1:" + std::to_string(proxy.Port()), CHttpProxyInfo::SOCK5_PROXY, "bob", "pw");
        ASSERT_EQ(rig.ConnectVia(CNetAddress("127.0.0.1", 8080), info.Get()), 0);

        const std::string greeting = Bytes({5, 2, 0, 2});
        const std::string password = Bytes({1, 3, 'b', 'o', 'b', 2, 'p', 'w'});
        const std::string request = Bytes({5, 1, 0, 1}) + kLoopbackBytes + PortBytes(8080);
        // Each request must have arrived before it is answered, because an answer sent too early
        // would meet a connector that is still in the step before.
        ASSERT_TRUE(proxy.WaitReceived(greeting.size()));
        SendSplit(proxy, rig, Bytes({5, 2}), 1);
        ASSERT_TRUE(proxy.WaitReceived(greeting.size() + password.size()));
        SendSplit(proxy, rig, Bytes({1, 0}), 1);
        ASSERT_TRUE(proxy.WaitReceived(greeting.size() + password.size() + request.size()));
        EXPECT_EQ(proxy.Received(), greeting + password + request);
        // The second piece holds the rest of the reply and "early" behind it, so the connector has
        // to join the pieces and still separate the peer's bytes.
        SendSplit(proxy, rig, row.connectReply + "early", row.at);

        ASSERT_EQ(rig.WaitReport().result, 0);
        rig.ExpectTunnelEchoes("early", "");
        // The recording peer sends nothing back, so the outgoing direction is checked through the
        // four bytes it records after the handshake.
        EXPECT_EQ(rig.Send("ping"), 0);
        ASSERT_TRUE(proxy.WaitReceived(greeting.size() + password.size() + request.size() + 4));
        EXPECT_EQ(proxy.Received().substr(greeting.size() + password.size() + request.size()), "ping");
    }
}

TEST(SocksProxyConnector, Socks4ReplySplitAcrossSegments)
{
    // The cuts lie before the status byte, right after it, and one byte before the end of the
    // eight-byte reply.
    for (size_t at : {1u, 2u, 7u}) {
        SCOPED_TRACE(at);
        LoopbackPeer proxy(LoopbackPeer::Mode::Record);
        ProxyConnectorRig rig;
        CSmartPointer<CHttpProxyInfo> info =
            MakeProxyInfo("127.0.0.1:" + std::to_string(proxy.Port()), CHttpProxyInfo::SOCK4_PROXY);
        ASSERT_EQ(rig.ConnectVia(CNetAddress("127.0.0.1", 1935), info.Get()), 0);
        ASSERT_TRUE(proxy.WaitReceived(12));
        SendSplit(proxy, rig, Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0}) + "early", at);

        ASSERT_EQ(rig.WaitReport().result, 0);
        rig.ExpectTunnelEchoes("early", "");
    }
}

// A split refusal is judged whole, with the same report as an unsplit one.
TEST(SocksProxyConnector, Socks4RefusalSplitAcrossSegmentsReports20001)
{
    LoopbackPeer proxy(LoopbackPeer::Mode::Record);
    ProxyConnectorRig rig;
    LogLines logs;
    CSmartPointer<CHttpProxyInfo> info =
        MakeProxyInfo("127.0.0.1:" + std::to_string(proxy.Port()), CHttpProxyInfo::SOCK4_PROXY);
    ASSERT_EQ(rig.ConnectVia(CNetAddress("127.0.0.1", 1935), info.Get()), 0);
    ASSERT_TRUE(proxy.WaitReceived(12));
    // The refusing status is already in the first two bytes, yet the connector waits for all
    // eight, as the logged length of 8 proves.
    SendSplit(proxy, rig, Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0}), 2);
    ProxyReport report = rig.WaitReport();
    EXPECT_EQ(report.result, RV_ERROR_NETWORK_CONNECT_ERROR);
    EXPECT_FALSE(report.transport);
    EXPECT_TRUE(logs.Contains("CSocksProxyConnectorT::OnReceive, fail2, len=8 buf[0]=0 buf[1]=91"));
    EXPECT_TRUE(proxy.WaitClosedByClient(1));
}

TEST(SocksProxyConnector, RefusedProxyReports20001)
{
    RefusingPort refusing;
    ProxyConnectorRig rig;
    CSmartPointer<CHttpProxyInfo> info =
        MakeProxyInfo("127.0.0.1:" + std::to_string(refusing.Port()), CHttpProxyInfo::SOCK5_PROXY);
    // Starting the connection succeeds even though nobody accepts it, so the refusal comes through
    // the report and not through the return value.
    ASSERT_EQ(rig.ConnectVia(CNetAddress("127.0.0.1", 1935), info.Get()), 0);
    EXPECT_EQ(rig.WaitReport().result, RV_ERROR_NETWORK_CONNECT_ERROR);
}

TEST(HttpProxyConnector, TunnelCarriesTheBytesBehindTheAnswer)
{
    // The answer's head and the server's first bytes are written together, so what lies behind the
    // blank line must reach the tunnel and not be dropped with the head.
    ScriptedBytePeer proxy({ByteStep::ReadHead(),
                            ByteStep::Write("HTTP/1.1 200 Connection established\r\n\r\nserver-first"), ByteStep::Echo()});
    ProxyConnectorRig rig;
    CSmartPointer<CHttpProxyInfo> info = MakeProxyInfo(proxy.HostAndPort(), CHttpProxyInfo::HTTP_PROXY);
    ASSERT_EQ(rig.ConnectVia(CNetAddress("127.0.0.1", 1935), info.Get()), 0);
    ProxyReport report = rig.WaitReport();
    ASSERT_EQ(report.result, 0);
    const std::string head = proxy.Received();
    // A reverse search that may start only at position 0 tests for a prefix, so the CONNECT line
    // has to be the very first one.
    EXPECT_EQ(head.rfind("CONNECT 127.0.0.1:1935 HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nHost: 127.0.0.1:1935\r\n"), std::string::npos) << head;
    EXPECT_EQ(rig.TunnelPeer().GetPort(), 1935);

    rig.ExpectTunnelEchoes("server-first", "hello");
}

TEST(HttpProxyConnector, Port443TargetsTheHostWithoutPort)
{
    ScriptedBytePeer proxy({ByteStep::ReadHead(), ByteStep::Write("HTTP/1.1 200 OK\r\n\r\n"), ByteStep::Echo()});
    ProxyConnectorRig rig;
    CSmartPointer<CHttpProxyInfo> info = MakeProxyInfo(proxy.HostAndPort(), CHttpProxyInfo::HTTPS_PROXY);
    ASSERT_EQ(rig.ConnectVia(CNetAddress("127.0.0.1", 443), info.Get()), 0);
    ASSERT_EQ(rig.WaitReport().result, 0);
    const std::string head = proxy.Received();
    // The CONNECT line names the port even for 443, while the Host header leaves it out because
    // the target URL has none.
    EXPECT_EQ(head.rfind("CONNECT 127.0.0.1:443 HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nHost: 127.0.0.1\r\n"), std::string::npos) << head;
}

TEST(HttpProxyConnector, AnswersOtherThan200FailTheAttempt)
{
    struct Row {
        const char* answer;
        int result;
    };
    // An answer in the 500 range, including the unusual 599, is reported as a fault of the proxy
    // server. The two 400 answers give the general failure code.
    const std::vector<Row> rows = {
        {"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", RV_ERROR_NETWORK_PROXY_SERVER_ERROR},
        {"HTTP/1.1 599 Whatever\r\nContent-Length: 0\r\n\r\n", RV_ERROR_NETWORK_PROXY_SERVER_ERROR},
        {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", RV_ERROR_FAILURE},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", RV_ERROR_FAILURE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        ScriptedBytePeer proxy({ByteStep::ReadHead(), ByteStep::Write(row.answer)});
        LogLines logs;
        ProxyConnectorRig rig;
        CSmartPointer<CHttpProxyInfo> info = MakeProxyInfo(proxy.HostAndPort(), CHttpProxyInfo::HTTP_PROXY);
        ASSERT_EQ(rig.ConnectVia(CNetAddress("127.0.0.1", 1935), info.Get()), 0);
        ProxyReport report = rig.WaitReport();
        EXPECT_EQ(report.result, row.result);
        EXPECT_FALSE(report.transport);
        EXPECT_TRUE(logs.Contains("CHttpProxyConnectorT::OnReceive, content: "));
        EXPECT_TRUE(proxy.WaitFinished(1));
    }
}

TEST(HttpProxyConnector, ProxyClosingWithoutAnAnswerFails)
{
    // The proxy reads the whole request and closes without a status line, so the failure is
    // reported as a connect error and not with a code taken from an answer.
    ScriptedBytePeer proxy({ByteStep::ReadHead(), ByteStep::Close()});
    ProxyConnectorRig rig;
    CSmartPointer<CHttpProxyInfo> info = MakeProxyInfo(proxy.HostAndPort(), CHttpProxyInfo::HTTP_PROXY);
    ASSERT_EQ(rig.ConnectVia(CNetAddress("127.0.0.1", 1935), info.Get()), 0);
    ProxyReport report = rig.WaitReport();
    EXPECT_EQ(report.result, RV_ERROR_NETWORK_CONNECT_ERROR);
    EXPECT_FALSE(report.transport);
}

// Type 0x20 from a user thread: the proxy the host configured, the tunnel
// behind a thread-proxy transport, the early bytes first.
TEST(ProxyConnector, ConnectionTypeProxyUsesTheConfiguredProxy)
{
    // The configured proxy is held by a shared instance and would be offered to later tests, so
    // the state is reset here and again at the end.
    ResetProxyAndCredentialState();
    ScriptedBytePeer proxy({ByteStep::ReadHead(), ByteStep::Write("HTTP/1.1 200 OK\r\n\r\nfirst"), ByteStep::Echo()});
    ASSERT_EQ(CGetProxyInfoFromUpperLayer::Instance()->SetProxyText(0, proxy.HostAndPort()), 0);
    TaskThread user(true);
    RecordingConnectSink sink;
    RecordingTransportSink data;
    // The transport is opened with its data sink from inside the connect indication, so the early
    // bytes already find a receiver.
    sink.m_onIndication = OpenWithSinkOnIndication(data);
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_PROXY);
    user.Run([&] {
        return connector->AsyncConnect(&sink, CNetAddress("127.0.0.1", 1935), nullptr, std::string(), nullptr);
    });
    Indication ind = ExpectProxiedIndication(user, sink);
    // The proxy echoes "more", and the received text must start with the bytes that came behind
    // the proxy's answer: "first" and then "more".
    ExpectRoundTripOn(user, ind, data, "more", "firstmore");
    ReleaseOn(user, sink, connector);
    ResetProxyAndCredentialState();
}

// Type 0x20 without a proxy: RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE from
// the network thread's loop, after AsyncConnect has returned.
TEST(ProxyConnector, ConnectionTypeProxyWithoutAProxyReports20004AfterTheCall)
{
    ResetProxyAndCredentialState();
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeProxyConnector(CT_PROXY);
    // The call is made on the network thread itself. Its loop cannot go on before this function
    // returns, so a count of 0 proves that the result was not delivered from inside the call.
    RunOnNet([&] {
        connector->AsyncConnect(&sink, CNetAddress("127.0.0.1", 80), nullptr, std::string(), nullptr);
        EXPECT_EQ(sink.Count(), 0) << "reported from inside AsyncConnect";
        return 0;
    });
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, RV_ERROR_NETWORK_CONNECT_REFUSED_AT_ONCE);
    EXPECT_FALSE(sink.At(0).transport);
    // The sink is told which connector failed, and the id must be the very object that was asked
    // to connect.
    EXPECT_EQ(sink.At(0).id, static_cast<IAcceptorConnectorId*>(connector.Get()));
    ReleaseOnNet(sink, connector);
}

TEST(ProxyConnector, WithoutAProxyTheAttemptFailsAtOnce)
{
    ResetProxyAndCredentialState();
    ProxyConnectorRig rig;
    // Called directly, the connector answers the lack of a proxy with its return value, and
    // nothing is reported to the upper layer as well.
    EXPECT_EQ(rig.Connect(CNetAddress("127.0.0.1", 1935)), -1);
    EXPECT_EQ(rig.m_upper.Count(), 0u);
}

// A failed tunnel rewinds the proxy getters for the next attempt.
TEST(ProxyConnector, FailedTunnelReportsItsCodeAndPreparesTheProxies)
{
    ResetProxyAndCredentialState();
    RefusingPort refusing;
    ASSERT_EQ(CGetProxyInfoFromUpperLayer::Instance()->SetProxyText(0, "127.0.0.1:" + std::to_string(refusing.Port())),
              0);
    ProxyConnectorRig rig;
    // The attempt starts because a proxy is configured. That the proxy refuses connections is
    // learned later and arrives as a report.
    ASSERT_EQ(rig.Connect(CNetAddress("127.0.0.1", 1935)), 0);
    ProxyReport report = rig.WaitReport();
    EXPECT_EQ(report.result, RV_ERROR_NETWORK_CONNECT_ERROR);
    EXPECT_FALSE(report.transport);
    RunOnNet([&] {
        EXPECT_EQ(rig.Connector().GetProxyInfo(), nullptr);
        return 0;
    });
    // The host's proxy is still offered to the next attempt.
    ProxyConnectorRig again;
    // A second connector starts just as the first did. Had the failure used up the configured
    // proxy, Connect would return -1 here.
    EXPECT_EQ(again.Connect(CNetAddress("127.0.0.1", 1935)), 0);
    EXPECT_EQ(again.WaitReport().result, RV_ERROR_NETWORK_CONNECT_ERROR);
    ResetProxyAndCredentialState();
}

// The proxy manager's late answer: a connector that still finds no proxy
// reports RV_ERROR_NETWORK_NO_PROXY.
TEST(ProxyConnector, LateAnswerWithoutAProxyReports20008)
{
    ResetProxyAndCredentialState();
    ProxyConnectorRig rig;
    LogLines logs;
    EXPECT_EQ(rig.Connect(CNetAddress("127.0.0.1", 1935)), -1);
    RunOnNet([&] {
        // The call stands in for the proxy manager's notification. As still no proxy is known,
        // this time the failure has to be reported, because no caller is waiting for a return
        // value.
        rig.Connector().OnObserve(CProxyManager::kTopicProxyManager, nullptr);
        return 0;
    });
    ProxyReport report = rig.WaitReport();
    EXPECT_EQ(report.result, RV_ERROR_NETWORK_NO_PROXY);
    EXPECT_EQ(report.reporter, static_cast<IInternalConnector*>(&rig.Connector()));
    EXPECT_FALSE(logs.Contains("Assert failed"));

    RunOnNet([&] {
        // A topic the connector does not know is met with an assertion in the log, which quotes
        // the one topic it accepts.
        rig.Connector().OnObserve("SomethingElse", nullptr);
        return 0;
    });
    EXPECT_TRUE(logs.Contains("Assert failed: !strcmp(inTopic, \"HttpProxyManager\")"));
}

// The host's proxy keeps being offered; a proxy whose attempt cannot even
// start is not tried again and again.
TEST(ProxyConnector, ProxyFailingAtOnceIsNotRetriedWithoutEnd)
{
    ResetProxyAndCredentialState();
    ASSERT_EQ(CGetProxyInfoFromUpperLayer::Instance()->SetProxyText(0, "127.0.0.1:9"), 0);
    ProxyConnectorRig rig;
    LogLines logs;
    // A host text that makes no CONNECT target.
    EXPECT_EQ(rig.Connect(CNetAddress(":bad", 80)), -1);
    // Exactly one such line may appear. The same proxy is offered again after the failure, and the
    // connector must recognize it and give up instead of looping.
    EXPECT_EQ(LinesWith(logs.Lines(), "CHttpProxyConnectorT::Connect, unknown URL=http://:bad:80").size(), 1u);
    EXPECT_TRUE(logs.Contains("CProxyConnectorT::Connect, the proxy failed already, proxy=127.0.0.1:9"));
    EXPECT_EQ(rig.m_upper.Count(), 0u);
    ResetProxyAndCredentialState();
}
