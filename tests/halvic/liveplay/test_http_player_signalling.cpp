// The HTTP live player's signalling against the scripted room server behind
// nginx: the open, play and focus frames, the join outcomes, reconnection
// while segments play, the room's close and ejection, and the commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "http_player_support.h"
#include "livexmlmodules.h"
#include "loopback_peer.h"
#include "tls_test_ca_support.h"
#include "util.h"

using namespace hvtest;
using Step = SignallingPeer::Step;

namespace {

// Drives one live player through its rig against a scripted signalling server and checks both
// ends: the frames the server recorded, and the calls that reached the player's owner and sink. A
// test lists one script per WebSocket connection it expects, joins, then opens the script's named
// gates so that each server action comes after the state it depends on. The servers are shared
// between tests, while the configuration and the rig belong to one test. Time moves by hand
// through the rig, so delays are checked to the millisecond. The last tests need no script: they
// cover refused commands, cache clearing and log masking.
uint16_t LivePort()
{
    HttpLivePeers& peers = SharedHttpLivePeers();
    return peers.nginx ? peers.nginx->Port() : 0;
}

std::string Describe(const std::vector<std::string>& inLines)
{
    std::string text;
    for (const std::string& line : inLines)
        text += line + "\n";
    return text;
}

class HttpPlayerSignallingTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against servers
    // that did not start.
    void SetUp() override { ASSERT_TRUE(Peers().Ok()) << Peers().Error(); }

    static HttpLivePeers& Peers() { return SharedHttpLivePeers(); }
    static SignallingPeer& Signal() { return Peers().signalling; }

    static PlayerOptions Options(const std::string& inConfId)
    {
        PlayerOptions options;
        // Scheme and port of the server name are not used: the live HTTP port is.
        options.connectServer = "http://127.0.0.1:9999";
        options.topServer = "top.example:8080";
        options.confId = inConfId;
        return options;
    }

