// The opening handshake against a scripted server: the request, refused URLs,
// refused answers (status, header case, accept value), lost connections, and
// frames that arrive behind the 101 in the same read.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "httpmanager.h"
#include "loopback_peer.h"
#include "logcapture.h"
#include "timesource.h"
#include "websocket_test_support.h"

using namespace hvtest;

TEST(WebSocketUpgrade, RequestCarriesTheUpgradeHeadersAndAFreshKey)
{
    WsScriptServer server;
    std::string keys[2];
    // The client lives for one pass and the server for both, so the two keys come from separate
    // connections to the same address and can be compared afterwards.
    for (std::string& key : keys) {
        WsClientRig rig;
        ASSERT_EQ(rig.Create(server.Url("/halvic_websocket")), 0);
        ASSERT_TRUE(server.Accept());
        std::string head = server.ReadRequestHead();
        ASSERT_FALSE(head.empty());
        EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /halvic_websocket HTTP/1.1");
        EXPECT_EQ(server.RequestHeader("Host"), "127.0.0.1:" + std::to_string(server.Port()));
        // Connection is a list of tokens, so the test looks for Upgrade within it instead of
        // comparing the whole value.
        EXPECT_NE(server.RequestHeader("Connection").find("Upgrade"), std::string::npos);
        EXPECT_EQ(server.RequestHeader("Pragma"), "no-cache");
        EXPECT_EQ(server.RequestHeader("Cache-Control"), "no-cache");
        EXPECT_EQ(server.RequestHeader("Upgrade"), "websocket");
        EXPECT_EQ(server.RequestHeader("Origin"), "http://127.0.0.1:" + std::to_string(server.Port()));
        EXPECT_EQ(server.RequestHeader("Sec-WebSocket-Version"), "13");
        key = server.RequestHeader("Sec-WebSocket-Key");
        // The key is 16 bytes in Base64: 128 bits need 22 characters, and "==" pads them to 24.
        EXPECT_TRUE(std::regex_match(key, std::regex("[A-Za-z0-9+/]{22}==")));
        ASSERT_TRUE(server.AnswerUpgrade());
        ASSERT_TRUE(rig.m_sink.WaitSendCount(1));
        EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_OPEN);
        EXPECT_TRUE(rig.m_sink.Disconnects().empty());
    }
    EXPECT_NE(keys[0], keys[1]) << "every handshake has its own nonce";
}

TEST(WebSocketUpgrade, UrlWithoutSchemeIsTakenAsWs)
{
    WsScriptServer server;
    WsClientRig rig;
    // The query has to stay part of the request target, as the request line below shows.
    ASSERT_EQ(rig.Create("127.0.0.1:" + std::to_string(server.Port()) + "/x?y=1"), 0);
    ASSERT_TRUE(server.Accept());
    std::string head = server.ReadRequestHead();
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /x?y=1 HTTP/1.1");
}

TEST(WebSocketUpgrade, RefusedUrls)
{
    struct Case {
        const char* url;
        const char* log;
    } cases[] = {
        {"wss://127.0.0.1/x", "CHttpUpgrade::Upgrade,WRONG url=wss://127.0.0.1/x"},
        {"http://127.0.0.1/x", "CHttpUpgrade::Upgrade,WRONG url=http://127.0.0.1/x"},
        {"xws://127.0.0.1/x", "CHttpUpgrade::Upgrade,WRONG url=xws://127.0.0.1/x"},
        {"ws://", "CHttpUpgrade::Upgrade,WRONG url2=ws://"},
    };
    for (const Case& c : cases) {
        LogCapture logs;
        TaskThread thread(true);
        // A non-null marker that is not dereferenced here; it lets the test see that a failed call
        // sets the caller's pointer to null instead of leaving it alone.
        ITransport* transport = reinterpret_cast<ITransport*>(1);
        int rv = thread.Run([&] { return CHttpManager::Instance()->CreateWebSocketTransport(transport, c.url); });
        EXPECT_EQ(rv, RV_ERROR_FAILURE) << c.url;
        EXPECT_EQ(transport, nullptr) << c.url;
        EXPECT_TRUE(logs.Contains(c.log)) << c.url;
        // The released transport is deleted on the thread's next pass.
        thread.Kick();
        EXPECT_TRUE(logs.WaitFor("CWebSocketTransport::~CWebSocketTransport")) << c.url;
    }
}

