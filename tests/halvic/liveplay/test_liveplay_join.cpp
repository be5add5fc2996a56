// The RTMP live player's connection and join against a hand-written RTMP
// server on loopback: the connect address, the join wait, the join results,
// play start, keep-alive and reconnect, the server's stop and the stream's
// data notifies.
#include <gtest/gtest.h>

#include "liveplay_test_support.h"
#include "loopback_peer.h"
#include "rtmp_test_support.h"
#include "tls_test_ca_support.h"

using namespace hvtest;
using namespace hvtest::rtmpwire;

namespace {

// Plays the RTMP server by hand: the loopback peer records what the player sends, and the test
// writes each answer itself once the bytes it answers have arrived. The usual path is handshake,
// connect result, a wait for the join, createStream, play and the play status, and a test stops or
// departs from it where its case begins. What the client sent is parsed again from the whole
// record on each look, so message 0 stays the connect command. Delays are checked by moving the
// rig's clock to just before the limit and then onto it.
class LivePlayJoinTest : public ::testing::Test {
protected:
    std::vector<WireMessage> ClientMessages() const { return MessagesAfterHandshake(m_server.Received()); }

    bool WaitClientMessages(size_t inCount) const
    {
        return WaitUntil([&] { return ClientMessages().size() >= inCount; }, 10000);
    }

    // Commands the client sent, by name, in order.
    std::vector<std::string> CommandNames() const
    {
        std::vector<std::string> names;
        for (const WireMessage& message : ClientMessages()) {
            // RTMP carries commands as message type 20 (AMF0) or 17 (AMF3); the rest, such as
            // media and control messages, is passed over.
            if (message.type != 20 && message.type != 17)
                continue;
            // A type 17 body has one extra byte ahead of its AMF0 values.
            const size_t start = message.type == 17 ? 1 : 0;
            // A command starts with the AMF0 string of its name.
            if (message.body.size() < start + 3 || message.body[start] != 2)
                continue;
            // The length is two bytes, high byte first: 0x00 0x04 is followed by the four letters
            // of "play". Without the casts a byte above 127 could turn negative where char is
            // signed, and spoil the sum.
            const size_t length = (static_cast<uint8_t>(message.body[start + 1]) << 8) |
                                  static_cast<uint8_t>(message.body[start + 2]);
            names.push_back(message.body.substr(start + 3, length));
        }
        return names;
    }

    bool HasCommand(const std::string& inName) const
    {
        const std::vector<std::string> names = CommandNames();
        return std::find(names.begin(), names.end(), inName) != names.end();
    }

    // The whole body of the first command of that name.
    std::string CommandBody(const std::string& inName) const
    {
        for (const WireMessage& message : ClientMessages()) {
            const size_t start = message.type == 17 ? 1 : 0;
            // String(inName) is the encoded form: marker, two length bytes and the name, hence the
            // 3. As the length is compared too, a longer name that merely begins with inName does
            // not match.
            if ((message.type == 20 || message.type == 17) &&
                message.body.compare(start, 3 + inName.size(), String(inName)) == 0)
                return message.body;
        }
        // Empty when the command was not sent, so callers first wait for it with HasCommand.
        return std::string();
    }

    // Takes the player as far as a successful connect and no further. The clock has not moved, so
    // a numeric host still has its whole two-second wait ahead and a named host still waits for
    // the server's join result.
    void Joined(const PlayerOptions& inOptions = PlayerOptions())
    {
        ASSERT_EQ(0, m_rig.Join(inOptions));
        ASSERT_TRUE(m_server.WaitReceived(kHelloSize));
        ASSERT_TRUE(m_server.SendToClient(HandshakeAnswer()));
        ASSERT_TRUE(WaitClientMessages(1));
        m_server.SendToClient(ConnectResult());
        ASSERT_TRUE(m_rig.WaitCallback("OnConnect(0)"));
    }