    // Joins with the script and waits for the join code 6.
    void JoinPlaying(const std::vector<SignallingPeer::Connection>& inScript, const std::string& inConfId)
    {
        // The script has to be in place before Join, since the player connects at once and the
        // first connection takes its steps from here.
        Signal().LoadScript(inScript);
        ASSERT_EQ(0, m_rig.Join(Options(inConfId)));
        // The whole list is compared, so another code, or a second report beside the 6, fails the
        // wait.
        ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.m_owner.Joins() == std::vector<int>{6}; }))
            << m_rig.m_owner.Joins().size() << " " << Describe(Signal().Events());
        // The first "send/" frame is the focus that follows the join. Waiting for it here fixes
        // the numbering for the tests: frame 0 is this focus, and a test's own commands start at
        // frame 1.
        ASSERT_TRUE(Signal().WaitEventPrefix("recv send/"));
    }

    // Waits until the server saw a frame starting with inPrefix, and returns it.
    std::string WaitFrame(const std::string& inPrefix, size_t inNth = 0)
    {
        // Stays empty when no frame matches, so the caller's comparison fails with an empty
        // string.
        std::string found;
        // The event text is ignored: an event is just the cue to search the whole list of received
        // frames again, which also finds frames that came before the call.
        Signal().WaitEvent([&](const std::string&) {
            size_t seen = 0;
            for (const std::string& text : Signal().Received()) {
                // The count goes up only for frames with the prefix, and inNth starts at zero.
                // WaitFrame("play/", 1) skips the first play frame and returns the second,
                // whatever frames of other kinds lie between them.
                if (text.compare(0, inPrefix.size(), inPrefix) == 0 && seen++ == inNth) {
                    found = text;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // Declared ahead of the rig, so the port is set before the rig is built and the setting
    // outlasts it. This also runs before SetUp, which is why LivePort must cope with a missing
    // nginx: it gives 0, and SetUp then reports the error.
    ScopedCoreConfig m_config{{"LiveHttpPort=" + std::to_string(LivePort())}};
    HttpPlayerRig m_rig;
};

TEST_F(HttpPlayerSignallingTest, JoinSendsOpenPlayAndFocus)
{
    SignallingPeer::Connection connection = JoiningConnection("S-1", "/live/join/");
    // A second join answer while playing changes nothing.
    connection.push_back(SignallingPeer::Send(JoinResultModule("0", "S-2", "78", "/live/other/record.xml")));
    // Sent last as a marker: once its count reaches the sink, the second join answer before it has
    // been received too, and the checks below can show that it had no effect.
    connection.push_back(SignallingPeer::Send("<module name=\"usernum\"><usernum num=\"3\"/></module>"));
    JoinPlaying({connection}, "class 1");
    ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.m_sink.Count("OnOnlineNum(3)") == 1; }));
    EXPECT_EQ(CHttpPlayer::STATUS_PLAYING, m_rig.Status());
    const std::vector<std::string> frames = Signal().Received();
    // Exactly three frames: a play frame for S-2 would make a fourth.
    ASSERT_EQ(3u, frames.size());
    // Values are form-encoded, so the space of "class 1" becomes a plus and the colon of the top
    // server becomes %3A. An empty userappdata still keeps its key.
    EXPECT_EQ("open/class+1?servicetype=3&topsvr=top.example%3A8080&siteid=7&userid=42&username=" +
                  UrlEncoded("Ann Lee") + "&userappdata=&failover=false&jointype=16",
              frames[0]);
    EXPECT_EQ("play/class+1?sessionid=S-1", frames[1]);
    EXPECT_EQ(LiveFocusMessage("class 1", "S-1", 0), frames[2]);
    EXPECT_EQ("open /halvic_websocket", Signal().Events().front());
    std::string url;
    m_rig.Run([&](CHttpPlayer& player) {
        url = player.WebSocketUrl();
        return 0;
    });
    // The options named port 9999, yet the address carries the configured live port.
    EXPECT_EQ("ws://127.0.0.1:" + std::to_string(LivePort()) + "/halvic_websocket", url);
}

// One way for a join to fail. The steps are the server's side, code is the one join code the owner
// must get, and waitTimeout marks the case in which only the clock can end the wait.
struct JoinFailureCase {
    const char* name;
    std::vector<Step> steps;
    bool waitTimeout;
    int code;
};

TEST_F(HttpPlayerSignallingTest, JoinFailuresReachTheOwnerWithTheirCodes)
{
    const JoinFailureCase cases[] = {
        {"no websocketok in the first text", {SignallingPeer::Recv("open/"), SignallingPeer::Send("<r>hello</r>")},
         false, 10},
        {"join refused",
         {SignallingPeer::Recv("open/"), SignallingPeer::Send("ok: websocketok."),
          SignallingPeer::Send(JoinResultModule("3", "S", "1", "/live/x/record.xml"))},
         false, 10},
        {"closed before websocketok", {SignallingPeer::Recv("open/"), SignallingPeer::Drop()}, false, 8},
        {"silent server", {SignallingPeer::Recv("open/")}, true, 9},
    };
    for (const JoinFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Signal().LoadScript({c.steps});
        // Each case has a player of its own, because a failed join leaves its code in the owner's
        // list and the list is compared whole.
        HttpPlayerRig rig;
        ASSERT_EQ(0, rig.Join(Options("fail-class")));
        // The open frame shows that the connection is up, so the time advanced below is spent
        // waiting for the server's answer and not for the connection.
        ASSERT_TRUE(Signal().WaitEventPrefix("recv open/"));
        if (c.waitTimeout) {
            // Nothing arrives: the connect timeout runs out on the clock.
            rig.Advance(2999);
            EXPECT_TRUE(rig.m_owner.Joins().empty());
            rig.Advance(1);
        }
        ASSERT_TRUE(rig.WaitUntil([&] { return rig.m_owner.Joins() == std::vector<int>{c.code}; }))
            << (rig.m_owner.Joins().empty() ? -1 : rig.m_owner.Joins().front());
        EXPECT_EQ(1, rig.m_owner.StatusReturns());
    }
}

TEST_F(HttpPlayerSignallingTest, ReconnectWhilePlayingRejoinsOnceASecondAndKeepsPlaying)
{
    const std::vector<LiveSegment>& segments = LiveSegments(LiveAudio::Aac);
    ASSERT_FALSE(segments.empty());
    // The file must be there before the script announces it, as the player may fetch it as soon as
    // the announcement arrives.
    Peers().nginx->WriteFile("live/reconnect/" + segments[0].name, segments[0].bytes);
    SignallingPeer::Connection first = JoiningConnection("S-1", "/live/reconnect/");
    first.push_back(SignallingPeer::Send(RecordFilesModule({{segments[0].name, 1000, 0}})));
    // Holds the connection open until the test releases "drop1", which it does only after the
    // segment is in the play list.
    first.push_back(SignallingPeer::Await("drop1"));
    first.push_back(SignallingPeer::Drop());
    SignallingPeer::Connection second = JoiningConnection("S-2", "/live/reconnect/");
    second.push_back(SignallingPeer::Await("drop2"));
    second.push_back(SignallingPeer::Drop());
    // The SDK holds its audio: the segment waits in the play list.
    m_rig.m_sink.m_audioQueue = 4;
    // Three scripts for three connections: the join, the rejoin after drop1 and the rejoin after
    // drop2. Each hands out its own session id, so a play frame tells which connection it belongs
    // to.
    JoinPlaying({first, second, JoiningConnection("S-3", "/live/reconnect/")}, "reconnect-class");
    // The queued segment decides the path taken below. With something left to play the player
    // reconnects by itself; with an empty list it leaves that to the owner, as the next test
    // shows.
    ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.Run([](CHttpPlayer& p) { return int(p.PlayListLength()); }) == 1; }));

    Signal().Release("drop1");
    ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.m_owner.Rejoins() == 1; }));
    // A rejoin is counted apart from the join: the owner still has its single 6 and was not asked
    // to reconnect.
    EXPECT_EQ(std::vector<int>{6}, m_rig.m_owner.Joins());
    EXPECT_EQ(0, m_rig.m_owner.Reconnects());
    EXPECT_EQ("play/reconnect-class?sessionid=S-2", WaitFrame("play/", 1));
    // The facade said no failover; after "websocketok" the player's next open says one.
    EXPECT_NE(std::string::npos, WaitFrame("open/", 0).find("&failover=false&"));
    EXPECT_NE(std::string::npos, WaitFrame("open/", 1).find("&failover=true&"));

    // A second failure within a second of the last attempt waits for the clock.
    Signal().Release("drop2");
    ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.Status() == CHttpPlayer::STATUS_RECONNECT; }));
    // Passes with no time added run whatever is due. The player must still be waiting afterwards,
    // or a server that keeps dropping it would be called without pause.
    m_rig.Advance(0);
    m_rig.Advance(0);
    EXPECT_EQ(CHttpPlayer::STATUS_RECONNECT, m_rig.Status());
    // Just over the one-second spacing, so the third connection may now start.
    m_rig.Advance(1001);
    ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.m_owner.Rejoins() == 2; }));

    // The media timer ran on: the segment plays once the SDK takes audio.
    m_rig.m_sink.m_audioQueue = 1;
    EXPECT_TRUE(m_rig.AdvanceUntil([&] { return m_rig.m_sink.AudioCount() > 0; }, 40, 100));
    EXPECT_EQ(std::vector<int>{6}, m_rig.m_owner.Joins());
}

