// TP connectors from the factory: TP over TCP, over the detection connector
// and over UDP, refused types, cancelling, and the connect-address hook.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "loopback_peer.h"
#include "tp_test_support.h"
#include "tpmgr.h"

using namespace hvtest;

namespace {

// The length 5 is given because the string holds zero bytes, and a plain C string would end at the
// first one. On the wire this is type byte 1 followed by a 32-bit value of 0.
const std::string kResp = std::string("\x01\x00\x00\x00\x00", 5);

// Creates a connector through the factory and returns it with a single owner. The smart pointer
// takes hold of the object before the factory's own reference is released; in the other order the
// object could be gone by then. If the factory hands back another class, the cast yields null and
// the raw reference is still released.
CSmartPointer<CThreadProxyConnector> MakeTp(uint32_t inType)
{
    IConnector* raw = nullptr;
    EXPECT_EQ(CTPMgr::Instance()->CreateConnector(inType, raw, 0), 0);
    CSmartPointer<CThreadProxyConnector> connector(dynamic_cast<CThreadProxyConnector*>(raw));
    if (raw)
        raw->ReleaseReference();
    return connector;
}

// Redirects one host and port to a loopback port.
class RedirectHook : public IConnectAddressHook {
public:
    RedirectHook(std::string inHost, uint16_t inPort, uint16_t inTarget)
        : m_host(std::move(inHost)), m_port(inPort), m_target(inTarget)
    {
    }
    // Declines by returning with both outputs untouched, so the caller goes on with the address it
    // had. The counter is raised before the match is tested, so declined questions count as well.
    void GetConnectAddress(const std::string& inHost, uint16_t inPort, char* outHost, uint16_t& outPort) override
    {
        ++m_asked;
        if (inHost != m_host || inPort != m_port)
            return;
        // Writes ten bytes with the terminator, so the caller's buffer must have room for at least
        // that many.
        strcpy(outHost, "127.0.0.1");
        outPort = m_target;
    }
    // Atomic because connectors ask on the network thread while the test thread reads the count.
    std::atomic<int> m_asked{0};

private:
    std::string m_host;
    uint16_t m_port;
    uint16_t m_target;
};

// Installs a hook and puts the former one back on destruction, so that one test's redirect can't
// leak into the next. Declare the hook before the scope: locals are destroyed in reverse order,
// and the hook must outlive its installation.
class HookScope {
public:
    explicit HookScope(IConnectAddressHook* inHook) : m_before(SetConnectAddressHook(inHook)) {}
    ~HookScope() { SetConnectAddressHook(m_before); }

private:
    IConnectAddressHook* m_before;
};

} // namespace

TEST(TPConnector, TcpAndDetectionTypesRunTheHandshake)
{
    for (uint32_t type : {0x10001u, 0x10021u}) {
        SCOPED_TRACE(type);
        // The script waits for the whole request before it answers. For the id "ab" that is 4
        // bytes: type, id length and two characters.
        ScriptedBytePeer peer({ByteStep::Read(4), ByteStep::Write(kResp), ByteStep::Echo()});
        RecordingConnectSink sink;
        CSmartPointer<CThreadProxyConnector> connector = MakeTp(type);
        ASSERT_TRUE(connector);
        EXPECT_EQ(connector->GetConnectionType(), type);
        RunOnNet([&] {
            connector->AsyncConnect(&sink, CNetAddress("127.0.0.1", peer.Port()), nullptr, "ab", nullptr);
            return 0;
        });
        // The result arrives asynchronously, so the sink is awaited first; the assert also guards
        // the At(0) calls below.
        ASSERT_TRUE(sink.WaitCount(1));
        EXPECT_EQ(sink.At(0).result, 0);
        ASSERT_NE(dynamic_cast<CTcpTPClient*>(sink.At(0).transport.Get()), nullptr);
        // The literal is split because a and b are hex digits: written as one string, the escape
        // \x02 would swallow them.
        EXPECT_EQ(peer.Received(), std::string("\x00\x02" "ab", 4));
        ReleaseOnNet(sink, connector);
    }
}

TEST(TPConnector, UdpTypeSendsConnectRequestsAsDatagrams)
{
    UdpReceiver receiver;
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeTp(0x40002);
    ASSERT_TRUE(connector);
    RunOnNet([&] {
        connector->AsyncConnect(&sink, CNetAddress("127.0.0.1", receiver.Port()), nullptr, "room-1", nullptr);
        return 0;
    });
    // One datagram carries the whole request: type 0, length 6 and the six characters, 8 bytes in
    // all.
    EXPECT_EQ(receiver.Receive(), std::string("\x00\x06room-1", 8));
    // The receiver never answers, so the handshake is still open here. Cancelling must end it
    // without a call to the sink.
    RunOnNet([&] { return connector->CancelConnect(); });
    EXPECT_EQ(sink.Count(), 0);
    ReleaseOnNet(sink, connector);
}

