// The client's authentication exchange against a scripted server or proxy:
// the choice of the challenge, server versus proxy credentials, refused
// credentials, cancelled and late answers, and a proxy that closes while
// the user types.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "http_proxy_test_support.h"
#include "httpauth.h"
#include "scripted_peer.h"
#include "util.h"

using namespace hvtest;

namespace {

// Yields the form in which a Basic credential travels, so expected headers can be built from plain
// text: "bob:pw" becomes "Ym9iOnB3".
std::string Base64(const std::string& inText)
{
    std::string out;
    Base64Encode(reinterpret_cast<const unsigned char*>(inText.data()), inText.size(), out);
    return out;
}

// Writes one Proxy-Authenticate line for each challenge, in the order given, since the client's
// choice depends on that order. Content-Length is written even for an empty body: without it the
// client could not tell where the answer ends on a connection that stays open.
std::string Challenge407(const std::vector<std::string>& inChallenges, const std::string& inBody = std::string())
{
    std::string head = "HTTP/1.1 407 Proxy Authentication Required\r\n";
    for (const std::string& challenge : inChallenges)
        head += "Proxy-Authenticate: " + challenge + "\r\n";
    return head + "Content-Length: " + std::to_string(inBody.size()) + "\r\n\r\n" + inBody;
}


bool Has(const std::string& inText, const std::string& inPart)
{
    return inText.find(inPart) != std::string::npos;
}

// Remembered credentials and the pending question outlive a single client, so every test starts
// and ends with a reset. Members are destroyed in reverse order: the rig with its client goes
// first, then the descriptor it uses, and the peer last.
class HttpProxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProxyAndCredentialState();
        m_hostPrompt.reset(new HostPrompt());
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse. The rig is still alive here, because members are destroyed only
        // after TearDown has returned.
        m_hostPrompt.reset();
        ResetProxyAndCredentialState();
    }

    // Installed after the reset of the credential getter.
    HostPrompt& Host() { return *m_hostPrompt; }

    // A client that takes the scripted peer as its proxy.
    void OpenThroughPeer(const std::string& inUrl = "http://example.test/x")
    {
        // The peer's port is known only at run time, so the descriptor is built here and not in
        // SetUp. The default URL names a host under the reserved .test domain, so an answer can
        // only come by way of the proxy.
        m_proxy = MakeProxy("127.0.0.1:" + std::to_string(m_peer.Port()));
        ASSERT_EQ(m_rig.CreateWithProxy(inUrl, m_proxy.Get()), 0);
        ASSERT_EQ(m_rig.Open(), 0);
    }

    ScriptedHttpPeer m_peer;
    std::unique_ptr<HostPrompt> m_hostPrompt;
    CSmartPointer<CHttpProxyInfo> m_proxy;
    ProxyClientRig m_rig;
};

}  // namespace