    // Joined with the 2-second wait of a numeric host, the stream created
    // (id 1) and the play started.
    void Playing()
    {
        Joined();
        m_rig.Advance(2000);
        ASSERT_TRUE(WaitUntil([&] { return HasCommand("createStream"); }, 10000));
        // Transaction 2 is the createStream call, after connect as 1. The last number is the new
        // stream's id, which the play status below has to use.
        m_server.SendToClient(Message(3, 20, 0, 0, Command("_result", 2, {Null(), Number(1)})));
        ASSERT_TRUE(WaitUntil([&] { return HasCommand("play"); }, 10000));
        m_server.SendToClient(StreamStatus(1, "NetStream.Play.Start"));
        ASSERT_TRUE(m_rig.WaitCallback("OnPlay(0)"));
    }

    // The order of these three matters: the setting needs the server's port, and the player has to
    // be built after the setting.
    LoopbackPeer m_server{LoopbackPeer::Mode::Record};
    ScopedCoreConfig m_config{{"RtmpPort=" + std::to_string(m_server.Port())}};
    PlayerRig m_rig;
};

TEST_F(LivePlayJoinTest, ConnectAddressCarriesTheJoinFields)
{
    PlayerOptions options;
    // Port 1935 is not the one used: the address expected below has the port from the
    // configuration.
    options.connectServer = "rtmp://127.0.0.1:1935";
    options.topServer = "top&svr=1";
    options.confId = "class 1";
    options.userName = "Ann Lee";
    options.userAppData = "token=abc";
    Joined(options);
    // Characters that would split the query are escaped: the "&" and "=" in "top&svr=1" become %26
    // and %3D, so the value stays a single field.
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(m_server.Port()) +
                            "/class+1?fakeclient=true&new=true&servicetype=3&topsvr=top%26svr%3D1&siteid=7&userid=42"
                            "&username=Ann+Lee&jointype=16&userappdata=token%3Dabc&failover=false";
    // The encoded string includes its length, so this matches the complete address and would fail
    // if anything were added at its end.
    EXPECT_NE(std::string::npos, ClientMessages()[0].body.find(String(url))) << ClientMessages()[0].body;
    // A successful connect is not yet a join, so the status does not move on.
    EXPECT_EQ(CRtmpPlayer::STATUS_CONNECTING, m_rig.Status());
}

TEST_F(LivePlayJoinTest, PlainValuesStayUnchangedInTheAddress)
{
    Joined();
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(m_server.Port()) +
                            "/class-1?fakeclient=true&new=true&servicetype=3&topsvr=top.example&siteid=7&userid=42"
                            "&username=Ann+Lee&jointype=16&userappdata=&failover=false";
    EXPECT_NE(std::string::npos, ClientMessages()[0].body.find(String(url))) << ClientMessages()[0].body;
}

TEST_F(LivePlayJoinTest, BadJoinArgumentsAreRefused)
{
    PlayerOptions options;
    options.confId.clear();
    // Refused before anything starts: the status is still the one it was created with.
    EXPECT_EQ(10001, m_rig.Join(options));
    EXPECT_EQ(CRtmpPlayer::STATUS_CREATED, m_rig.Status());
    EXPECT_EQ(10001, m_rig.Run([](CRtmpPlayer& player) { return player.Join(nullptr, 3, "c", "n", "", 0, 0); }));
}

TEST_F(LivePlayJoinTest, NumericHostIsTakenAsJoinedAfterTwoSeconds)
{
    Joined();
    // One millisecond short of the wait, so the stream must not have been asked for yet.
    m_rig.Advance(1999);
    EXPECT_FALSE(HasCommand("createStream"));
    m_rig.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return HasCommand("createStream"); }, 10000));
    EXPECT_EQ(CRtmpPlayer::STATUS_PLAY_REQUESTED, m_rig.Status());
}