TEST(WebSocketUpgrade, RefusedAnswersEndWithTheUpgradeError)
{
    // The '@' stands for the accept value that fits the client's key. The first two answers are
    // thus correct except for the header under test. The last one has a well-formed accept value
    // that was not computed from this request's key.
    struct Case {
        const char* what;
        std::string answer;  // empty: the right 101
        std::string log;
    } cases[] = {
        {"other upgrade", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: @\r\n\r\n",
         "CHttpUpgrade::OnReceive,wrong status=101, strUpgrade=h2c,strConnect=Upgrade this=0x"},
        {"no upgrade token", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: keep-alive\r\n"
                             "Sec-WebSocket-Accept: @\r\n\r\n",
         "CHttpUpgrade::OnReceive,wrong status=101, strUpgrade=websocket,strConnect=keep-alive this=0x"},
        {"status 200", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nno",
         "CHttpUpgrade::OnReceive,wrong status=200, strUpgrade=,strConnect= this=0x"},
        {"no accept", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
         "CHttpUpgrade::OnReceive,wrong Sec-WebSocket-Accept= this="},
        {"wrong accept", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
         "CHttpUpgrade::OnReceive,wrong Sec-WebSocket-Accept=s3pPLMBiTxaQ9kYGzzhZRbK+xOo="},
    };
    for (const Case& c : cases) {
        LogCapture logs;
        WsScriptServer server;
        WsClientRig rig;
        ASSERT_EQ(rig.Create(server.Url("/ws")), 0);
        ASSERT_TRUE(server.Accept());
        ASSERT_FALSE(server.ReadRequestHead().empty());
        std::string answer = c.answer;
        // The key is new for every handshake, so the matching value can be filled in only after
        // the request has been read. Answers without '@' are sent as they stand.
        size_t at = answer.find('@');
        if (at != std::string::npos)
            answer.replace(at, 1, WsAcceptFor(server.RequestHeader("Sec-WebSocket-Key")));
        ASSERT_TRUE(server.Send(answer));
        ASSERT_TRUE(rig.m_sink.WaitDisconnects(1)) << c.what;
        EXPECT_EQ(rig.m_sink.Disconnects(), std::vector<int>{RV_ERROR_FAILURE}) << c.what;
        EXPECT_EQ(rig.m_sink.SendCount(), 0) << c.what;
        // A refused upgrade never reaches the open state: the sink gets one disconnect and no
        // OnSend, and the state stays where the handshake left it.
        EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_UPGRADING) << c.what;
        EXPECT_TRUE(logs.Contains(c.log)) << c.what;
        EXPECT_TRUE(server.WaitPeerClosed()) << c.what << ": the connection is dropped";
    }
}

TEST(WebSocketUpgrade, LostOrRefusedConnectionEndsWithTheUpgradeError)
{
    {
        RefusingPort refusing;
        WsClientRig rig;
        // Create succeeds although nobody listens on the port. The connection is made
        // asynchronously, so the failure reaches the caller through the sink.
        ASSERT_EQ(rig.Create("ws://127.0.0.1:" + std::to_string(refusing.Port()) + "/"), 0);
        ASSERT_TRUE(rig.m_sink.WaitDisconnects(1));
        EXPECT_EQ(rig.m_sink.Disconnects(), std::vector<int>{RV_ERROR_FAILURE});
    }
    {
        WsScriptServer server;
        WsClientRig rig;
        ASSERT_EQ(rig.Create(server.Url("/")), 0);
        ASSERT_TRUE(server.Accept());
        ASSERT_FALSE(server.ReadRequestHead().empty());
        // Here the connection is made and the request read, but the server leaves before it
        // answers. The sink gets the same error as for a refused port.
        server.Close();
        ASSERT_TRUE(rig.m_sink.WaitDisconnects(1));
        EXPECT_EQ(rig.m_sink.Disconnects(), std::vector<int>{RV_ERROR_FAILURE});
        EXPECT_EQ(rig.m_sink.SendCount(), 0);
    }
}

