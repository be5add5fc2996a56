// The live player facade against a scripted load balancer, with scripted
// inner players from its factory, on a core thread with a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "emojistrip.h"
#include "facade_test_support.h"
#include "liveplayerwrapper.h"
#include "logcapture.h"
#include "scripted_peer.h"
#include "tls_test_ca_support.h"
#include "vod_test_support.h"

namespace {

using hvtest::HttpScript;
using hvtest::PingResultXml;
using hvtest::PingSucceeded;

constexpr uint64_t kSite = 7;
constexpr uint64_t kUser = 0x100000000ULL + 4242;

class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLiveInnerPlayerFactory([this](int inType, const LivePlayerSettings& inSettings, int inRate) {
            return m_players.Make(inType, inSettings, inRate);
        });
    }
    void TearDown() override
    {
        Destroy();
        m_thread.Finish();
        SetLiveInnerPlayerFactory({});
    }

    int Run(std::function<int()> inFn) { return m_thread.Run(std::move(inFn)); }
    void Create(const std::string& inUserName = "Ann Lee", const std::string& inAlb = std::string())
    {
        const std::string alb = inAlb.empty() ? m_alb.Url("/lb") : inAlb;
        Run([&] {
            m_facade = new CLivePlayerWrapper(kSite, kUser, inUserName, alb, 0, 2, 1, "/tmp/hv-cache", 1, 0);
            return 0;
        });
    }
    void Destroy()
    {
        Run([&] {
            delete m_facade;
            m_facade = nullptr;
            return 0;
        });
    }
    int Join(uint8_t inUseHttp = 0, int inRate = 0, IRtmpPlayerSink* inSink = nullptr,
             const std::string& inConfId = "12345")
    {
        IRtmpPlayerSink* sink = inSink ? inSink : &m_sink;
        return Run([&] { return m_facade->Join(sink, 3, inConfId, "Maths & more", "", inUseHttp, inRate); });
    }
    // The next connection answers with the body.
    void Answer(const std::string& inBody)
    {
        m_alb.AddScript(HttpScript().ReadRequest().Send(hvtest::HttpAnswer(inBody)).Close());
    }
    // The facade's pings so far (the publisher's carry no "&idc="): their query.
    std::vector<std::string> Pings() const
    {
        std::vector<std::string> pings;
        for (const std::string& request : m_alb.Requests()) {
            const std::string line = request.substr(0, request.find("\r\n"));
            if (line.find("albcmd/ping?") != std::string::npos && line.find("&idc=") != std::string::npos)
                pings.push_back(line.substr(line.find('?') + 1, line.rfind(" HTTP/") - line.find('?') - 1));
        }
        return pings;
    }
    std::string Ping(const std::string& inFailover, const std::string& inIdc) const
    {
        return "siteid=7&confid=12345&servicetype=3&userid=" + std::to_string(kUser) +
               "&confname=Maths+%26+more&failover=" + inFailover + "&public=true&idc=" + inIdc;
    }
    // Joins with an answer that makes a player; waits until it is there.
    void JoinAndAnswer(const std::string& inBody = PingSucceeded(), uint8_t inUseHttp = 0, int inRate = 0)
    {
        const size_t before = m_players.Count();
        Answer(inBody);
        ASSERT_EQ(Join(inUseHttp, inRate), 0);
        ASSERT_TRUE(WaitJoined(before));
    }
    // The player was made, attached and joined.
    bool WaitJoined(size_t inPlayer) const
    {
        return hvtest::WaitUntil([&] {
            if (m_players.Count() <= inPlayer)
                return false;
            for (const std::string& call : Calls(inPlayer))
                if (call.rfind("Join(", 0) == 0)
                    return true;
            return false;
        }, 10000);
    }
    // The scripted player reports to the facade from its own callback.
    void Report(size_t inPlayer, int inResult)
    {
        Run([&] {
            m_players.Player(inPlayer)->Report(inResult);
            return 0;
        });
    }
    std::vector<std::string> Calls(size_t inPlayer) const { return m_players.Calls(inPlayer); }
    static bool Has(const std::vector<std::string>& inCalls, const std::string& inCall)
    {
        for (const std::string& call : inCalls)
            if (call == inCall)
                return true;
        return false;
    }

    hvtest::VodThread m_thread;
    hvtest::ScriptedHttpPeer m_alb;
    hvtest::ScriptedPlayers m_players;
    hvtest::FacadeSink m_sink;
    CLivePlayerWrapper* m_facade = nullptr;
};