TEST_F(LivePlayJoinTest, NamedHostWaitsForTheServersJoinResult)
{
    PlayerOptions options;
    options.connectServer = "localhost";
    Joined(options);
    // Well past the two seconds that would be enough for a numeric host. With a name, time alone
    // never counts as joined.
    m_rig.Advance(5000);
    EXPECT_FALSE(HasCommand("createStream"));
    m_server.SendToClient(Message(3, 20, 0, 0, Command("onJoinResult", 0, {Null(), Number(0)})));
    ASSERT_TRUE(m_rig.WaitCallback("OnJoinResult(0)"));
    ASSERT_TRUE(WaitUntil([&] { return HasCommand("createStream"); }, 10000));
}

TEST_F(LivePlayJoinTest, RefusedJoinsReachTheOwnerWithTheirCodes)
{
    struct Case {
        int result;
        int code;
    };
    // The server's result is not passed on as it is: 1, 2 and 3 have codes of their own, and 9
    // ends as 10, the general failure code. Result 4 is left out because it leads to a reconnect,
    // tested below.
    for (const Case& c : {Case{1, 12}, Case{2, 16}, Case{3, 17}, Case{9, 10}}) {
        SCOPED_TRACE(c.result);
        // A server, port setting and player for each case, made in that order, so no earlier code
        // is left in the owner's list.
        LoopbackPeer server(LoopbackPeer::Mode::Record);
        ScopedCoreConfig config({"RtmpPort=" + std::to_string(server.Port())});
        PlayerRig rig;
        PlayerOptions options;
        options.connectServer = "localhost";
        ASSERT_EQ(0, rig.Join(options));
        ASSERT_TRUE(server.WaitReceived(kHelloSize));
        server.SendToClient(HandshakeAnswer());
        ASSERT_TRUE(WaitUntil([&] { return !MessagesAfterHandshake(server.Received()).empty(); }, 10000));
        server.SendToClient(ConnectResult());
        ASSERT_TRUE(rig.WaitCallback("OnConnect(0)"));
        server.SendToClient(Message(3, 20, 0, 0, Command("onJoinResult", 0, {Null(), Number(c.result)})));
        ASSERT_TRUE(rig.WaitCallback("OnJoinResult(" + std::to_string(c.result) + ")"));
        // The report goes out on the timer's next pass, due at once.
        rig.Advance(0);
        ASSERT_TRUE(WaitUntil([&] { return !rig.m_owner.Joins().empty(); }, 10000));
        EXPECT_EQ(std::vector<int>{c.code}, rig.m_owner.Joins());
        EXPECT_EQ(CRtmpPlayer::STATUS_STOPPED, rig.Status());
    }
}

TEST_F(LivePlayJoinTest, JoinResultFourReconnectsAfterOneSecond)
{
    PlayerOptions options;
    options.connectServer = "localhost";
    Joined(options);
    m_server.SendToClient(Message(3, 20, 0, 0, Command("onJoinResult", 0, {Null(), Number(4)})));
    ASSERT_TRUE(m_rig.WaitCallback("OnJoinResult(4)"));
    // The player changes to reconnecting at once, but the owner hears of it only when the second
    // is over.
    EXPECT_EQ(CRtmpPlayer::STATUS_RECONNECT, m_rig.Status());
    m_rig.Advance(999);
    EXPECT_EQ(0, m_rig.m_owner.Reconnects());
    m_rig.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return m_rig.m_owner.Reconnects() == 1; }, 10000));
    EXPECT_EQ(1, m_rig.m_owner.StatusReturns());
}

TEST_F(LivePlayJoinTest, PlayStartReportsJoinedAndSendsTheStatusWord)
{
    Playing();
    EXPECT_EQ(std::vector<int>{6}, m_rig.m_owner.Joins());
    EXPECT_EQ(CRtmpPlayer::STATUS_PLAYING, m_rig.Status());
    ASSERT_TRUE(WaitUntil([&] { return HasCommand("userStatus"); }, 10000));
    // The status word starts at 0: no hand raised and no mute.
    EXPECT_EQ(Command("userStatus", 0, {Null(), Number(0)}), CommandBody("userStatus"));
    // A second play start changes nothing.
    m_rig.Run([](CRtmpPlayer& player) {
        player.OnPlay(0);
        return 0;
    });
    EXPECT_EQ(std::vector<int>{6}, m_rig.m_owner.Joins());
}