TEST(WebSocketUpgrade, AnswerHeadersAreReadWithoutRegardToCase)
{
    // nginx in front of a WebSocket server answers "Connection: upgrade".
    for (const char* headers : {"Upgrade: WebSocket\r\nConnection: upgrade\r\n",
                                "Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"}) {
        WsScriptServer server;
        WsClientRig rig;
        ASSERT_EQ(rig.Create(server.Url("/ws")), 0);
        ASSERT_TRUE(server.Accept());
        ASSERT_FALSE(server.ReadRequestHead().empty());
        // The text frame is sent right behind the answer. Its delivery proves that the headers
        // were accepted and the socket opened.
        ASSERT_TRUE(server.Send(std::string("HTTP/1.1 101 Switching Protocols\r\n") + headers +
                                "Sec-WebSocket-Accept: " + WsAcceptFor(server.RequestHeader("Sec-WebSocket-Key")) +
                                "\r\n\r\n" + EncodeWsFrame(1, "hello")));
        ASSERT_TRUE(rig.m_sink.WaitMessages(1)) << headers;
        EXPECT_EQ(rig.m_sink.Messages(), std::vector<std::string>{"hello"}) << headers;
    }
}

TEST(WebSocketUpgrade, FramesBehindTheAnswerInTheSameReadAreDelivered)
{
    WsScriptServer server;
    WsClientRig rig;
    ASSERT_EQ(rig.Create(server.Url("/")), 0);
    // The frames share a send with the 101, so the HTTP side may read them along with the answer.
    // Bytes behind the head must be passed on to the frame reader, in order, or both messages
    // would be lost.
    ASSERT_TRUE(server.Handshake(EncodeWsFrame(1, "welcome") + EncodeWsFrame(2, "second")));
    ASSERT_TRUE(rig.m_sink.WaitMessages(2));
    EXPECT_EQ(rig.m_sink.Messages(), (std::vector<std::string>{"welcome", "second"}));
    EXPECT_EQ(rig.m_sink.SendCount(), 1);
}

TEST(WebSocketUpgrade, LeavingDuringTheHandshakeDropsTheConnection)
{
    WsScriptServer server;
    WsClientRig rig;
    ASSERT_EQ(rig.Create(server.Url("/")), 0);
    ASSERT_TRUE(server.Accept());
    ASSERT_FALSE(server.ReadRequestHead().empty());
    // The 101 has not come yet, so the socket is not open for frames. The server sees the
    // connection end, and the sink, which the caller has left, hears neither OnSend nor a
    // disconnect.
    rig.Run([&] { return rig.Transport()->Disconnect(0); });
    EXPECT_TRUE(server.WaitPeerClosed());
    EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_CLOSING);
    EXPECT_EQ(rig.m_sink.SendCount(), 0);
    EXPECT_TRUE(rig.m_sink.Disconnects().empty());
}

TEST(WebSocketUpgrade, FinishedUpgradeGoesASecondLaterAndTheConnectionStays)
{
    ITimeSource& real = GetTimeSource();
    // The clock stands still during the handshake, so the delay can be checked to the millisecond:
    // the upgrade object is still there after 999 ms and gone at 1000 ms.
    CScopedManualTime manual(real.WallMicros(), real.MonotonicMicros());
    WsScriptServer server;
    WsClientRig rig;
    ASSERT_TRUE(OpenUpgraded(rig, server));
    EXPECT_EQ(rig.Run([&] { return rig.Transport()->HasUpgrade() ? 1 : 0; }), 1);
    manual.AdvanceMs(999);
    rig.Kick();
    EXPECT_EQ(rig.Run([&] { return rig.Transport()->HasUpgrade() ? 1 : 0; }), 1);
    manual.AdvanceMs(1);
    rig.Kick();
    EXPECT_EQ(rig.Run([&] { return rig.Transport()->HasUpgrade() ? 1 : 0; }), 0);
    // The HTTP client went with it; the connection it handed over did not.
    EXPECT_EQ(rig.Send("still here"), 0);
    WsWireFrame frame;
    ASSERT_TRUE(server.ReadFrame(frame));
    EXPECT_EQ(frame.payload, "still here");
    ASSERT_TRUE(server.Send(EncodeWsFrame(1, "and back")));
    ASSERT_TRUE(rig.m_sink.WaitMessages(1));
    EXPECT_EQ(rig.m_sink.Messages(), std::vector<std::string>{"and back"});
}
