// The HTTP manager and the proxy-fallback client: the kinds of client it
// makes, URLs, and the fall back from a failed or hanging direct connection
// to the proxies the proxy manager knows (a scripted proxy and a real squid).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "demo/live/NginxPeer.h"
#include "http_proxy_test_support.h"
#include "httpclientviaproxy.h"
#include "httpmanager.h"
#include "loopback_peer.h"
#include "proxymanager.h"
#include "scripted_peer.h"
#include "squid_peer.h"
#include "test_connector_support.h"
#include "timesource.h"

using namespace hvtest;

namespace {

class HttpManager : public ::testing::Test {
protected:
    void SetUp() override { ResetProxyAndCredentialState(); }
    void TearDown() override { ResetProxyAndCredentialState(); }
};


// Holds the network thread until released, so that the test decides what
// it sees first.
class NetworkThreadHold {
public:
    NetworkThreadHold()
    {
        NetThread()->GetMsgQueue()->Post(new FuncMsg([this] {
            m_held.Open();
            m_release.Wait(20000);
            return 0;
        }));
        m_held.Wait(10000);
    }
    ~NetworkThreadHold() { Release(); }
    void Release() { m_release.Open(); }

private:
    Gate m_held;
    Gate m_release;
};

}  // namespace

TEST_F(HttpManager, CreateUrl)
{
    struct Case {
        const char* text;
        int rv;
        const char* url;
    };
    const std::vector<Case> cases = {
        {"http://h:8080/a?b", 0, "http://h:8080/a?b"},
        {"  HTTPS://h/x", 0, "https://h/x"},
        {"ftp://h/", RV_ERROR_FAILURE, nullptr},
        {"http://:80/", RV_ERROR_FAILURE, nullptr},
        {"", RV_ERROR_FAILURE, nullptr},
    };
    for (const Case& c : cases) {
        CHttpUrl* url = nullptr;
        EXPECT_EQ(CHttpManager::Instance()->CreateUrl(url, c.text), c.rv) << c.text;
        if (c.url) {
            ASSERT_NE(url, nullptr);
            EXPECT_EQ(url->GetUrl(), c.url);
            EXPECT_EQ(url->GetReference(), 1u);
            url->ReleaseReference();
        } else {
            EXPECT_EQ(url, nullptr);
        }
    }
    LogLines logs;
    CHttpUrl* first = nullptr;
    ASSERT_EQ(CHttpManager::Instance()->CreateUrl(first, "http://a/"), 0);
    CHttpUrl* out = first;
    ASSERT_EQ(CHttpManager::Instance()->CreateUrl(out, "http://b/"), 0);
    EXPECT_TRUE(logs.Contains("Assert failed: !outUrl"));
    EXPECT_EQ(out->GetHostName(), "b");
    first->ReleaseReference();
    out->ReleaseReference();
}

TEST_F(HttpManager, CreateClientChoosesTheKind)
{
    struct Case {
        const char* url;
        uint32_t flags;
        bool viaProxy;
    };
    const std::vector<Case> cases = {
        {"http://h/", CHttpManager::FLAG_VIA_PROXY, true},
        {"https://h/", CHttpManager::FLAG_VIA_PROXY, false},
        {"http://h/", 0, false},
    };
    for (const Case& c : cases) {
        ProxyClientRig rig;
        ASSERT_EQ(rig.Create(c.url, c.flags), 0);
        EXPECT_EQ(dynamic_cast<CHttpClientViaProxy*>(rig.Client()) != nullptr, c.viaProxy) << c.url;
        ASSERT_NE(dynamic_cast<CHttpClient*>(rig.Client()), nullptr);
        EXPECT_EQ(dynamic_cast<CHttpClient*>(rig.Client())->GetFlag(), c.flags);
    }
    LogLines logs;
    IHttpClient* none = nullptr;
    EXPECT_EQ(CHttpManager::Instance()->CreateClient(none, nullptr, 0), RV_ERROR_INVALID_ARG);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(logs.Contains("Assert failed: inURL"));
}