TEST_F(LivePlayJoinTest, FailedPlayReportsTen)
{
    Joined();
    m_rig.Advance(2000);
    ASSERT_TRUE(WaitUntil([&] { return HasCommand("createStream"); }, 10000));
    m_server.SendToClient(Message(3, 20, 0, 0, Command("_result", 2, {Null(), Number(1)})));
    ASSERT_TRUE(WaitUntil([&] { return HasCommand("play"); }, 10000));
    // The stream was created, so only the play itself failed. The player was already joined as far
    // as the server goes, yet the owner gets 10 and never a 6.
    m_server.SendToClient(StreamStatus(1, "NetStream.Play.StreamNotFound"));
    ASSERT_TRUE(WaitUntil([&] { return !m_rig.m_owner.Joins().empty(); }, 10000));
    EXPECT_EQ(std::vector<int>{10}, m_rig.m_owner.Joins());
}

TEST_F(LivePlayJoinTest, SilentServerGetsAProbeThenTheReconnect)
{
    Playing();
    // The play start was the last thing received.
    m_rig.Advance(59960);
    // At 59960 ms of silence no probe has gone out; the next 40 ms make it 60000 and send it.
    EXPECT_FALSE(HasCommand("keepAlive"));
    m_rig.Advance(40);
    ASSERT_TRUE(WaitUntil([&] { return HasCommand("keepAlive"); }, 10000));
    EXPECT_EQ(Command("keepAlive", 0, {Null(), Number(0), Number(0), Number(0), Number(0)}), CommandBody("keepAlive"));
    // The server stays silent after the probe as well. Exactly 30000 ms later the player still
    // counts as playing, and it gives up on the next 40 ms step, 90040 ms after the play start.
    m_rig.Advance(30000);
    EXPECT_EQ(CRtmpPlayer::STATUS_PLAYING, m_rig.Status());
    m_rig.Advance(40);
    ASSERT_TRUE(WaitUntil([&] { return m_rig.Status() == CRtmpPlayer::STATUS_RECONNECT; }, 10000));
    // Giving up leads into the same one-second wait as join result 4 before the owner is asked to
    // reconnect.
    m_rig.Advance(1000);
    ASSERT_TRUE(WaitUntil([&] { return m_rig.m_owner.Reconnects() == 1; }, 10000));
}

TEST_F(LivePlayJoinTest, ServerEndingTheClassLeavesWithFour)
{
    Playing();
    m_server.SendToClient(StreamStatus(1, "NetStream.Play.Stop"));
    ASSERT_TRUE(m_rig.WaitCallback("OnStop(0)"));
    // The sink is told as soon as the stop arrives, while the owner gets its status return only on
    // the tick further down.
    EXPECT_EQ(1u, m_rig.m_sink.Count("OnLeave(4)"));
    EXPECT_EQ(CRtmpPlayer::STATUS_STOPPED, m_rig.Status());
    // A second stop while stopped is ignored; the next tick leaves.
    m_rig.Run([](CRtmpPlayer& player) {
        player.OnStop(0);
        return 0;
    });
    EXPECT_EQ(1u, m_rig.m_sink.Count("OnLeave(4)"));
    m_rig.Advance(40);
    ASSERT_TRUE(WaitUntil([&] { return m_rig.m_owner.StatusReturns() == 1; }, 10000));
    EXPECT_EQ(CRtmpPlayer::STATUS_CREATED, m_rig.Status() == CRtmpPlayer::STATUS_STOPPED ? 0 : m_rig.Status());
}

TEST_F(LivePlayJoinTest, StopWithAReasonReconnects)
{
    Playing();
    m_rig.Run([](CRtmpPlayer& player) {
        // The reason decides: 0 means that the class ended and the player leaves, while any other
        // value, here 10001, is taken as a lost stream worth reconnecting.
        player.OnStop(10001);
        return 0;
    });
    EXPECT_EQ(CRtmpPlayer::STATUS_RECONNECT, m_rig.Status());
    m_rig.Advance(1000);
    ASSERT_TRUE(WaitUntil([&] { return m_rig.m_owner.Reconnects() == 1; }, 10000));
    EXPECT_EQ(0u, m_rig.m_sink.Count("OnLeave(4)"));
}