// The client passes over NTLM, which it does not know, and answers Basic, the second challenge
// offered.
TEST_F(HttpProxy, FirstSupportedChallengeIsAnsweredOnTheSameConnection)
{
    // Both requests are read within one script, so the authorised one has to arrive on the
    // connection that carried the challenge.
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send(Challenge407({"NTLM", "Basic realm=\"scripted\""}))
                         .ReadRequest()
                         .Send(kOkReply)
                         .HoldOpen());
    OpenThroughPeer();
    ASSERT_TRUE(Host().WaitAsked(1));
    // The prompt is the address that asked and the realm without its quotes, parted by a newline.
    // A user would see which proxy wants the password.
    EXPECT_EQ(Host().Prompt(0), "127.0.0.1:" + std::to_string(m_peer.Port()) + "\nscripted");
    EXPECT_EQ(Host().AnswerFromAnotherThread(1, "bob", "pw"), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitReceivedBytes(2));
    EXPECT_EQ(m_rig.m_sink.ReceivedText(), "ok");
    // The sink hears of one successful connect. The refused first round is settled inside the
    // client and never reaches it.
    EXPECT_EQ(m_rig.m_sink.Connects(), std::vector<int>{0});

    std::vector<std::string> requests = m_peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // A proxy needs the absolute URL in the request line, unlike a server, which gets only the
    // path. rfind with position 0 can match only at the start, so a result of 0 means "begins
    // with".
    EXPECT_EQ(requests[0].rfind("GET http://example.test/x HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_TRUE(Has(requests[0], "Host: example.test\r\n"));
    EXPECT_TRUE(Has(requests[0], "Proxy-Connection: keep-alive\r\n"));
    EXPECT_FALSE(Has(requests[0], "Proxy-Authorization"));
    EXPECT_TRUE(Has(requests[1], "Proxy-Authorization: Basic " + Base64("bob:pw") + "\r\n"));
    EXPECT_EQ(m_peer.AcceptedCount(), 1);
    // The accepted name is kept in the proxy descriptor, where other clients of the same proxy can
    // find it.
    EXPECT_EQ(m_proxy->GetUserName(), "bob");
}

// With no scheme it can answer, the client does not bother the user: it ends the response with
// RV_ERROR_END_OF_DATA and logs the challenges it was offered, joined by newlines.
TEST_F(HttpProxy, OnlyUnknownSchemesEndTheResponse)
{
    m_peer.AddScript(HttpScript().ReadRequest().Send(Challenge407({"NTLM", "Negotiate abc"})).HoldOpen());
    // Starts capturing before the client opens, so that no line of the exchange is missed.
    LogLines logs;
    OpenThroughPeer();
    ASSERT_TRUE(m_rig.m_sink.WaitDisconnects(1));
    EXPECT_EQ(m_rig.m_sink.Disconnects(), std::vector<int>{RV_ERROR_END_OF_DATA});
    EXPECT_TRUE(logs.Contains("ERROR: CHttpClient::ProcessAuthorization, unknown strChallengeAll=NTLM\nNegotiate abc"));
    EXPECT_EQ(Host().AskedCount(), 0);
}

// A server's 401 to a direct client: server credentials, the
// "Authorization" header, and the target stays the path.
TEST_F(HttpProxy, ServerChallengeUsesAuthorization)
{
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"srv\"\r\n"
                               "Content-Length: 4\r\n\r\nnope")
                         .ReadRequest()
                         .Send(kOkReply)
                         .HoldOpen());
    LogLines logs;
    // Create is used here in place of CreateWithProxy, so the scripted peer plays the server
    // itself.
    ASSERT_EQ(m_rig.Create(m_peer.Url("/secret"), 0), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(Host().WaitAsked(1));
    EXPECT_EQ(Host().Prompt(0), "127.0.0.1:" + std::to_string(m_peer.Port()) + "\nsrv");
    Host().AnswerFromAnotherThread(1, "carol", "pw2");
    ASSERT_TRUE(m_rig.m_sink.WaitReceivedBytes(2));
    EXPECT_EQ(m_rig.m_sink.ReceivedText(), "ok");
    // This line is logged at ERROR level although a 401 without a proxy is an ordinary case; the
    // exchange goes on and succeeds.
    EXPECT_TRUE(logs.Contains("ERROR: CHttpClient::ProcessAuthorization, there is no proxy, should be www "
                              "authorization, url=http://127.0.0.1:" + std::to_string(m_peer.Port()) + "/secret"));
    std::vector<std::string> requests = m_peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].rfind("GET /secret HTTP/1.1\r\n", 0), 0u);
    EXPECT_TRUE(Has(requests[1], "Authorization: Basic " + Base64("carol:pw2") + "\r\n"));
    // The check above would also match inside "Proxy-Authorization: Basic", so only this one shows
    // that the server's header was used.
    EXPECT_FALSE(Has(requests[1], "Proxy-Authorization"));
    EXPECT_TRUE(Has(requests[1], "Connection: keep-alive\r\n"));
    EXPECT_FALSE(Has(requests[1], "Proxy-Connection"));
    // The password must not turn up in any log line.
    EXPECT_TRUE(LinesWith(logs.Lines(), "pw2").empty());
}