TEST_F(FacadeTest, JoinPingsTheLoadBalancerWithTheClassAndTheUser)
{
    Create();
    EXPECT_EQ(Run([&] { return m_facade->Join(nullptr, 3, "12345", "Maths", "", 0, 0); }), RV_ERROR_FAILURE);
    EXPECT_EQ(Join(0, 0, nullptr, ""), RV_ERROR_FAILURE);
    JoinAndAnswer();
    ASSERT_EQ(Pings().size(), 1u);
    EXPECT_EQ(Pings()[0], Ping("false", ""));
    EXPECT_EQ(m_alb.Requests()[0].rfind("GET /lb/albcmd/ping?", 0), 0u) << m_alb.Requests()[0];

    // The player gets the constructor's values, the answer's servers and the join.
    const hvtest::ScriptedPlayerRecord player = m_players.Record(0);
    EXPECT_EQ(player.playType, LIVE_PLAY_RTMP);
    EXPECT_EQ(player.settings.llSiteID, kSite);
    EXPECT_EQ(player.settings.llUserID, kUser);
    EXPECT_EQ(player.settings.strUserName, "Ann Lee");
    EXPECT_EQ(player.settings.nAudioType, 2);
    EXPECT_EQ(player.settings.bIsMobile, 1);
    EXPECT_EQ(player.settings.strCacheDir, "/tmp/hv-cache");
    EXPECT_EQ(player.settings.bDocBySWF, 1);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"SetOwner(127.0.0.1,top.example,0,hand 0)",
                                                      "Join(sink,3,12345,Maths+%26+more,,0,0)"}));
}