TEST_F(HttpManager, DirectConnectionNeverAsksForAProxy)
{
    NginxPeer nginx;
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    nginx.WriteFile("hello.txt", "direct");
    LogLines logs;
    ProxyClientRig rig;
    ASSERT_EQ(rig.Create(nginx.Url("/hello.txt"), CHttpManager::FLAG_VIA_PROXY), 0);
    ASSERT_EQ(rig.Open(), 0);
    ASSERT_TRUE(rig.m_sink.WaitReceivedBytes(6));
    EXPECT_EQ(rig.m_sink.ReceivedText(), "direct");
    EXPECT_EQ(rig.m_sink.Connects(), std::vector<int>{0});
    EXPECT_FALSE(logs.Contains("CProxyManager::GetProxyInfo"));
}

// A redirect of a client that reached its server directly stays direct.
TEST_F(HttpManager, RedirectOfADirectConnectionStaysDirect)
{
    NginxPeer nginx;
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    nginx.WriteFile("hello.txt", "moved here");
    LogLines logs;
    ProxyClientRig rig;
    ASSERT_EQ(rig.Create(nginx.Url("/r/relative"), CHttpManager::FLAG_VIA_PROXY), 0);
    ASSERT_EQ(rig.Open(), 0);
    ASSERT_TRUE(rig.m_sink.WaitReceivedBytes(10));
    EXPECT_EQ(rig.m_sink.ReceivedText(), "moved here");
    // The sink saw one connection: the client sent the request again itself.
    EXPECT_EQ(rig.m_sink.Connects(), std::vector<int>{0});
    EXPECT_TRUE(rig.m_sink.Disconnects().empty());
    EXPECT_FALSE(logs.Contains("CProxyManager::GetProxyInfo"));
}

TEST_F(HttpManager, FailedDirectConnectionWithoutProxyReports10001)
{
    RefusingPort refusing;
    LogLines logs;
    ProxyClientRig rig;
    ASSERT_EQ(rig.Create("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/", CHttpManager::FLAG_VIA_PROXY), 0);
    ASSERT_EQ(rig.Open(), 0);
    ASSERT_TRUE(rig.m_sink.WaitConnects(1));
    EXPECT_EQ(rig.m_sink.Connects(), std::vector<int>{RV_ERROR_FAILURE});
    EXPECT_TRUE(logs.Contains("WARN: CHttpClientViaProxy::AsyncOpen, GetProxyInfo() none. addr=127.0.0.1 port=" +
                              std::to_string(refusing.Port())));
}

TEST_F(HttpManager, HttpsClientNeverFallsBackToAProxy)
{
    RefusingPort refusing;
    CGetProxyInfoFromUpperLayer::Instance()->SetProxyText(0, "127.0.0.1:1");
    LogLines logs;
    ProxyClientRig rig;
    ASSERT_EQ(rig.Create("https://127.0.0.1:" + std::to_string(refusing.Port()) + "/", CHttpManager::FLAG_VIA_PROXY),
              0);
    ASSERT_EQ(rig.Open(), 0);
    ASSERT_TRUE(rig.m_sink.WaitConnects(1));
    EXPECT_NE(rig.m_sink.Connects()[0], 0);
    EXPECT_FALSE(logs.Contains("CProxyManager::GetProxyInfo"));
}

// A proxy that keeps failing is tried once per search, not again and again.
TEST_F(HttpManager, FailingProxyIsTriedOnce)
{
    RefusingPort server;
    RefusingPort proxy;
    CGetProxyInfoFromUpperLayer::Instance()->SetProxyText(0, "127.0.0.1:" + std::to_string(proxy.Port()));
    LogLines logs;
    ProxyClientRig rig;
    ASSERT_EQ(rig.Create("http://127.0.0.1:" + std::to_string(server.Port()) + "/", CHttpManager::FLAG_VIA_PROXY), 0);
    ASSERT_EQ(rig.Open(), 0);
    ASSERT_TRUE(rig.m_sink.WaitConnects(1));
    EXPECT_EQ(rig.m_sink.Connects(), std::vector<int>{RV_ERROR_NOT_FOUND});
    EXPECT_EQ(logs.Count("CHttpClient::Connect_i, addr=127.0.0.1:" + std::to_string(proxy.Port())), 1);
}