TEST_F(LivePlayJoinTest, StreamNotifiesReachTheSink)
{
    Playing();
    struct Case {
        std::string name;
        std::vector<std::string> values;
        std::string event;  // empty: no sink call
    };
    // Values are already AMF0-encoded. The last four cases expect silence: an index element that
    // is not a screen, text where a number belongs, a lottery without its text, and a name with no
    // sink call. Each still arrives as a data callback.
    const std::vector<Case> cases = {
        {"onTotalUserNumNotify", {Number(17)}, "OnOnlineNum(17)"},
        {"onLayout", {Number(3)}, "OnModuleFocus(3)"},
        {"onLottery", {Number(2), String("prize")}, "OnLottery(2,prize)"},
        {"onLiveText", {Number(0), String("<ems lang=\"en\">hello</ems>")}, "OnLiveText(en,hello)"},
        {"onAVIndex", {String("<screen stop=\"1\"/>")}, "OnScreenStatus(0)"},
        {"onAVIndex", {String("<screen/>")}, "OnScreenStatus(1)"},
        {"onAVIndex", {String("<other/>")}, ""},
        {"onTotalUserNumNotify", {String("x")}, ""},
        {"onLottery", {Number(2)}, ""},
        {"OnLiveDemand", {Number(1)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.event);
        m_rig.m_sink.Clear();
        const std::string callback = "OnMetaData(" + c.name + ")";
        // All cases share one stream and some names come more than once, so the wait is for one
        // callback more than before. Waiting for the name alone would be satisfied by an earlier
        // case.
        const size_t before = m_rig.CallbackCount(callback);
        m_server.SendToClient(Message(5, 18, 0, 1, Data(c.name, c.values)));
        ASSERT_TRUE(m_rig.WaitCallbackCount(callback, before + 1));
        std::vector<std::string> expected;
        if (!c.event.empty())
            expected.push_back(c.event);
        EXPECT_EQ(expected, m_rig.m_sink.Events());
    }
}

TEST(LivePlayConnectTest, FourthFailedConnectReportsEight)
{
    uint16_t port = 0;
    {
        // Opened just to obtain a port and closed at the end of the block, so that connecting to
        // that port is refused.
        LoopbackPeer closed;
        port = closed.Port();
    }
    ScopedCoreConfig config({"RtmpPort=" + std::to_string(port)});
    PlayerRig rig;
    ASSERT_EQ(0, rig.Join(PlayerOptions()));
    // Counts connect callbacks with any result but 0. The conditional applies to the whole "&&"
    // expression, so each callback adds either 1 or 0.
    auto failures = [&] {
        size_t count = 0;
        for (const std::string& callback : rig.Callbacks())
            count += callback.rfind("OnConnect(", 0) == 0 && callback != "OnConnect(0)" ? 1 : 0;
        return count;
    };
    // The first three failures stay inside the player: the owner hears nothing and a new attempt
    // follows after 1000 ms. The fourth is final and reports 8, so a dead server costs three
    // waits, 3000 ms on the clock.
    for (size_t failure = 1; failure <= 3; ++failure) {
        ASSERT_TRUE(WaitUntil([&] { return failures() == failure; }, 10000)) << failure;
        EXPECT_TRUE(rig.m_owner.Joins().empty());
        EXPECT_EQ(CRtmpPlayer::STATUS_CONNECT_FAILED, rig.Status());
        rig.Advance(999);
        EXPECT_EQ(failure, failures());
        rig.Advance(1);
    }
    ASSERT_TRUE(WaitUntil([&] { return failures() == 4; }, 10000));
    EXPECT_EQ(std::vector<int>{8}, rig.m_owner.Joins());
}

}  // namespace
