// Against a real server (python3-websockets): echo of text and binary
// messages, long messages in fragments both ways, the server's pings answered
// with their payload, closes with a code from either side, and a handshake
// answer with a wrong accept value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logcapture.h"
#include "websocket_echo_peer.h"
#include "websocket_test_support.h"

using namespace hvtest;

namespace {

class EchoServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.Ok()) << peer.Error();
        ASSERT_EQ(rig.Create(peer.Url("/halvic_websocket")), 0);
        ASSERT_TRUE(rig.m_sink.WaitSendCount(1));
        ASSERT_TRUE(peer.WaitEvent("open /halvic_websocket"));
    }

    WebSocketEchoPeer peer;
    WsClientRig rig;
};

}  // namespace

TEST_F(EchoServer, EchoesTextAndBinaryMessages)
{
    std::string longText(40000, 'L');
    longText[20000] = 'M';
    EXPECT_EQ(rig.Send("hello"), 0);
    EXPECT_EQ(rig.Send(longText), 0);
    ASSERT_TRUE(rig.m_sink.WaitMessages(2));
    ASSERT_EQ(rig.SetByteOption(WS_OPT_BINARY, 1), 0);
    std::string binary("\x00\xff\x10\x80", 4);
    EXPECT_EQ(rig.Send(binary), 0);
    ASSERT_TRUE(rig.m_sink.WaitMessages(3));
    EXPECT_EQ(rig.m_sink.Messages(), (std::vector<std::string>{"hello", longText, binary}));
    EXPECT_TRUE(rig.m_sink.Disconnects().empty());
}

TEST_F(EchoServer, FragmentedAnswersArriveWhole)
{
    EXPECT_EQ(rig.Send("frag:3:abcdefghi"), 0);
    // Two fragments more than there is text: the last ones are empty.
    EXPECT_EQ(rig.Send("frag:4:xy"), 0);
    ASSERT_TRUE(rig.m_sink.WaitMessages(2));
    EXPECT_EQ(rig.m_sink.Messages(), (std::vector<std::string>{"abcdefghi", "xy"}));
}

TEST_F(EchoServer, PingsOfTheServerAreAnsweredWithTheirPayload)
{
    EXPECT_EQ(rig.Send("ping:payload-42"), 0);
    // The server speaks only once its ping's pong came back with the same data.
    ASSERT_TRUE(rig.m_sink.WaitMessages(1));
    EXPECT_EQ(rig.m_sink.Messages(), std::vector<std::string>{"pong:payload-42"});
}

TEST_F(EchoServer, ServerCloseWithACode)
{
    EXPECT_EQ(rig.Send("close:4001"), 0);
    ASSERT_TRUE(rig.m_sink.WaitDisconnects(1));
    EXPECT_EQ(rig.m_sink.Disconnects(), std::vector<int>{0});
    EXPECT_EQ(rig.State(), CWebSocketTransport::STATE_CLOSED);
    EXPECT_TRUE(peer.WaitEvent("closed 4001"));
}

TEST_F(EchoServer, ClientCloseWithACode)
{
    EXPECT_EQ(rig.Run([&] { return rig.Transport()->Disconnect(1001); }), 0);
    EXPECT_TRUE(peer.WaitEvent("closed 1001"));
    // The server's close answer ends the TCP connection.
    EXPECT_TRUE(WaitUntil([&] { return rig.State() == CWebSocketTransport::STATE_CLOSED; }, 10000));
    EXPECT_TRUE(rig.m_sink.Disconnects().empty());
}

TEST(WebSocketEchoHandshake, WrongAcceptValueIsRefused)
{
    WebSocketEchoPeer::Options options;
    options.badAccept = true;
    WebSocketEchoPeer peer(options);
    ASSERT_TRUE(peer.Ok()) << peer.Error();
    LogCapture logs;
    WsClientRig rig;
    ASSERT_EQ(rig.Create(peer.Url("/")), 0);
    ASSERT_TRUE(rig.m_sink.WaitDisconnects(1));
    EXPECT_EQ(rig.m_sink.Disconnects(), std::vector<int>{RV_ERROR_FAILURE});
    EXPECT_EQ(rig.m_sink.SendCount(), 0);
    EXPECT_TRUE(logs.Contains("CHttpUpgrade::OnReceive,wrong Sec-WebSocket-Accept=AAAAAAAAAAAAAAAAAAAAAAAAAAA="));
}