TEST_F(HttpPlayerSignallingTest, DisconnectWithNothingToPlayHandsTheReconnectToTheOwner)
{
    SignallingPeer::Connection first = JoiningConnection("S-1", "/live/owner/");
    // Dropped straight after the join, with no segment announced, so there is nothing left to
    // play.
    first.push_back(SignallingPeer::Drop());
    JoinPlaying({first}, "owner-class");
    ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.m_owner.Reconnects() == 1; }));
    EXPECT_EQ(0, m_rig.m_owner.Rejoins());
}

TEST_F(HttpPlayerSignallingTest, RoomCloseLeavesAfterTheQueuedSegmentPlayed)
{
    const std::vector<LiveSegment>& segments = LiveSegments(LiveAudio::Aac);
    ASSERT_FALSE(segments.empty());
    Peers().nginx->WriteFile("live/close/" + segments[0].name, segments[0].bytes);
    SignallingPeer::Connection connection = JoiningConnection("S-1", "/live/close/");
    connection.push_back(SignallingPeer::Send(RecordFilesModule({{segments[0].name, 1000, 0}})));
    connection.push_back(SignallingPeer::Await("close"));
    connection.push_back(SignallingPeer::Send(EmsElement("close")));
    // Set before the join, so the segment is held from the moment it arrives. Set later, it could
    // have been played before the close was sent.
    m_rig.m_sink.m_audioQueue = 4;
    JoinPlaying({connection}, "close-class");
    ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.Run([](CHttpPlayer& p) { return int(p.PlayListLength()); }) == 1; }));
    Signal().Release("close");
    ASSERT_TRUE(Signal().WaitEventPrefix("sent <ems type=\"close\""));
    // Held audio: the segment still waits, so the player stays.
    m_rig.Advance(40);
    m_rig.Advance(40);
    EXPECT_EQ(0u, m_rig.m_sink.Count("OnLeave(4)"));
    m_rig.m_sink.m_audioQueue = 1;
    ASSERT_TRUE(m_rig.AdvanceUntil([&] { return m_rig.m_sink.Count("OnLeave(4)") == 1; }, 40, 200));
    // Audio reached the sink, so the player left because the segment was played and not because it
    // was thrown away.
    EXPECT_GT(m_rig.m_sink.AudioCount(), 0u);
    EXPECT_EQ(CHttpPlayer::STATUS_LEFT, m_rig.Status());
    EXPECT_EQ(1, m_rig.m_owner.StatusReturns());
}