TEST(TPConnector, TypesWithoutATPVariantAreRefused)
{
    for (uint32_t type : {0x10020u, 0x20001u, 0x40001u}) {
        SCOPED_TRACE(type);
        LogLines logs;
        // Starts as null so that the check below shows a refused type leaves no object behind.
        IConnector* out = nullptr;
        EXPECT_EQ(CTPMgr::Instance()->CreateConnector(type, out, 0), RV_ERROR_INVALID_ARG);
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(logs.Contains("CTPMgr::CreateTPConnector, can't create the connector, type=" + std::to_string(type)));
    }
}

TEST(TPConnector, CancelBeforeTcpIsUpLeavesTheClientCancelled)
{
    StalledListener stalled;
    RecordingConnectSink sink;
    CSmartPointer<ScriptedConnector> base(new ScriptedConnector());
    CSmartPointer<CTPConnectorT<CTcpTPClient>> connector(new CTPConnectorT<CTcpTPClient>(0x10001, base.Get()));
    CSmartPointer<CTcpTPClient> client;
    CSmartPointer<FakeLowerTransport> lower(new FakeLowerTransport());
    RunOnNet([&] {
        connector->AsyncConnect(&sink, CNetAddress("127.0.0.1", stalled.Port()), nullptr, "x", nullptr);
        // Kept beyond the cancel, so that the late lower connection can be handed to the client
        // directly.
        client = connector->GetClient();
        EXPECT_EQ(base->m_connects.load(), 1);
        EXPECT_EQ(connector->CancelConnect(), 0);
        EXPECT_EQ(base->m_cancels.load(), 1);
        EXPECT_TRUE(client->IsHandShakeCancelled());
        // A lower connection that completes anyway is closed at once.
        client->OnConnectIndication(0, lower.Get(), base.Get());
        // Closed with reason 0, and no connect request went out before the close.
        EXPECT_EQ(lower->m_disconnects, std::vector<int>{0});
        EXPECT_TRUE(lower->m_sent.empty());
        client = nullptr;
        connector = nullptr;
        lower = nullptr;
        return 0;
    });
    FlushTimers(NetThread());
    EXPECT_EQ(sink.Count(), 0);
}

TEST(TPConnector, TheConnectAddressHookRedirectsTheConnection)
{
    // Only two bytes are read here because the id is empty: the type byte and a length of 0.
    ScriptedBytePeer peer({ByteStep::Read(2), ByteStep::Write(kResp), ByteStep::Echo()});
    RedirectHook hook("10.255.255.1", 7, peer.Port());
    HookScope scope(&hook);
    LogLines logs;
    RecordingConnectSink sink;
    CSmartPointer<CThreadProxyConnector> connector = MakeTp(0x10001);
    ASSERT_TRUE(connector);
    RunOnNet([&] {
        connector->AsyncConnect(&sink, CNetAddress("10.255.255.1", 7), nullptr, "", nullptr);
        return 0;
    });
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, 0);
    // The TP connector and the base connector both ask.
    EXPECT_EQ(hook.m_asked.load(), 2);
    EXPECT_TRUE(logs.Contains("CTPConnectorT::AsyncConnect,proxy addr=127.0.0.1,port=" + std::to_string(peer.Port())));
    ReleaseOnNet(sink, connector);
}

TEST(TPConnector, WithoutAnAnswerTheHookLeavesThePeer)
{
    LoopbackPeer peer;
    RedirectHook hook("elsewhere", 1, 1);
    HookScope scope(&hook);
    RecordingConnectSink sink;
    // A plain TCP connector has no TP layer above it, so the hook is asked once here, against
    // twice in the redirect test, and the peer needs no scripted answer.
    CSmartPointer<CThreadProxyConnector> connector = MakeTp(CT_TCP);
    RunOnNet([&] {
        connector->AsyncConnect(&sink, CNetAddress("127.0.0.1", peer.Port()), nullptr, "", nullptr);
        return 0;
    });
    ASSERT_TRUE(sink.WaitCount(1));
    EXPECT_EQ(sink.At(0).result, 0);
    EXPECT_EQ(hook.m_asked.load(), 1);
    EXPECT_TRUE(peer.WaitAccepted(1));
    ReleaseOnNet(sink, connector);
}