// The direct attempt hangs: after 60 seconds (on the manual clock) the
// proxy is asked and the request goes to it in absolute form.
TEST_F(HttpManager, HangingDirectAttemptGivesWayToTheProxyAfterSixtySeconds)
{
    StalledListener stalled;
    ScriptedHttpPeer proxy;
    proxy.AddScript(HttpScript().ReadRequest().Send(kOkReply).HoldOpen());
    CGetProxyInfoFromUpperLayer::Instance()->SetProxyText(0, "127.0.0.1:" + std::to_string(proxy.Port()));
    const std::string url = "http://127.0.0.1:" + std::to_string(stalled.Port()) + "/page";
    LogLines logs;
    ProxyClientRig rig;
    ASSERT_EQ(rig.Create(url, CHttpManager::FLAG_VIA_PROXY), 0);
    {
        // Starting at the real time, the core's timers do not have years to
        // catch up with when the real clock comes back.
        CRealTimeSource real;
        CScopedManualTime clock(real.WallMicros(), real.MonotonicMicros());
        NetworkThreadHold hold;
        ASSERT_EQ(rig.Open(), 0);
        clock.AdvanceMs(59999);
        rig.Kick();
        EXPECT_FALSE(logs.Contains("CHttpClientViaProxy::OnTimer"));
        clock.AdvanceMs(1);
        rig.Kick();
        ASSERT_TRUE(logs.WaitFor("INFO: CHttpClientViaProxy::OnTimer"));
        hold.Release();
        ASSERT_TRUE(proxy.WaitRequests(1));
    }
    ASSERT_TRUE(rig.m_sink.WaitReceivedBytes(2));
    EXPECT_EQ(rig.m_sink.Connects(), std::vector<int>{0});
    EXPECT_EQ(proxy.Requests()[0].rfind("GET " + url + " HTTP/1.1\r\n", 0), 0u) << proxy.Requests()[0];
    EXPECT_TRUE(logs.Contains("CProxyManager::GetProxyInfo,inHost=127.0.0.1, inPort=" + std::to_string(stalled.Port())));
}

// The host name does not resolve here but does at the proxy: the client
// falls back to squid, logs in with Basic, and a second client through the
// same proxy authorises its first request.
TEST_F(HttpManager, FallbackToSquidWithBasicLogin)
{
    NginxPeer nginx;
    ASSERT_TRUE(nginx.Ok()) << nginx.Error();
    nginx.WriteFile("hello.txt", "via squid");
    SquidPeer squid;
    ASSERT_TRUE(squid.Ok()) << squid.Error();
    CGetProxyInfoFromUpperLayer::Instance()->SetProxyText(0, squid.HostAndPort());
    // "localhost" does not resolve here: the direct attempt fails.
    ScriptedResolver resolver;
    resolver.SetAddrList("127.0.0.1", {LoopbackAddr(squid.Port())});
    std::unique_ptr<HostPrompt> host(new HostPrompt());
    LogLines logs;
    const std::string url = nginx.Url("/hello.txt", "localhost");

    ProxyClientRig rig;
    ASSERT_EQ(rig.Create(url, CHttpManager::FLAG_VIA_PROXY), 0);
    ASSERT_EQ(rig.Open(), 0);
    ASSERT_TRUE(host->WaitAsked(1)) << ::testing::PrintToString(logs.Lines());
    EXPECT_EQ(host->Prompt(0), squid.HostAndPort() + "\nHalvic basic proxy");
    host->AnswerFromAnotherThread(1, "alice", "wonder land");
    ASSERT_TRUE(rig.m_sink.WaitReceivedBytes(9));
    EXPECT_EQ(rig.m_sink.ReceivedText(), "via squid");
    EXPECT_EQ(rig.m_sink.Connects(), std::vector<int>{0});

    ProxyClientRig second;
    ASSERT_EQ(second.Create(url, CHttpManager::FLAG_VIA_PROXY), 0);
    ASSERT_EQ(second.Open(), 0);
    ASSERT_TRUE(second.m_sink.WaitReceivedBytes(9));
    EXPECT_EQ(host->AskedCount(), 1);

    std::vector<std::string> access = squid.WaitAccessLog(3);
    ASSERT_EQ(access.size(), 3u);
    EXPECT_EQ(access[0], "GET " + url + " 407 -");
    EXPECT_EQ(access[1], "GET " + url + " 200 alice");
    EXPECT_EQ(access[2], "GET " + url + " 200 alice");
    EXPECT_TRUE(LinesWith(logs.Lines(), "wonder land").empty());
}