TEST_F(HttpPlayerSignallingTest, EjectionLeavesOnTheNextTick)
{
    SignallingPeer::Connection connection = JoiningConnection("S-1", "/live/eject/");
    // No gate is needed: unlike the room's close, an ejection does not wait for queued media. It
    // also has its own leave code, 2 instead of 4.
    connection.push_back(SignallingPeer::Send(EmsElement("ejectUser", "senderid=\"5\"")));
    JoinPlaying({connection}, "eject-class");
    ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.m_sink.Count("OnLeave(2)") == 1; }));
    ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.m_owner.StatusReturns() == 1; }));
    EXPECT_EQ(CHttpPlayer::STATUS_LEFT, m_rig.Status());
    EXPECT_TRUE(Signal().WaitEventPrefix("closed"));
}

TEST_F(HttpPlayerSignallingTest, CommandsFollowMuteInvitesAndRollCalls)
{
    SignallingPeer::Connection connection = JoiningConnection("S-9", "/live/commands/");
    // The gates keep the order of "send/" frames fixed, and the checks below rely on it: 0 join
    // focus, 1 chat, 2 declined invitation, 3 raised hand, 4 mute, 5 vote, 6 roll call.
    connection.push_back(SignallingPeer::Await("mute"));
    connection.push_back(SignallingPeer::Send(EmsElement("muteChat", "on=\"1\"")));
    connection.push_back(SignallingPeer::Await("rollcall"));
    connection.push_back(SignallingPeer::Send(EmsElement("rollCall", "senderid=\"12\" timeout=\"30\"")));
    JoinPlaying({connection}, "commands-class");
    const std::string conf = "commands-class";

    EXPECT_EQ(0, m_rig.Run([](CHttpPlayer& p) { return p.ChatToAll("hello", ""); }));
    EXPECT_EQ(0, m_rig.Run([](CHttpPlayer& p) { return p.HandleInvite(1, 1); }));
    EXPECT_EQ(0, m_rig.Run([](CHttpPlayer& p) { return p.HandleInvite(1, 0); }));
    // An invitation kind of 7 is refused and sends nothing, since the raised hand that follows is
    // the very next frame.
    EXPECT_EQ(10001, m_rig.Run([](CHttpPlayer& p) { return p.HandleInvite(7, 1); }));
    EXPECT_EQ(0, m_rig.Run([](CHttpPlayer& p) { return p.HandUp(1); }));
    // Accepting an invitation sends nothing: the frame after the chat is the decline's focus.
    EXPECT_EQ(LiveFocusMessage(conf, "S-9", 0), WaitFrame("send/", 2));
    EXPECT_EQ(LiveFocusMessage(conf, "S-9", 0x8000), WaitFrame("send/", 3));

    Signal().Release("mute");
    ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.m_sink.Count("OnMute(1)") == 1; }));
    // The status word adds up: the raised hand's 0x8000 stays and the mute adds 0x80, which gives
    // 0x8080.
    EXPECT_EQ(LiveFocusMessage(conf, "S-9", 0x8000 | 0x80), WaitFrame("send/", 4));
    // While muted, chat to all, private chat and questions are refused, but a vote still goes out.
    // The vote being frame 5, right after the mute's frame 4, shows that the refused commands sent
    // nothing.
    EXPECT_EQ(10001, m_rig.Run([](CHttpPlayer& p) { return p.ChatToAll("muted", ""); }));
    EXPECT_EQ(10001, m_rig.Run([](CHttpPlayer& p) { return p.Chat("muted", "", 5); }));
    EXPECT_EQ(10001, m_rig.Run([](CHttpPlayer& p) { return p.Question("q1", "muted"); }));
    EXPECT_EQ(0, m_rig.Run([](CHttpPlayer& p) { return p.VoteSubmit("<vote id='1'/>"); }));
    EXPECT_EQ(LiveVoteMessage(conf, "S-9", "<vote id='1'/>"), WaitFrame("send/", 5));

    Signal().Release("rollcall");
    ASSERT_TRUE(m_rig.WaitUntil([&] { return m_rig.m_sink.Count("OnRollCall(30)") == 1; }));
    // The roll call adds 1024 to the bits already set: 1024 + 32768 + 128 = 33920.
    EXPECT_EQ(LiveRollCallStatusMessage(conf, "S-9", 1024 | 0x8000 | 0x80), WaitFrame("send/", 6));
    EXPECT_EQ(0, m_rig.Run([](CHttpPlayer& p) { return p.HandleRollCall(1); }));
    // Answering replaces 1024 with 512 and keeps the hand and mute bits. This is frame 8; frame 7
    // comes between and is not compared.
    EXPECT_EQ(LiveRollCallStatusMessage(conf, "S-9", 512 | 0x8000 | 0x80), WaitFrame("send/", 8));
    EXPECT_EQ(0, m_rig.Run([](CHttpPlayer& p) { return p.HandleRollCall(0); }));
    // An answer of 0 gives 1536, which is both the 1024 and the 512 bit.
    EXPECT_EQ(LiveRollCallStatusMessage(conf, "S-9", 1536 | 0x8000 | 0x80), WaitFrame("send/", 9));
    EXPECT_TRUE(Signal().CountEvents("mismatch") == 0);
}

