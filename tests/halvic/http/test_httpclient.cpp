// The HTTP client against a scripted server: requests, response framing,
// faults, redirects and options.
#include <gtest/gtest.h>

#include "../ucbase/logcapture.h"
#include "http_client_test_support.h"
#include "loopback_peer.h"
#include "scripted_peer.h"
#include "test_connector_support.h"

using namespace hvtest;

namespace {

// Each case plays a scripted server on the loopback address against one client and compares what
// the sink heard with what the peer received. The usual path is to add scripts, create the client
// for a URL, set options, open, wait on the sink or the peer, and only then check. A script serves
// one accepted connection, so a case that reconnects adds several. Test bodies reach the client
// through the rig's Run, while sink callbacks use the client they are handed. Callbacks that
// capture locals by reference must not outlive them, which decides where the client is released.
const std::string kOk5 = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

// Headers the user set before opening come before "Connection".
std::string ExpectedGet(const std::string& inTarget, const std::string& inHost, const std::string& inUserHeaders = "")
{
    // The result is compared byte for byte, so header order matters: Host, Accept, User-Agent, the
    // user's headers, then Connection and Content-Length. Each header in inUserHeaders must bring
    // its own CRLF, as in "Range: bytes=0-\r\n". A GET without a body still announces a length of
    // 0.
    return "GET " + inTarget + " HTTP/1.1\r\nHost: " + inHost + "\r\nAccept: */*\r\nUser-Agent: " +
           CHttpClient::kUserAgent + "\r\n" + inUserHeaders + "Connection: keep-alive\r\nContent-Length: 0\r\n\r\n";
}

// Gives each test its own peer and client. Tests that loop over several answers declare a local
// peer and rig instead, so that connection counts, requests and sink records start from zero in
// each round.
class HttpClientTest : public ::testing::Test {
protected:
    // The port is part of the expected Host header, and it is asked from the peer because it is
    // not fixed in the tests.
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_peer.Port()); }

    // Members are destroyed in reverse order, so the rig goes before the peer its client may still
    // be connected to.
    ScriptedHttpPeer m_peer;
    HttpClientRig m_rig;
    // Used by the hand-over test only. It keeps the transport alive between two separate Run
    // calls, after the client has given it up.
    CSmartPointer<ITransport> m_transferred;
};