TEST_F(FacadeTest, PingResultDecidesThePlayerOrTheJoinFailure)
{
    struct Row {
        std::string body;
        int playType;     // -1: no player
        std::string sdk;  // what the SDK hears at once
    };
    const std::vector<Row> rows = {
        {PingSucceeded(), LIVE_PLAY_RTMP, ""},
        {PingSucceeded("forcehttp=\"true\""), LIVE_PLAY_HTTP, ""},
        {PingSucceeded("forcehttp=\"TRUE\""), LIVE_PLAY_RTMP, ""},
        {PingResultXml("result=\"failed\" reason=\"3\""), -1, "OnJoin(11,)"},
        {PingResultXml("result=\"failed\" reason=\"6\""), -1, "OnJoin(11,)"},
        {PingResultXml("result=\"failed\" reason=\"5\""), -1, "OnJoin(12,)"},
        {PingResultXml("result=\"failed\" reason=\"4\""), -1, "OnJoin(8,)"},
        {PingResultXml("result=\"failed\""), -1, "OnJoin(8,)"},
        {"<Other result=\"succeeded\"/>", -1, "OnJoin(8,)"},
        {"not xml at all", -1, "OnJoin(8,)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        hvtest::FacadeSink sink;
        LogCapture log;
        const size_t players = m_players.Count();
        Create();
        Answer(row.body);
        ASSERT_EQ(Join(0, 0, &sink), 0);
        if (row.playType >= 0) {
            ASSERT_TRUE(WaitJoined(players));
            EXPECT_EQ(m_players.Record(players).playType, row.playType);
            EXPECT_TRUE(sink.Events().empty());
        } else {
            ASSERT_TRUE(sink.WaitEvents(1));
            EXPECT_EQ(sink.Events(), std::vector<std::string>{row.sdk});
            EXPECT_EQ(m_players.Count(), players);
            // Left: the SDK hears nothing more, commands find no player.
            EXPECT_EQ(Run([&] { return m_facade->HandUp(1); }), RV_ERROR_FAILURE);
        }
        if (row.body.find("PingResult") == std::string::npos) {
            EXPECT_TRUE(log.Contains("CLivePlayerWrapper::OnRequestEnd,wrong response not PingResult,strXML="));
        }
        Destroy();
    }
}

TEST_F(FacadeTest, AnRtmpPlayerThatCannotConnectIsReplacedByAnHttpPlayer)
{
    Create();
    JoinAndAnswer();
    // The RTMP player gave up after its connection attempts.
    Answer(PingSucceeded("idcid=\"bj\""));
    Report(0, 8);
    ASSERT_TRUE(WaitJoined(1));
    EXPECT_EQ(Pings(), (std::vector<std::string>{Ping("false", ""), Ping("false", "")}));
    EXPECT_EQ(m_players.Record(1).playType, LIVE_PLAY_HTTP);
    EXPECT_TRUE(Has(Calls(0), "Leave(0)"));
    EXPECT_TRUE(Has(Calls(1), "Join(sink,3,12345,Maths+%26+more,,1,0)"));
    // The SDK hears only the HTTP player's join, with the answer's IDC.
    Report(1, 6);
    EXPECT_EQ(m_sink.Events(), std::vector<std::string>{"OnJoin(6,bj)"});
    EXPECT_EQ(Run([&] { return m_facade->GetPlayType(); }), LIVE_PLAY_HTTP);
}

TEST_F(FacadeTest, APlayerReplacedInItsOwnCallbackLivesUntilItsCallReturns)
{
    Create();
    JoinAndAnswer();
    Report(0, 6);
    // The connection broke: the player hands its status back and asks for a rebuild.
    Answer(PingSucceeded());
    Report(0, -1);
    hvtest::ScriptedPlayerRecord first = m_players.Record(0);
    EXPECT_TRUE(first.aliveAfterReport);
    EXPECT_EQ(first.calls.back(), "after report");
    // It goes on the next turn of the thread.
    m_thread.Advance(0);
    EXPECT_TRUE(m_players.Record(0).deleted);
    ASSERT_TRUE(WaitJoined(1));
    EXPECT_EQ(Pings().at(1), Ping("true", ""));
    // The new player gets the status the old one kept, and the failover.
    EXPECT_EQ(Calls(1).at(0), "SetOwner(127.0.0.1,top.example,1,hand 1)");
    EXPECT_EQ(m_sink.Events(), (std::vector<std::string>{"OnJoin(6,)", "OnReconnecting"}));

    // The same for the RTMP player that fails to connect.
    Answer(PingSucceeded());
    Report(1, 8);
    EXPECT_TRUE(m_players.Record(1).aliveAfterReport);
    m_thread.Advance(0);
    EXPECT_TRUE(m_players.Record(1).deleted);
    ASSERT_TRUE(WaitJoined(2));
}

TEST_F(FacadeTest, IdcChoicesTravelInThePingAndReconnect)
{
    Create();
    // Before the first answer the value is only kept; the first ping carries it.
    EXPECT_EQ(Run([&] { return m_facade->SetIdcId("sh"); }), 0);
    JoinAndAnswer();
    EXPECT_EQ(Pings(), std::vector<std::string>{Ping("false", "sh")});
    // The same value again, or an empty one: nothing happens.
    EXPECT_EQ(Run([&] { return m_facade->SetIdcId("sh"); }), 0);
    EXPECT_EQ(Run([&] { return m_facade->SetIdcId(""); }), 0);
    EXPECT_EQ(m_players.Count(), 1u);
    EXPECT_TRUE(m_sink.Events().empty());
    // Another one rebuilds the connection through a failover ping naming it.
    Answer(PingSucceeded("idcid=\"gz\""));
    EXPECT_EQ(Run([&] { return m_facade->SetIdcId("bj"); }), 0);
    ASSERT_TRUE(WaitJoined(1));
    EXPECT_EQ(Pings().at(1), Ping("true", "bj"));
    EXPECT_EQ(Run([&] {
                  return m_facade->GetIdcId() == "gz";
              }),
              1);
    // A network change forgets the choice.
    Answer(PingSucceeded());
    Run([&] {
        m_facade->ClearIdcId();
        return 0;
    });
    ASSERT_TRUE(WaitJoined(2));
    EXPECT_EQ(Pings().at(2), Ping("true", ""));
    EXPECT_EQ(m_sink.Events(), (std::vector<std::string>{"OnReconnecting", "OnReconnecting"}));
}

TEST_F(FacadeTest, SwitchRateMovesTheClassToHlsAndSilencesLaterJoins)
{
    Create();
    Run([&] {
        m_facade->Join(&m_sink, 3, "12345", "Maths & more", "", 0, 0);
        return 0;
    });
    // Without a player yet: nothing to switch.
    EXPECT_EQ(Run([&] { return m_facade->SwitchRate(1); }), RV_ERROR_FAILURE);
    ASSERT_TRUE(m_alb.WaitAccepted(1));
    Destroy();
    Create();
    JoinAndAnswer();
    Report(0, 6);
    Answer(PingSucceeded());
    EXPECT_EQ(Run([&] { return m_facade->SwitchRate(1); }), 0);
    ASSERT_TRUE(WaitJoined(1));
    EXPECT_TRUE(Has(Calls(0), "Leave(0)"));
    EXPECT_EQ(m_players.Record(1).playType, LIVE_PLAY_HLS);
    EXPECT_EQ(m_players.Record(1).rate, 1);
    // The HLS player switches itself from now on.
    EXPECT_EQ(Run([&] { return m_facade->SwitchRate(0); }), 0);
    EXPECT_TRUE(Has(Calls(1), "SwitchRate(0)"));
    // Its joins, also after a reconnect, do not reach the SDK.
    Report(1, 6);
    Answer(PingSucceeded());
    Report(1, -1);
    ASSERT_TRUE(WaitJoined(2));
    EXPECT_EQ(m_players.Record(2).playType, LIVE_PLAY_HLS);
    Report(2, 6);
    EXPECT_EQ(m_sink.Events(), (std::vector<std::string>{"OnJoin(6,)", "OnReconnecting"}));
}

TEST_F(FacadeTest, JoinWithRateOneMakesAnHlsPlayerAtOnce)
{
    Create();
    JoinAndAnswer(PingSucceeded(), 0, 1);
    EXPECT_EQ(m_players.Record(0).playType, LIVE_PLAY_HLS);
    EXPECT_EQ(m_players.Record(0).rate, 1);
}

TEST_F(FacadeTest, CloseAudioBeforeTheJoinIsAppliedOnceThePlayerJoined)
{
    Create();
    EXPECT_EQ(Run([&] { return m_facade->CloseAudio(1); }), RV_ERROR_FAILURE);
    JoinAndAnswer();
    EXPECT_FALSE(Has(Calls(0), "CloseAudio(1)"));
    Report(0, 6);
    const std::vector<std::string> calls = Calls(0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CloseAudio(1)"), 1);
    EXPECT_FALSE(Has(calls, "CloseVideo(1)"));
    // Commands pass through once a player exists.
    EXPECT_EQ(Run([&] { return m_facade->CloseVideo(1); }), 0);
    EXPECT_EQ(Run([&] { return m_facade->HandleInvite(1, 1); }), 0);
    EXPECT_EQ(Run([&] { return m_facade->DownloadShareFile("http://f/x", "/tmp/x"); }), 0);
    EXPECT_TRUE(Has(Calls(0), "CloseVideo(1)"));
    EXPECT_TRUE(Has(Calls(0), "HandleInvite(1,1)"));
    EXPECT_TRUE(Has(Calls(0), "DownloadShareFile(http://f/x,/tmp/x)"));
}

TEST_F(FacadeTest, ShareFileWithoutAPlayerIsReportedAsFailed)
{
    Create();
    // The load balancer has not answered: no inner player yet.
    ASSERT_EQ(Join(), 0);
    EXPECT_EQ(Run([&] { return m_facade->DownloadShareFile("http://f/x", "/tmp/x"); }), RV_ERROR_FAILURE);
    EXPECT_TRUE(Has(m_sink.Events(), "OnFileDownloaded(0,http://f/x,/tmp/x)"));
    EXPECT_EQ(m_players.Count(), 0u);
}

TEST_F(FacadeTest, TextsLoseOnlyCharactersOutsideThePlane)
{
    const std::string pair = "\xED\xA0\xBD\xED\xB8\x80";  // U+1F600 as two surrogates
    const std::string hangul = "\xED\x95\x9C";             // U+D55C
    struct Row {
        std::string in;
        std::string out;
    };
    const std::vector<Row> rows = {
        {"ab" + pair, "ab[Emoji]"},
        {pair + pair + "c", "[Emoji][Emoji]c"},
        {"\xF0\x9F\x98\x80!", "[Emoji]!"},
        {hangul + "\xEA\xB5\xAD", hangul + "\xEA\xB5\xAD"},
        {"x" + hangul + "yz", "x" + hangul + "yz"},
        {"ab\xED\xA0\xBD", "ab\xED\xA0\xBD"},  // half a pair at the end
        {"\xED", "\xED"},
        {"\xF0\x9F\x98", "\xF0\x9F\x98"},
        {"plain", "plain"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(StripSpecialEmoji(row.in, "[Emoji]"), row.out) << row.in;

    LogCapture log;
    Create("ab" + pair);
    EXPECT_TRUE(log.Contains("CLivePlayerWrapper::CLivePlayerWrapper NameStripSpecialEmoji strUserName="));
    EXPECT_EQ(Run([&] { return m_facade->GetUserName() == "ab*"; }), 1);
    JoinAndAnswer();
    EXPECT_EQ(m_players.Record(0).settings.strUserName, "ab*");
    Run([&] {
        m_facade->ChatToAll("hi" + pair, hangul);
        m_facade->Chat(pair, "r", 42);
        m_facade->Question("q" + pair, "why" + pair);
        m_facade->VoteSubmit("<v>" + pair + "</v>");
        return 0;
    });
    const std::vector<std::string> calls = Calls(0);
    EXPECT_TRUE(Has(calls, "ChatToAll(hi[Emoji]," + hangul + ")"));
    EXPECT_TRUE(Has(calls, "Chat([Emoji],r,42)"));
    EXPECT_TRUE(Has(calls, "Question(q" + pair + ",why[Emoji])"));
    EXPECT_TRUE(Has(calls, "VoteSubmit(<v>[Emoji]</v>)"));
    EXPECT_TRUE(log.Contains("CLivePlayerWrapper::ChatToAll TextStripSpecialEmoji strContent="));
}

TEST_F(FacadeTest, FailedPingsBackOffAndGiveUpAfterThirtySeconds)
{
    hvtest::ScriptedHttpPeer closed;  // accepts and closes at once: every ping fails
    LogCapture log;
    Create("Ann", closed.Url("/"));
    ASSERT_EQ(Join(), 0);
    int failures = 0;
    const auto waitFailure = [&] {
        ++failures;
        return hvtest::WaitUntil([&] { return log.Count("http request failed") >= failures; }, 10000);
    };
    ASSERT_TRUE(waitFailure());
    // 0.2 s, doubling, at most 5 s: pings at 0.2, 0.6, 1.4, 3, 6.2, 11.2, ... s.
    const std::vector<int64_t> delays = {200, 400, 800, 1600, 3200, 5000, 5000, 5000, 5000, 5000};
    for (int64_t delay : delays) {
        SCOPED_TRACE(delay);
        const int pings = log.Count("CLivePlayerWrapper::Ping: ");
        m_thread.Advance(delay - 1);
        EXPECT_EQ(log.Count("CLivePlayerWrapper::Ping: "), pings);
        m_thread.Advance(1);
        EXPECT_EQ(log.Count("CLivePlayerWrapper::Ping: "), pings + 1);
        ASSERT_TRUE(waitFailure());
    }
    // The failure at 31.2 s without an answer ends the join.
    ASSERT_TRUE(m_sink.WaitEvents(1));
    EXPECT_EQ(m_sink.Events(), std::vector<std::string>{"OnJoin(8,)"});
    const int pings = log.Count("CLivePlayerWrapper::Ping: ");
    m_thread.Advance(10000);
    EXPECT_EQ(log.Count("CLivePlayerWrapper::Ping: "), pings);
}

TEST_F(FacadeTest, TheSpeakerRestartsOnEveryNewJoin)
{
    // The publisher connects to the ping answer's server on the configured
    // RTMP port; each start is one more connection there.
    hvtest::ScriptedHttpPeer rtmp;
    for (int i = 0; i < 4; ++i)
        rtmp.AddScript(HttpScript().HoldOpen());
    hvtest::ScopedCoreConfig config({"RtmpPort=" + std::to_string(rtmp.Port())});
    Create();
    JoinAndAnswer();
    Report(0, 6);
    hvtest::FacadePublishSink publishSink;
    IHvRtmpPublish* speaker = nullptr;
    Run([&] {
        EXPECT_EQ(m_facade->OpenSpeakerQuick(nullptr, 0, 1), nullptr);
        speaker = m_facade->OpenSpeakerQuick(&publishSink, 0, 1);
        return 0;
    });
    ASSERT_NE(speaker, nullptr);
    EXPECT_TRUE(Has(Calls(0), "GetSpeakerAudioType"));
    ASSERT_TRUE(rtmp.WaitAccepted(1));

    // Published: the room learns that this user speaks; the SDK hears it.
    Run([&] {
        m_facade->OnPublishInit(6, 0);
        return 0;
    });
    EXPECT_TRUE(Has(Calls(0), "StartSpeaker(1,1)"));
    EXPECT_EQ(publishSink.Events(), std::vector<std::string>{"OnPublishInit(6,0)"});
    // A failure while a player exists is retried after 3 s, silently.
    Run([&] {
        m_facade->OnPublishInit(9, 0);
        return 0;
    });
    m_thread.Advance(2999);
    EXPECT_EQ(rtmp.AcceptedCount(), 1);
    m_thread.Advance(1);
    ASSERT_TRUE(rtmp.WaitAccepted(2));
    EXPECT_EQ(publishSink.Events().size(), 1u);

    // A rebuilt player's join restarts the speaker at once.
    Answer(PingSucceeded());
    Report(0, -1);
    ASSERT_TRUE(WaitJoined(1));
    EXPECT_EQ(rtmp.AcceptedCount(), 2);
    Report(1, 6);
    m_thread.Advance(0);
    ASSERT_TRUE(rtmp.WaitAccepted(3));

    // The publisher ended: the player and the SDK hear it; closing tells the player once more.
    Run([&] {
        m_facade->OnPublishLeave(4);
        m_facade->CloseSpeakerQuick();
        return 0;
    });
    EXPECT_EQ(publishSink.Events(), (std::vector<std::string>{"OnPublishInit(6,0)", "OnPublishLeave(4)"}));
    EXPECT_TRUE(Has(Calls(1), "StartSpeaker(0,1)"));
    EXPECT_TRUE(Has(Calls(1), "StartSpeaker(0,0)"));
}

}  // namespace