// Realm, nonce and opaque have to come back just as the server sent them, and the uri has to
// include the query string.
TEST_F(HttpProxy, DigestServerChallengeGetsAValidResponse)
{
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"dr\", "
                               "nonce=\"abc\", qop=\"auth\", opaque=\"zz\"\r\nContent-Length: 0\r\n\r\n")
                         .ReadRequest()
                         .Send(kOkReply)
                         .HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/d?q=1"), 0), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(Host().WaitAsked(1));
    Host().AnswerFromAnotherThread(1, "dan", "pw3");
    ASSERT_TRUE(m_rig.m_sink.WaitReceivedBytes(2));
    std::vector<std::string> requests = m_peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The comparison stops at the opening quote of the response: its value depends on the cnonce,
    // which the client makes up, so the test cannot know it beforehand.
    EXPECT_TRUE(Has(requests[1], "Authorization: Digest username=\"dan\", realm=\"dr\", nonce=\"abc\", "
                                 "uri=\"/d?q=1\", response=\""));
    // The nonce is used for the first time, hence the count 00000001. In this header qop and nc
    // stand without quotes, while opaque has them.
    EXPECT_TRUE(Has(requests[1], "opaque=\"zz\", qop=auth, nc=00000001, cnonce=\""));
}

// The first request carries no credentials and each of the four answers sends one more, which
// makes five requests. The fifth 407 leads to no further question.
TEST_F(HttpProxy, RefusedCredentialsAreAskedFourTimesThenTheClientGivesUp)
{
    HttpScript script;
    script.ReadRequest();
    // Five refusals are scripted, each followed by a read. The last read waits for a sixth
    // request, which the client must not send.
    for (int i = 0; i < 5; ++i)
        script.Send(Challenge407({"Basic realm=\"r\""})).ReadRequest();
    m_peer.AddScript(script.HoldOpen());
    LogLines logs;
    OpenThroughPeer();
    for (int asked = 1; asked <= 4; ++asked) {
        // WaitAsked takes the running total of questions, not the number since the last answer.
        ASSERT_TRUE(Host().WaitAsked(asked)) << asked;
        Host().AnswerFromAnotherThread(1, "eve", "wrong" + std::to_string(asked));
    }
    ASSERT_TRUE(m_rig.m_sink.WaitDisconnects(1));
    EXPECT_EQ(m_rig.m_sink.Disconnects(), std::vector<int>{RV_ERROR_END_OF_DATA});
    EXPECT_EQ(Host().AskedCount(), 4);
    EXPECT_TRUE(logs.Contains("WARN: CHttpClient::ProcessAuthorization, exceed auth times."));
    EXPECT_EQ(m_peer.Requests().size(), 5u);
    // Refused credentials are forgotten.
    EXPECT_EQ(m_proxy->GetUserName(), "");
}

// Code 2 cancels, where 1 hands over credentials. The sink gets RV_ERROR_FAILURE, not the
// RV_ERROR_END_OF_DATA that follows when the client gives up by itself, and no second request is
// sent.
TEST_F(HttpProxy, CancelledDialogEndsWithTheFailure)
{
    m_peer.AddScript(HttpScript().ReadRequest().Send(Challenge407({"Basic realm=\"r\""})).HoldOpen());
    OpenThroughPeer();
    ASSERT_TRUE(Host().WaitAsked(1));
    Host().AnswerFromAnotherThread(2, "", "");
    ASSERT_TRUE(m_rig.m_sink.WaitDisconnects(1));
    EXPECT_EQ(m_rig.m_sink.Disconnects(), std::vector<int>{RV_ERROR_FAILURE});
    EXPECT_EQ(m_peer.Requests().size(), 1u);
}

// The proxy closes while the user types: the sink is not told, and the
// answer reconnects and sends the request again.
TEST_F(HttpProxy, ProxyClosingDuringTheDialogIsNotReported)
{
    // The two scripts serve two connections in turn: the first closes right after its challenge,
    // the second takes the authorised request.
    m_peer.AddScript(HttpScript().ReadRequest().Send(Challenge407({"Basic realm=\"r\""})).Close());
    m_peer.AddScript(HttpScript().ReadRequest().Send(kOkReply).HoldOpen());
    LogLines logs;
    OpenThroughPeer();
    ASSERT_TRUE(Host().WaitAsked(1));
    // The answer has to wait until the client has noticed the close. Given earlier, it might still
    // be sent on the old connection, and the reconnect would not be tested.
    ASSERT_TRUE(logs.WaitFor("WARN: CHttpClient::OnDisconnect, dialog auth, don't callback OnDisconnect()."));
    Host().AnswerFromAnotherThread(1, "fay", "pw");
    ASSERT_TRUE(m_rig.m_sink.WaitReceivedBytes(2));
    EXPECT_EQ(m_rig.m_sink.ReceivedText(), "ok");
    EXPECT_TRUE(m_rig.m_sink.Disconnects().empty());
    // The second connect is reported although no disconnect was, so a sink must be ready for two
    // connects in a row.
    EXPECT_EQ(m_rig.m_sink.Connects(), (std::vector<int>{0, 0}));
    EXPECT_EQ(m_peer.AcceptedCount(), 2);
    std::vector<std::string> requests = m_peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(Has(requests[1], "Proxy-Authorization: Basic " + Base64("fay:pw")));
}