// The test never sends anything itself: the sink's default reaction to a successful connect sends
// the request. Cases that need other behaviour replace m_onConnect.
TEST_F(HttpClientTest, GetWritesTheHeadAndDeliversTheBody)
{
    LogCapture log;
    m_peer.AddScript(HttpScript().ReadRequest().Send(kOk5).HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/a/b?c=1#frag")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    EXPECT_EQ(m_rig.m_sink.Connects(), std::vector<int>{0});
    EXPECT_EQ(m_rig.m_sink.Receives(), std::vector<std::string>{"hello"});
    ASSERT_EQ(m_peer.Requests().size(), 1u);
    // The fragment stays local: "/a/b?c=1#frag" goes out as "/a/b?c=1", with the query kept.
    EXPECT_EQ(m_peer.Requests()[0], ExpectedGet("/a/b?c=1", Host()));
    // The pointer value differs from run to run, so the match stops at "this=0x".
    EXPECT_TRUE(log.Contains("CHttpClient::Connect_i, addr=127.0.0.1:" + std::to_string(m_peer.Port()) + " this=0x"));
    int status = 0;
    EXPECT_EQ(m_rig.Run([&] { return m_rig.Client()->GetResponseStatus(status); }), 0);
    EXPECT_EQ(status, 200);
}

TEST_F(HttpClientTest, TwoRequestsOnOneConnection)
{
    // Both answers belong to one script, so a client that opened a second connection for the
    // second request would not get "two".
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\none")
                         .ReadRequest()
                         .Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\ntwo")
                         .HoldOpen());
    int sent = 0;
    // The second request is sent from inside the first delivery, which requires the client to be
    // ready for a new request by the time it calls the sink. The counter stops a third request
    // when "two" arrives.
    m_rig.m_sink.m_onReceive = [&](const std::string&, IHttpClient* inClient) {
        if (sent++ == 0)
            SendText(inClient, "");
    };
    ASSERT_EQ(m_rig.Create(m_peer.Url("/x")), 0);
    // Set once before opening, the header has to appear in both requests, which is why they are
    // compared with each other below.
    ASSERT_EQ(m_rig.Run([&] { return m_rig.Client()->SetRequestHeader("Range", "bytes=0-"); }), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(2));
    EXPECT_EQ(m_rig.m_sink.Receives(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(m_peer.AcceptedCount(), 1);
    ASSERT_EQ(m_peer.Requests().size(), 2u);
    EXPECT_EQ(m_peer.Requests()[0], m_peer.Requests()[1]);
    EXPECT_EQ(m_peer.Requests()[0], ExpectedGet("/x", Host(), "Range: bytes=0-\r\n"));
    // The callback holds a reference to the local counter, while the rig lives on until the
    // fixture is destroyed. Releasing here ends the client before the counter goes out of scope.
    m_rig.Release();
}

TEST_F(HttpClientTest, PostBodyGoesOutWithItsLength)
{
    m_peer.AddScript(HttpScript().ReadRequest().Send(kOk5).HoldOpen());
    // The sink sends this text as the request body once the connection is up.
    m_rig.m_sink.m_body = "a=1&b=2";
    ASSERT_EQ(m_rig.Create(m_peer.Url("/form")), 0);
    // The method is given in lower case and must still reach the request line as "POST".
    ASSERT_EQ(m_rig.Run([&] { return m_rig.Client()->SetMethod("post"); }), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_peer.WaitRequests(1));
    const std::string request = m_peer.Requests()[0];
    // A find from the end limited to position 0 can only match at the start, so this is a prefix
    // check.
    EXPECT_EQ(request.rfind("POST /form HTTP/1.1\r\n", 0), 0u) << request;
    // The 7 is the length of "a=1&b=2". The match runs across the blank line, so it also shows
    // that Content-Length is the last header and the body follows at once.
    EXPECT_NE(request.find("\r\nContent-Length: 7\r\n\r\na=1&b=2"), std::string::npos) << request;
}

// Bytes the connection cannot take are buffered up to the limit; beyond it
// the user is told to wait (RV_ERROR_PARTIAL_DATA) and hears OnSend once they went out.
TEST_F(HttpClientTest, UnsentBytesAreBufferedThenTheUserWaitsForOnSend)
{
    // The gate comes before the first read, so nothing is drained and the client's writes must
    // back up.
    m_peer.AddScript(HttpScript().WaitGate(1).ReadRequest().HoldOpen());
    // An empty handler keeps the sink from sending its default request, so the loop below makes
    // the first send.
    m_rig.m_sink.m_onConnect = [](int, IHttpClient*) {};
    ASSERT_EQ(m_rig.Create(m_peer.Url("/stream")), 0);
    // The options are set in the same Run as the open, before any byte can be written. Without a
    // length and with a single head, the later sends form one continuous stream whose bytes can be
    // counted.
    ASSERT_EQ(m_rig.Run([&] {
        uint8_t on = 1;
        m_rig.Client()->SetOption(HTTP_OPT_NO_CONTENT_LENGTH, &on);
        m_rig.Client()->SetOption(HTTP_OPT_HEAD_ONCE, &on);
        return m_rig.Client()->AsyncOpen(&m_rig.m_sink);
    }),
              0);
    ASSERT_TRUE(m_rig.m_sink.WaitConnects(1));
    ASSERT_EQ(m_rig.m_sink.Connects(), std::vector<int>{0});
    // The blank line that ends the head is added by hand because it counts among the bytes the
    // peer will read.
    const std::string head = m_rig.RequestHead() + "\r\n";
    // The peer reads nothing yet: sooner or later the client refuses.
    const std::string piece(256 * 1024, 'p');
    size_t accepted = 0;
    int rv = 0;
    // At most 512 pieces of 256 KiB, or 128 MiB, are offered. The bound keeps the loop finite if
    // the client never refuses.
    for (int i = 0; i < 512 && rv == 0; ++i) {
        rv = m_rig.Run([&] { return SendText(m_rig.Client(), piece); });
        // A refused piece is not counted. The exact byte count further down therefore also proves
        // that nothing of a refused piece is sent.
        if (rv == 0)
            accepted += piece.size();
    }
    // Leaving the loop with 0 would mean that the limit was never reached, and the rest of the
    // test would prove nothing.
    ASSERT_EQ(rv, RV_ERROR_PARTIAL_DATA);
    // OnSend may come before the peer reads: the kernel's buffers can grow
    // and take the buffered bytes. It must come once the peer reads.
    m_peer.OpenGate(1);
    ASSERT_TRUE(m_rig.m_sink.WaitSendReady(1, 30000));
    // Waiting for the full count comes first; the equality after it then catches surplus bytes,
    // such as a repeated head or part of the refused piece.
    ASSERT_TRUE(m_peer.WaitBytesRead(head.size() + accepted, 30000));
    EXPECT_EQ(m_peer.BytesRead(), head.size() + accepted);
    // Sending goes on after OnSend.
    EXPECT_EQ(m_rig.Run([&] { return SendText(m_rig.Client(), "tail"); }), 0);
    // Four more bytes for "tail", with no second head in front of them.
    ASSERT_TRUE(m_peer.WaitBytesRead(head.size() + accepted + 4));
    m_rig.Release();
}

// Every piece arrives as a read of its own, CR and LF apart included.
TEST_F(HttpClientTest, SplitReadsParseAsOneBlock)
{
    // The cuts fall between CR and LF of the status line, between CR and LF of the blank line, and
    // inside the body. A parser that looks for line ends within one read alone would miss the
    // first two.
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .SendPieces({"HTTP/1.1 200 OK\r", "\nContent-Length: 5\r\n\r", "\nhel", "lo"})
                         .HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    EXPECT_EQ(m_rig.m_sink.Receives(), std::vector<std::string>{"hello"});
    EXPECT_TRUE(m_rig.m_sink.Disconnects().empty());
}

TEST_F(HttpClientTest, ChunkedBodyAcrossReads)
{
    // The first cut splits the data of the 4-byte chunk into "Wi" and "ki", the second separates
    // the CR and LF that close the 5-byte chunk. The 0 chunk ends the body, and the sink gets the
    // 4 + 5 = 9 bytes in one call.
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .SendPieces({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWi", "ki\r\n5\r\npedia\r",
                                      "\n0\r\n\r\n"})
                         .HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    EXPECT_EQ(m_rig.m_sink.Receives(), std::vector<std::string>{"Wikipedia"});
}

// An interim answer is no answer for the sink: only the final one is
// delivered, whether it comes in the same read or a later one.
TEST_F(HttpClientTest, InterimAnswerIsSkippedForTheFinalOne)
{
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    // The first entry sends both answers as a single piece, the second sends them as two.
    const std::vector<std::vector<std::string>> answers = {{interim + kOk5}, {interim, kOk5}};
    for (const auto& pieces : answers) {
        // The trace prints 1 or 2, the number of pieces, which tells the two rounds apart in a
        // failure message.
        SCOPED_TRACE(pieces.size());
        ScriptedHttpPeer peer;
        HttpClientRig rig;
        peer.AddScript(HttpScript().ReadRequest().SendPieces(pieces).HoldOpen());
        rig.m_sink.m_body = "a=1";
        ASSERT_EQ(rig.Create(peer.Url("/form")), 0);
        ASSERT_EQ(rig.Run([&] { return rig.Client()->SetMethod("POST"); }), 0);
        ASSERT_EQ(rig.Open(), 0);
        ASSERT_TRUE(rig.m_sink.WaitReceives(1));
        EXPECT_EQ(rig.m_sink.Receives(), std::vector<std::string>{"hello"});
        int status = 0;
        EXPECT_EQ(rig.Run([&] { return rig.Client()->GetResponseStatus(status); }), 0);
        // The status must be that of the final answer; a 100 here would mean that the interim head
        // was kept.
        EXPECT_EQ(status, 200);
        EXPECT_TRUE(rig.m_sink.Disconnects().empty());
    }
}

// No Content-Length and no chunked coding: everything up to the close is
// the body, delivered before the disconnection.
TEST_F(HttpClientTest, CloseDelimitedBodyIsReadUntilClose)
{
    m_peer.AddScript(HttpScript().ReadRequest().SendPieces({"HTTP/1.0 200 OK\r\n\r\nfirst ", "second"}).Close());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    // The body is delivered before the disconnection, so once the disconnection is seen the list
    // of bodies is complete and needs no wait of its own.
    ASSERT_TRUE(m_rig.m_sink.WaitDisconnects(1));
    // Both pieces come in one call, since only the close tells the client that the body is whole.
    EXPECT_EQ(m_rig.m_sink.Receives(), std::vector<std::string>{"first second"});
}

// A sink that closes the client when the body comes hears nothing more.
TEST_F(HttpClientTest, SinkClosingOnTheCloseDelimitedBodyIsNotCalledAgain)
{
    m_peer.AddScript(HttpScript().ReadRequest().Send("HTTP/1.0 200 OK\r\n\r\nuntil close").Close());
    // The client is closed from within its own callback, at the moment when the peer's close would
    // otherwise be reported as a disconnection.
    m_rig.m_sink.m_onReceive = [](const std::string&, IHttpClient* inClient) { inClient->Disconnect(0); };
    ASSERT_EQ(m_rig.Create(m_peer.Url("/")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    // The checks wait for the script to finish and the client to be released. Made right after the
    // first body, they could pass before a wrong second callback had time to arrive.
    ASSERT_TRUE(m_peer.WaitFinished(1));
    m_rig.Release();
    EXPECT_EQ(m_rig.m_sink.Receives(), std::vector<std::string>{"until close"});
    EXPECT_TRUE(m_rig.m_sink.Disconnects().empty());
}

TEST_F(HttpClientTest, SurplusAfterContentLengthFollowsTheBody)
{
    // Content-Length claims 5 of the 8 bytes sent. The sink gets "12345" as the body and the
    // remaining "678" in a call of its own, so the surplus is neither dropped nor joined to the
    // body.
    m_peer.AddScript(HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n12345678").HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(2));
    EXPECT_EQ(m_rig.m_sink.Receives(), (std::vector<std::string>{"12345", "678"}));
}

// A zero-length body reaches the sink once, whatever said it is empty.
TEST_F(HttpClientTest, ZeroLengthBodyIsDeliveredOnce)
{
    // The 204 is empty by its status, the 200 by its length, and the 304 by its status although it
    // announces 10 bytes. A client that waited for those 10 would swallow the start of the next
    // answer.
    const char* responses[] = {"HTTP/1.1 204 No Content\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
                               "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n"};
    for (const char* response : responses) {
        // Declared before the rig, the counter is destroyed after it, so the callback's reference
        // stays valid without an explicit release.
        int calls = 0;
        ScriptedHttpPeer peer;
        HttpClientRig rig;
        peer.AddScript(HttpScript()
                           .ReadRequest()
                           .Send(response)
                           .ReadRequest()
                           .Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nend")
                           .HoldOpen());
        // The second request on the same connection shows that the empty answer was really
        // finished. A doubled empty delivery would break the expected pair of "" and "end".
        rig.m_sink.m_onReceive = [&](const std::string&, IHttpClient* inClient) {
            if (calls++ == 0)
                SendText(inClient, "");
        };
        ASSERT_EQ(rig.Create(peer.Url("/")), 0);
        ASSERT_EQ(rig.Open(), 0);
        ASSERT_TRUE(rig.m_sink.WaitReceives(2)) << response;
        EXPECT_EQ(rig.m_sink.Receives(), (std::vector<std::string>{"", "end"})) << response;
    }
}

TEST_F(HttpClientTest, DisconnectMidBodyReportsTheTransportReason)
{
    // The first round ends with an orderly close, the second with a reset. Both leave the body at
    // 4 of the 10 announced bytes.
    for (bool reset : {false, true}) {
        ScriptedHttpPeer peer;
        HttpClientRig rig;
        HttpScript script;
        script.ReadRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n1234");
        if (reset)
            script.Reset();
        else
            script.Close();
        peer.AddScript(script);
        ASSERT_EQ(rig.Create(peer.Url("/")), 0);
        ASSERT_EQ(rig.Open(), 0);
        ASSERT_TRUE(rig.m_sink.WaitDisconnects(1));
        EXPECT_NE(rig.m_sink.Disconnects()[0], 0);
        // RV_ERROR_END_OF_DATA is what the sink hears when the client itself rejects an answer, so
        // a lost connection must be told apart from it.
        EXPECT_NE(rig.m_sink.Disconnects()[0], RV_ERROR_END_OF_DATA);
        // The 4 bytes that did arrive are not passed on, since without the part callback a body is
        // delivered whole or not at all.
        EXPECT_TRUE(rig.m_sink.Receives().empty());
    }
}

// A stalled answer keeps the client waiting; closing it then is silent.
TEST_F(HttpClientTest, StalledAnswerThenUserClose)
{
    // The answer stops in the middle of a header name, so the client has an unfinished head when
    // it is closed.
    m_peer.AddScript(HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\nContent-Le").WaitGate(1).Send("ngth: 2\r\n\r\nok").HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    // Having the request proves that the connection was up, so the release below closes a live
    // exchange and not a pending connect.
    ASSERT_TRUE(m_peer.WaitRequests(1));
    m_rig.Release();
    // The gate is opened only after the release. The rest of the answer then goes to a client that
    // is already gone and must cause no callback.
    m_peer.OpenGate(1);
    ASSERT_TRUE(m_peer.WaitFinished(1));
    EXPECT_TRUE(m_rig.m_sink.Receives().empty());
    EXPECT_TRUE(m_rig.m_sink.Disconnects().empty());
}

TEST_F(HttpClientTest, StalledAnswerCompletesWhenItResumes)
{
    // The pause falls inside the body, after 2 of 4 bytes. With default options the sink sees a
    // single "abcd" and not the two parts.
    m_peer.AddScript(HttpScript().ReadRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab").WaitGate(1).Send("cd").HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_peer.WaitRequests(1));
    m_peer.OpenGate(1);
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    EXPECT_EQ(m_rig.m_sink.Receives(), std::vector<std::string>{"abcd"});
}

TEST_F(HttpClientTest, PartCallbackDeliversPiecesAsTheyCome)
{
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nab")
                         .WaitGate(1)
                         .Send("cdef")
                         .HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/")), 0);
    uint8_t on = 1;
    // Without this option the sink would hear nothing until all 6 bytes were there, and the wait
    // before the gate would fail.
    ASSERT_EQ(m_rig.Run([&] { return m_rig.Client()->SetOption(HTTP_OPT_PART_CALLBACK, &on); }), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    // The gate stays shut until "ab" has been delivered. Opened earlier, it could let "ab" and
    // "cdef" arrive in one read, and the split would depend on timing.
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    EXPECT_EQ(m_rig.m_sink.Receives(), std::vector<std::string>{"ab"});
    m_peer.OpenGate(1);
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(2));
    EXPECT_EQ(m_rig.m_sink.Receives(), (std::vector<std::string>{"ab", "cdef"}));
}

TEST_F(HttpClientTest, BadResponsesEndWithEndOfData)
{
    // In order: a version that is not accepted, a greeting from another protocol, lines ended by
    // LF alone, a chunk size that is not hexadecimal, a redirect without an address, and a
    // redirect to a scheme other than HTTP.
    const char* responses[] = {
        "HTTP/2.0 200 OK\r\n\r\n",
        "SSH-2.0-OpenSSH\r\n\r\n",
        "HTTP/1.1 200 OK\nContent-Length: 1\r\n\r\nx",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: ftp://elsewhere/\r\nContent-Length: 0\r\n\r\n",
    };
    for (const char* response : responses) {
        ScriptedHttpPeer peer;
        HttpClientRig rig;
        // The peer holds the connection open after the bad answer, so the disconnection the sink
        // hears is the client's own decision.
        peer.AddScript(HttpScript().ReadRequest().Send(response).HoldOpen());
        ASSERT_EQ(rig.Create(peer.Url("/")), 0);
        ASSERT_EQ(rig.Open(), 0);
        ASSERT_TRUE(rig.m_sink.WaitDisconnects(1)) << response;
        EXPECT_EQ(rig.m_sink.Disconnects(), std::vector<int>{RV_ERROR_END_OF_DATA}) << response;
        EXPECT_TRUE(rig.m_sink.Receives().empty()) << response;
        ASSERT_TRUE(peer.WaitFinished(1)) << response;
    }
}

TEST_F(HttpClientTest, RedirectWithoutLocationIsLogged)
{
    LogCapture log;
    // The length of 0 completes the answer, so the missing Location is the one thing that keeps
    // the redirect from being followed.
    m_peer.AddScript(HttpScript().ReadRequest().Send("HTTP/1.1 307 Temporary\r\nContent-Length: 0\r\n\r\n").HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitDisconnects(1));
    EXPECT_TRUE(log.Contains("CHttpClient::ParserHttpProtocol_t, have no redirect address, status=307 this=0x"));
}

TEST_F(HttpClientTest, RelativeRedirectReconnectsAndResends)
{
    LogCapture log;
    // "next?x=1" replaces the last segment of "/dir/start" and gives "/dir/next?x=1". The 4-byte
    // body "move" belongs to the redirect and must not reach the sink.
    const std::string redirect = "HTTP/1.1 302 Found\r\nLocation: next?x=1\r\nContent-Length: 4\r\n\r\nmove";
    m_peer.AddScript(HttpScript().ReadRequest().Send(redirect).HoldOpen());
    m_peer.AddScript(HttpScript().ReadRequest().Send(kOk5).HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/dir/start")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    // The sink hears a connect for the redirected connection too, so user code must expect
    // OnConnect more than once for one open.
    EXPECT_EQ(m_rig.m_sink.Connects(), (std::vector<int>{0, 0}));
    EXPECT_EQ(m_rig.m_sink.Receives(), std::vector<std::string>{"hello"});
    ASSERT_EQ(m_peer.Requests().size(), 2u);
    EXPECT_EQ(m_peer.Requests()[1], ExpectedGet("/dir/next?x=1", Host()));
    // A relative address is logged with its query names only, like any other.
    EXPECT_TRUE(log.Contains("CHttpClient::ParserHttpProtocol_t, redirect to next?x=*** this=0x"));
    CHttpUrl* url = nullptr;
    ASSERT_EQ(m_rig.Run([&] { return m_rig.Client()->GetUrl(url); }), 0);
    // After a redirect the client reports the address it ended up at, not the one it was created
    // with.
    EXPECT_EQ(url->GetUrl(), m_peer.Url("/dir/next?x=1"));
    // GetUrl hands out a reference that the caller has to give back.
    url->ReleaseReference();
}

// A redirect whose body runs to the close is followed at its head.
TEST_F(HttpClientTest, RedirectWithCloseDelimitedBodyIsFollowedAtOnce)
{
    // The head has no length and the peer does not close, so a client that waited for the end of
    // this body would never move on.
    m_peer.AddScript(HttpScript().ReadRequest().Send("HTTP/1.0 301 Moved\r\nLocation: /b\r\n\r\nbody...").HoldOpen());
    m_peer.AddScript(HttpScript().ReadRequest().Send(kOk5).HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/a")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    EXPECT_EQ(m_rig.m_sink.Receives(), std::vector<std::string>{"hello"});
}

TEST_F(HttpClientTest, RedirectsStopAfterTen)
{
    LogCapture log;
    // One script for the first request and one for each redirect that may be followed: with a
    // limit of ten, eleven connections. Even the last one answers with a redirect, and that one
    // must be refused.
    for (int i = 0; i < CHttpClient::kMaxRedirects + 1; ++i)
        m_peer.AddScript(HttpScript()
                             .ReadRequest()
                             .Send("HTTP/1.1 302 Found\r\nLocation: /hop" + std::to_string(i) + "\r\nContent-Length: 0\r\n\r\n")
                             .HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitDisconnects(1));
    EXPECT_EQ(m_rig.m_sink.Disconnects(), std::vector<int>{RV_ERROR_END_OF_DATA});
    // The exact count pins the limit from both sides: stopping early would accept fewer
    // connections, and one hop too many would accept more.
    EXPECT_EQ(m_peer.AcceptedCount(), CHttpClient::kMaxRedirects + 1);
    EXPECT_TRUE(log.Contains("too many redirects"));
    EXPECT_EQ(m_rig.m_sink.Connects().size(), static_cast<size_t>(CHttpClient::kMaxRedirects + 1));
}

TEST_F(HttpClientTest, UnfollowedAndServerErrorStatusesAreDelivered)
{
    struct Case {
        const char* status;
        const char* log;
    };
    // A 303 is not followed here but treated like the 404, with the word "unhandled" in the log.
    // The 503 has a log line of its own.
    const Case cases[] = {
        {"303 See Other", "CHttpClient::ParserHttpProtocol_t unhandled status=303 text=See Other"},
        {"404 Not Found", "CHttpClient::ParserHttpProtocol_t unhandled status=404 text=Not Found"},
        {"503 Busy", "CHttpClient::ParserHttpProtocol_t status=503 text=Busy"},
    };
    for (const auto& c : cases) {
        // A new capture per round keeps a line logged for one status from satisfying the check of
        // the next.
        LogCapture log;
        ScriptedHttpPeer peer;
        HttpClientRig rig;
        peer.AddScript(HttpScript()
                           .ReadRequest()
                           .Send(std::string("HTTP/1.1 ") + c.status + "\r\nLocation: /x\r\nContent-Length: 2\r\n\r\nzz")
                           .HoldOpen());
        ASSERT_EQ(rig.Create(peer.Url("/")), 0);
        ASSERT_EQ(rig.Open(), 0);
        ASSERT_TRUE(rig.m_sink.WaitReceives(1)) << c.status;
        EXPECT_EQ(rig.m_sink.Receives(), std::vector<std::string>{"zz"});
        EXPECT_TRUE(log.Contains(c.log)) << c.status;
        EXPECT_EQ(peer.AcceptedCount(), 1);
    }
}

// Reopening after a close writes "Connection: keep-alive" once.
TEST_F(HttpClientTest, ReopenDoesNotRepeatKeepAlive)
{
    // Two scripts are needed because the disconnect ends the first connection and the reopened
    // client makes a new one.
    m_peer.AddScript(HttpScript().ReadRequest().Send(kOk5).HoldOpen());
    m_peer.AddScript(HttpScript().ReadRequest().Send(kOk5).HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    ASSERT_EQ(m_rig.Run([&] { return m_rig.Client()->Disconnect(0); }), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    // The sink's record is not cleared by reopening, so the second body is number 2.
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(2));
    ASSERT_EQ(m_peer.Requests().size(), 2u);
    // The exact comparison fails if headers added for the first opening are still there and get
    // added again.
    EXPECT_EQ(m_peer.Requests()[1], ExpectedGet("/", Host()));
}

TEST_F(HttpClientTest, ConnectionFailureReachesOnConnect)
{
    LogCapture log;
    RefusingPort refusing;
    ASSERT_EQ(m_rig.Create("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/"), 0);
    // Open itself succeeds; the refusal is reported later through OnConnect with a nonzero result.
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitConnects(1));
    EXPECT_NE(m_rig.m_sink.Connects()[0], 0);
    EXPECT_TRUE(log.Contains("CHttpClient::OnConnectIndication, reason="));
    std::string body = "x";
    // After a failed connect a send is refused at once and is not kept for later.
    EXPECT_EQ(m_rig.Run([&] { return SendText(m_rig.Client(), body); }), RV_ERROR_NOT_READY);
}

// Through a proxy descriptor: absolute target, Proxy-Connection, and the
// connection goes to the proxy.
TEST_F(HttpClientTest, ProxyDescriptorUsesTheAbsoluteForm)
{
    // The peer plays the proxy here. Names under .invalid never resolve, so a client that tried to
    // reach the origin directly could not get this answer.
    m_peer.AddScript(HttpScript().ReadRequest().Send(kOk5).HoldOpen());
    CSmartPointer<CHttpProxyInfo> proxy(new CHttpProxyInfo());
    ASSERT_EQ(proxy->Init("127.0.0.1", m_peer.Port(), CHttpProxyInfo::HTTP_PROXY), 0);
    ASSERT_EQ(m_rig.Create("http://origin.invalid:8080/p?q#f", proxy.Get()), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    ASSERT_EQ(m_peer.Requests().size(), 1u);
    // The request line holds the full URL with its query but without "#f", Host names the origin
    // and not the proxy, and Proxy-Connection stands where Connection would.
    EXPECT_EQ(m_peer.Requests()[0], "GET http://origin.invalid:8080/p?q HTTP/1.1\r\nHost: origin.invalid:8080\r\nAccept: */*\r\n"
                                    "User-Agent: " + std::string(CHttpClient::kUserAgent) +
                                        "\r\nProxy-Connection: keep-alive\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(HttpClientTest, MethodsPathsAndHeaders)
{
    LogCapture log;
    // The client is created but never opened, so everything below tests its state before a
    // connection exists.
    ASSERT_EQ(m_rig.Create(m_peer.Url("/start#f")), 0);
    m_rig.Run([&] {
        CHttpClient* c = m_rig.Client();
        std::string method;
        EXPECT_EQ(c->GetMethod(method), 0);
        EXPECT_EQ(method, "GET");
        EXPECT_EQ(c->GetRequestHeader().GetRequestURI(), "/start");
        EXPECT_EQ(c->SetMethod("PATCH"), RV_ERROR_NOT_FOUND);
        EXPECT_EQ(c->SetMethod("post"), 0);
        c->GetMethod(method);
        EXPECT_EQ(method, "POST");
        EXPECT_EQ(c->SetPath(""), RV_ERROR_NOT_FOUND);
        // SetPath stores the text as given, fragment included, whereas the URL passed at creation
        // lost its "#f".
        EXPECT_EQ(c->SetPath("/other#keep"), 0);
        EXPECT_EQ(c->GetRequestHeader().GetRequestURI(), "/other#keep");
        // Choosing CONNECT replaces the request target with host and port.
        EXPECT_EQ(c->SetMethod("CONNECT"), 0);
        EXPECT_EQ(c->GetRequestHeader().GetRequestURI(), "127.0.0.1:" + std::to_string(m_peer.Port()));
        // A path set while the method is CONNECT still takes effect, but leaves the warning
        // checked after the block.
        EXPECT_EQ(c->SetPath("/x"), 0);
        EXPECT_EQ(c->GetRequestHeader().GetRequestURI(), "/x");
        EXPECT_EQ(c->SetRequestHeader("", "v"), RV_ERROR_NOT_FOUND);
        EXPECT_EQ(c->SetRequestHeader("x-custom", "v"), 0);
        // An empty value is accepted, and afterwards the head must hold no X-Custom line, which
        // the last check of the test confirms.
        EXPECT_EQ(c->SetRequestHeader("X-Custom", ""), 0);
        int status = 0;
        // With no answer received yet, status and headers both report a failure. An empty header
        // name gives RV_ERROR_NOT_FOUND instead, even in this state.
        EXPECT_EQ(c->GetResponseStatus(status), RV_ERROR_FAILURE);
        std::string value;
        EXPECT_EQ(c->GetResponseHeader("Server", value), RV_ERROR_FAILURE);
        EXPECT_EQ(c->GetResponseHeader("", value), RV_ERROR_NOT_FOUND);
        EXPECT_EQ(c->OpenWithSink(nullptr), RV_ERROR_UNEXPECTED);
        EXPECT_EQ(c->AsyncOpen(nullptr), RV_ERROR_INVALID_ARG);
        return 0;
    });
    EXPECT_TRUE(log.Contains("CHttpClient::SetPath, in connect, it should be wrong this=0x"));
    // The assert lines are matched to the character, number included, so these strings must change
    // together with what the client logs.
    EXPECT_TRUE(log.Contains("httpclient:246 Assert failed: !inPath.empty()"));
    EXPECT_TRUE(log.Contains("httpclient:274 Assert failed: atHead.get()"));
    EXPECT_EQ(m_rig.RequestHead().find("X-Custom"), std::string::npos);
}

TEST_F(HttpClientTest, OptionsTable)
{
    ASSERT_EQ(m_rig.Create(m_peer.Url("/")), 0);
    m_rig.Run([&] {
        CHttpClient* c = m_rig.Client();
        int32_t type = 0;
        EXPECT_EQ(c->GetOption(TP_OPT_TRANSPORT_TYPE, &type), 0);
        EXPECT_EQ(type, 4);
        int32_t pending = 0;
        EXPECT_EQ(c->GetOption(TP_OPT_TRANSPORT_SNDBUF, &pending), 0);
        // The default is 1024 * 1024. It is then replaced by 4096, and the variable is cleared
        // before reading back so that the value can only come from the client.
        EXPECT_EQ(pending, 1048576);
        pending = 4096;
        EXPECT_EQ(c->SetOption(TP_OPT_TRANSPORT_SNDBUF, &pending), 0);
        pending = 0;
        c->GetOption(TP_OPT_TRANSPORT_SNDBUF, &pending);
        EXPECT_EQ(pending, 4096);
        // The variable starts at 9, a value the option does not return, so reading 1 proves that
        // GetOption wrote it.
        uint8_t keepAlive = 9;
        EXPECT_EQ(c->GetOption(HTTP_OPT_KEEP_ALIVE, &keepAlive), 0);
        EXPECT_EQ(keepAlive, 1);
        EXPECT_EQ(c->GetOption(HTTP_OPT_KEEP_ALIVE, nullptr), RV_ERROR_INVALID_ARG);
        uint8_t alive = 0;
        // There is no connection yet, so the question whether it is alive has no answer.
        EXPECT_EQ(c->GetOption(TP_OPT_TRANSPORT_ALIVE, &alive), RV_ERROR_NOT_AVAILABLE);
        return 0;
    });
}

// Option 311 leaves Content-Length out; option 313 writes one head and
// then raw bytes.
TEST_F(HttpClientTest, NoContentLengthAndHeadOnce)
{
    m_peer.AddScript(HttpScript().ReadRequest().HoldOpen());
    // The options are set in the connect callback, which is early enough because the head is
    // written with the first send.
    m_rig.m_sink.m_onConnect = [&](int inResult, IHttpClient* inClient) {
        if (inResult != 0)
            return;
        uint8_t on = 1;
        inClient->SetOption(HTTP_OPT_NO_CONTENT_LENGTH, &on);
        inClient->SetOption(HTTP_OPT_HEAD_ONCE, &on);
        // The first send writes the head even though its text is empty. The second adds only its
        // bytes, and a third, empty one is rejected because there is neither head nor data left to
        // write.
        SendText(inClient, "");
        SendText(inClient, "raw bytes");
        EXPECT_EQ(SendText(inClient, ""), RV_ERROR_INVALID_ARG);
    };
    ASSERT_EQ(m_rig.Create(m_peer.Url("/up")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    ASSERT_TRUE(m_peer.WaitRequests(1));
    const std::string head = m_peer.Requests()[0];
    EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
    // The header must be missing both from what was sent and from the head the client keeps.
    EXPECT_EQ(m_rig.RequestHead().find("Content-Length"), std::string::npos);
    m_rig.Release();
}

TEST_F(HttpClientTest, TransferTransportHandsTheConnectionOver)
{
    // The bytes after the 101 answer wait behind the gate, so they cannot reach the client before
    // its transport has a new owner.
    m_peer.AddScript(HttpScript()
                         .ReadRequest()
                         .Send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n")
                         .WaitGate(1)
                         .Send("after upgrade")
                         .HoldOpen());
    ASSERT_EQ(m_rig.Create(m_peer.Url("/ws")), 0);
    ASSERT_EQ(m_rig.Open(), 0);
    // The 101 answer is reported to the sink like one with an empty body, which tells the user
    // that the connection can be taken over.
    ASSERT_TRUE(m_rig.m_sink.WaitReceives(1));
    RecordingTransportSink newOwner;
    ASSERT_EQ(m_rig.Run([&] {
        ITransport* transport = nullptr;
        int rv = m_rig.Client()->TransferTransport(transport, true);
        if (rv != 0)
            return rv;
        // The new sink is attached in the same Run as the transfer, so the transport is not left
        // without a receiver between two calls.
        rv = transport->OpenWithSink(&newOwner);
        m_transferred = transport;
        // TransferTransport hands out a reference. It is given back only after m_transferred holds
        // the transport; the other order could destroy it in between.
        transport->ReleaseReference();
        return rv;
    }),
              0);
    m_peer.OpenGate(1);
    // 13 is the length of "after upgrade".
    ASSERT_TRUE(newOwner.WaitReceived(13));
    EXPECT_EQ(newOwner.Received(), "after upgrade");
    ITransport* none = nullptr;
    // The client has nothing left to give, so a second transfer fails.
    EXPECT_EQ(m_rig.Run([&] { return m_rig.Client()->TransferTransport(none, false); }), RV_ERROR_NOT_READY);
    // The transport is closed and dropped before the test returns, because its sink newOwner is a
    // local of this function.
    m_rig.Run([&] {
        m_transferred->Disconnect(0);
        m_transferred = nullptr;
        return 0;
    });
}

}  // namespace
