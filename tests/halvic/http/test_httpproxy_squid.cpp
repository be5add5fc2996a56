// The HTTP client against a real squid: CONNECT tunnels and absolute-form
// requests with Basic and Digest proxy authentication, credentials asked of
// the host application without blocking the client's thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/live/NginxPeer.h"
#include "http_proxy_test_support.h"
#include "httpauth.h"
#include "httpclient.h"
#include "proxymanager.h"
#include "squid_peer.h"
#include "test_connector_support.h"

using namespace hvtest;

namespace {

// nginx is the target behind the proxy and is shared by the tests' helpers, while each test starts
// its own squid because the schemes offered differ. HostPrompt is also created in the tests, after
// the reset in SetUp.
class HttpProxySquid : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProxyAndCredentialState();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // nginx being up.
        ASSERT_TRUE(m_nginx.Ok()) << m_nginx.Error();
        m_nginx.WriteFile("hello.txt", "hello through the tunnel");
    }
    void TearDown() override { ResetProxyAndCredentialState(); }

    // A CONNECT to nginx through the proxy; the test answers the prompt.
    void OpenTunnel(ProxyClientRig& ioRig, CHttpProxyInfo* inProxy)
    {
        ASSERT_EQ(ioRig.CreateWithProxy(m_nginx.Url("/"), inProxy), 0);
        // Method and option are set on the client's thread, after the creation and before the
        // open, so that the first request sent is already the CONNECT.
        ioRig.Run([&] {
            EXPECT_EQ(ioRig.Client()->SetMethod("CONNECT"), 0);
            uint8_t noBody = 1;
            return ioRig.Client()->SetOption(HTTP_OPT_NO_CONTENT, &noBody);
        });
        ASSERT_EQ(ioRig.Open(), 0);
    }

    // Speaks HTTP to nginx over the tunnel the client hands over.
    std::string FetchThroughTunnel(ProxyClientRig& ioRig)
    {
        // Declared before the tunnel, which is given its address, so the sink is destroyed after
        // it.
        TextSink raw;
        CSmartPointer<ITransport> tunnel;
        ioRig.Run([&] {
            ITransport* transport = nullptr;
            EXPECT_EQ(static_cast<CHttpClient*>(ioRig.Client())->TransferTransport(transport, true), 0);
            tunnel = transport;
            if (transport) {
                // The smart pointer has taken its own reference one line above, so the one handed
                // out by TransferTransport can be dropped. In the opposite order the transport
                // might be destroyed in between.
                transport->ReleaseReference();
                EXPECT_EQ(transport->OpenWithSink(&raw), 0);
                std::string request = "GET /hello.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
                CDataPackage data(static_cast<uint32_t>(request.size()), request.data(), 0,
                                  static_cast<uint32_t>(request.size()));
                EXPECT_EQ(transport->SendData(data), 0);
            }
            return 0;
        });
        // Waits on the test's thread, outside Run, because the client's thread has to be free to
        // receive the answer.
        raw.WaitText("hello through the tunnel");
        // The tunnel is closed and its reference dropped on the client's thread, before the local
        // sink goes away.
        ioRig.Run([&] {
            if (tunnel)
                tunnel->Disconnect(0);
            tunnel = nullptr;
            return 0;
        });
        return raw.Text();
    }

    std::string ConnectLine(int inStatus, const std::string& inUser) const
    {
        return "CONNECT 127.0.0.1:" + std::to_string(m_nginx.Port()) + " " + std::to_string(inStatus) + " " + inUser;
    }

    NginxPeer m_nginx;
};

}  // namespace

TEST_F(HttpProxySquid, ConnectWithBasicAsksTheHostAndOpensTheTunnel)
{
    SquidPeer squid;
    ASSERT_TRUE(squid.Ok()) << squid.Error();
    HostPrompt host;
    LogLines logs;
    CSmartPointer<CHttpProxyInfo> proxy = MakeProxy(squid.HostAndPort());
    ProxyClientRig rig;
    OpenTunnel(rig, proxy.Get());

    ASSERT_TRUE(host.WaitAsked(1));
    EXPECT_EQ(host.Topic(0), "HttpAuthInfoGetterByUpperLayer_g");
    EXPECT_EQ(host.Prompt(0), squid.HostAndPort() + "\nHalvic basic proxy");
    // The client's thread is free while the user types.
    EXPECT_EQ(rig.Run([] { return 7; }), 7);
    EXPECT_EQ(host.AnswerFromAnotherThread(1, "alice", "wonder land"), 0);

    // An opened tunnel has no body to wait for, so the test waits for the first receive report and
    // then reads the status.
    ASSERT_TRUE(rig.m_sink.WaitReceives(1));
    EXPECT_EQ(rig.Status(), 200);
    EXPECT_EQ(rig.m_sink.Connects(), std::vector<int>{0});
    EXPECT_TRUE(rig.m_sink.Disconnects().empty());
    EXPECT_NE(FetchThroughTunnel(rig).find("hello through the tunnel"), std::string::npos);
    EXPECT_EQ(proxy->GetAuthScheme(), "Basic");

    std::vector<std::string> access = squid.WaitAccessLog(2);
    ASSERT_GE(access.size(), 2u);
    // The log shows both rounds: the CONNECT without credentials is refused, and the repeated one
    // is let through under the user's name.
    EXPECT_EQ(access[0], ConnectLine(407, "-"));
    EXPECT_EQ(access[1], ConnectLine(200, "alice"));
    EXPECT_TRUE(LinesWith(logs.Lines(), "wonder land").empty());
    // The user's name is kept out of the log as well as the password.
    EXPECT_TRUE(LinesWith(logs.Lines(), "alice").empty());
}

// Digest over CONNECT, offered after Basic is not supported here: squid
// offers Digest first, and the client answers the first scheme it knows.
TEST_F(HttpProxySquid, ConnectWithDigest)
{
    SquidPeer::Options options;
    options.basic = true;
    options.digest = true;
    // Both schemes are on offer, so the order alone decides. The realm in the prompt below shows
    // that Digest was taken.
    options.digestFirst = true;
    SquidPeer squid(options);
    ASSERT_TRUE(squid.Ok()) << squid.Error();
    HostPrompt host;
    LogLines logs;
    CSmartPointer<CHttpProxyInfo> proxy = MakeProxy(squid.HostAndPort());
    ProxyClientRig rig;
    OpenTunnel(rig, proxy.Get());

    ASSERT_TRUE(host.WaitAsked(1));
    EXPECT_EQ(host.Prompt(0), squid.HostAndPort() + "\nHalvic digest proxy");
    EXPECT_EQ(host.AnswerFromAnotherThread(1, "alice", "wonder land"), 0);
    ASSERT_TRUE(rig.m_sink.WaitReceives(1));
    EXPECT_EQ(rig.Status(), 200);
    EXPECT_TRUE(logs.Contains("IAuthenticator::GetAuthenticatorFromScheme, Digest"));
    // Digest is never sent before a challenge.
    EXPECT_EQ(proxy->GetAuthScheme(), "");
    EXPECT_NE(FetchThroughTunnel(rig).find("hello through the tunnel"), std::string::npos);
    std::vector<std::string> access = squid.WaitAccessLog(2);
    ASSERT_GE(access.size(), 2u);
    // Looks at the last entry, since only the final outcome matters here and not how many rounds
    // came before it.
    EXPECT_EQ(access.back(), ConnectLine(200, "alice"));
    EXPECT_TRUE(LinesWith(logs.Lines(), "wonder land").empty());
}