// A challenge whose body arrives after its head: the request is sent again
// only once the whole response was read, so the body is not taken for the
// next response.
TEST_F(HttpProxy, ChallengeBodyIsReadBeforeTheRequestIsSentAgain)
{
    const std::string full = Challenge407({"Basic realm=\"r\""}, "abcde");
    // Cuts off the five body bytes but keeps the head that announces them with Content-Length: 5.
    const std::string head = full.substr(0, full.size() - 5);
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send(head)
                         .WaitGate(1)
                         .Send("abcde")
                         .ReadRequest()
                         .Send(kOkReply)
                         .HoldOpen());
    OpenThroughPeer();
    ASSERT_TRUE(m_peer.WaitRequests(1));
    m_peer.OpenGate(1);
    ASSERT_TRUE(Host().WaitAsked(1));
    Host().AnswerFromAnotherThread(1, "gus", "pw");
    ASSERT_TRUE(m_rig.m_sink.WaitReceivedBytes(2));
    EXPECT_EQ(m_rig.m_sink.ReceivedText(), "ok");
    EXPECT_TRUE(m_rig.m_sink.Disconnects().empty());
    EXPECT_EQ(m_peer.AcceptedCount(), 1);
}

// The question belongs to the client that asked it, so releasing the client must take it back from
// the host and leave nothing waiting.
TEST_F(HttpProxy, ReleasingTheClientWithdrawsTheQuestion)
{
    m_peer.AddScript(HttpScript().ReadRequest().Send(Challenge407({"Basic realm=\"r\""})).HoldOpen());
    OpenThroughPeer();
    ASSERT_TRUE(Host().WaitAsked(1));
    m_rig.Release();
    // The withdrawal reaches the host as a second message, so it is counted by WaitAsked and found
    // at index 1.
    ASSERT_TRUE(Host().WaitAsked(2));
    EXPECT_EQ(Host().Topic(1), "HttpAuthInfoGetterByUpperLayer_i");
    EXPECT_FALSE(CGetAuthInfoByUpperLayer::Instance()->IsWaiting());
    // An answer that comes too late finds no one waiting and is refused with RV_ERROR_NOT_FOUND.
    EXPECT_EQ(CGetAuthInfoByUpperLayer::Instance()->AnswerAuthInfo(1, "x", "y"), RV_ERROR_NOT_FOUND);
}

// After a Basic login the descriptor remembers the scheme: a second client
// through the same proxy authorises its first request.
TEST_F(HttpProxy, RememberedBasicGoesWithTheFirstRequestToTheSameProxy)
{
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send(Challenge407({"Basic realm=\"r\""}))
                         .ReadRequest()
                         .Send(kOkReply)
                         .HoldOpen());
    m_peer.AddScript(HttpScript().ReadRequest().Send(kOkReply).HoldOpen());
    OpenThroughPeer();
    ASSERT_TRUE(Host().WaitAsked(1));
    Host().AnswerFromAnotherThread(1, "hal", "pw");
    ASSERT_TRUE(m_rig.m_sink.WaitReceivedBytes(2));
    EXPECT_EQ(m_proxy->GetAuthScheme(), "Basic");

    // The second client shares nothing with the first but the proxy descriptor, so what it knows
    // of the login must come from there.
    ProxyClientRig second;
    ASSERT_EQ(second.CreateWithProxy("http://example.test/y", m_proxy.Get()), 0);
    ASSERT_EQ(second.Open(), 0);
    ASSERT_TRUE(second.m_sink.WaitReceivedBytes(2));
    std::vector<std::string> requests = m_peer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Requests 0 and 1 belong to the first client. Index 2 is the second client's very first
    // request, and it is already authorised.
    EXPECT_TRUE(Has(requests[2], "Proxy-Authorization: Basic " + Base64("hal:pw")));
    EXPECT_EQ(Host().AskedCount(), 1);
}