TEST_F(HttpPlayerSignallingTest, CommandsWithoutSignallingAreRefused)
{
    // Created but never joined, so there is no connection to send on. The commands must answer
    // with 10001 instead of using it.
    m_rig.Create(Options("no-transport"));
    EXPECT_EQ(10001, m_rig.Run([](CHttpPlayer& p) { return p.ChatToAll("x", ""); }));
    EXPECT_EQ(10001, m_rig.Run([](CHttpPlayer& p) { return p.VoteSubmit("<vote/>"); }));
    EXPECT_EQ(10001, m_rig.Run([](CHttpPlayer& p) { return p.HandUp(1); }));
    EXPECT_EQ(10001, m_rig.Run([](CHttpPlayer& p) {
        bool aac = true;
        return p.GetSpeakerFlag(aac);
    }));
    EXPECT_EQ(10001, m_rig.Run([](CHttpPlayer& p) { return p.Join(nullptr, 3, "c", "", "", 1, 0); }));
}

TEST_F(HttpPlayerSignallingTest, ShareFileThatCannotStartOrWhileOneRunsFailsAtOnceForItsOwnUrlAndPath)
{
    JoinPlaying({JoiningConnection("S-1", "/live/share/")}, "share-class");
    // A scheme the download cannot start with. The call itself still returns 0, and the failure
    // comes through the sink.
    const std::string unusable = "ftp://127.0.0.1/notes.pdf";
    const std::string unusablePath = LiveCacheFolder() + "/notes.pdf";
    ASSERT_EQ(0, m_rig.Run([&](CHttpPlayer& p) { return p.DownloadShareFile(unusable, unusablePath); }));
    // Read without waiting: the failure must have been reported by the time the call returns. It
    // names the url and path of the request, so the caller can tell which one failed.
    EXPECT_EQ(std::vector<std::string>{"OnFileDownloaded(0," + unusable + "," + unusablePath + ")"},
              m_rig.m_sink.Events());
    m_rig.m_sink.Clear();
    // Takes the connection but never answers, which keeps the first download running for as long
    // as the test needs.
    LoopbackPeer silent(LoopbackPeer::Mode::Record);
    const std::string first = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/first.pdf";
    const std::string second = Peers().nginx->Url("/share/second.pdf");
    const std::string firstPath = LiveCacheFolder() + "/first.pdf";
    const std::string secondPath = LiveCacheFolder() + "/second.pdf";
    ASSERT_EQ(0, m_rig.Run([&](CHttpPlayer& p) { return p.DownloadShareFile(first, firstPath); }));
    ASSERT_TRUE(silent.WaitAccepted(1));
    // Here the call is refused with 10001 and the sink is told as well. The single event belongs
    // to the second file; the running first one is not reported as failed.
    EXPECT_EQ(10001, m_rig.Run([&](CHttpPlayer& p) { return p.DownloadShareFile(second, secondPath); }));
    EXPECT_EQ(std::vector<std::string>{"OnFileDownloaded(0," + second + "," + secondPath + ")"},
              m_rig.m_sink.Events());
}

TEST_F(HttpPlayerSignallingTest, CacheFolderIsEmptiedOnlyWhenThatLosesNothingElse)
{
    // The home folder holds a file that is not the player's, and pages is a folder inside it. Only
    // the second may be emptied.
    const std::string home = m_config.Home();
    const std::string cache = home + "/pages";
    ASSERT_TRUE(WriteTextFile(home + "/keep.txt", "kept"));
    ASSERT_EQ(0, mkdir(cache.c_str(), 0755));
    ASSERT_TRUE(WriteTextFile(cache + "/old-page.swf", "old"));
    // Building the player is enough to clear its cache folder; nothing is joined or run.
    for (const std::string& folder : {home, cache})
        CHttpPlayer player(7, 42, "Ann", "", 0, 0, 0, folder, 0, 0);
    EXPECT_EQ("kept", ReadWholeFile(home + "/keep.txt"));
    EXPECT_EQ("", ReadWholeFile(cache + "/old-page.swf"));
}

// The value is masked from "sessionid=" up to the next "&" or the end of the text. Fields after it
// stay readable, and text without the key comes back unchanged.
TEST(HttpPlayerLog, SessionIdsAreMasked)
{
    EXPECT_EQ("play/c1?sessionid=***", MaskSessionId("play/c1?sessionid=S-123"));
    EXPECT_EQ("send/c1?sessionid=***&data=%3Cx%3E", MaskSessionId("send/c1?sessionid=abc&data=%3Cx%3E"));
    EXPECT_EQ("no session here", MaskSessionId("no session here"));
}

}  // namespace
