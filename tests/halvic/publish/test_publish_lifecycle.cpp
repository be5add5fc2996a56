// The publisher's life cycle with scripted sessions and a scripted load
// balancer on the manual clock: refusals of Start, the server look-up, the
// connect, publish and play sequence, time-outs, stops and reconnects.
#include <gtest/gtest.h>

#include "publish_test_support.h"
#include "scripted_peer.h"
#include "timesource.h"

using namespace hvtest;

namespace {

// The length is computed from the XML, so the client can tell where the body ends even before the
// connection closes.
std::string PingAnswer(const std::string& inXml)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(inXml.size()) +
           "\r\nConnection: close\r\n\r\n" + inXml;
}

// Each row breaks one condition of Start and expects its code, its log line, an idle publisher and
// no session made.
TEST(PublishStartTest, RefusalsLeaveThePublisherIdle)
{
    CScopedManualTime clock;
    struct Row {
        const char* what;
        bool aac;
        bool nullSink;
        uint32_t type;
        bool noAddress;
        int expected;
        const char* log;
    };
    const Row rows[] = {
        {"null sink", false, true, 3, false, 10001, "CRtmpPublish::Start error parament IHvRtmpPublishSink* pSink is null"},
        {"type 0", false, false, 0, false, 10001, "CRtmpPublish::Start error parament [1,2,3] dwAVType=0"},
        {"type 4", false, false, 4, false, 10001, "CRtmpPublish::Start error parament [1,2,3] dwAVType=4"},
        {"aac class", true, false, 1, false, 10001, "CRtmpPublish::Start CreateAudioEncode error "},
        {"no address", false, false, 1, true, 10008, "CRtmpPublish::Start m_strServerAddr and  m_strAlbAddr are all null "},
    };
    for (const Row& row : rows) {
        // A fresh log for each row, so a line written by an earlier row cannot satisfy this one.
        LogLines log;
        PublishParams params;
        params.aac = row.aac;
        // The balancer address is empty by default, so clearing the server as well leaves Start
        // with nowhere to connect.
        if (row.noAddress)
            params.server.clear();
        PublishRig rig(params);
        // Calls the publisher directly, because rig.Start always passes the rig's sink and could
        // not give a null one.
        int rv = rig.Run([&](CRtmpPublish& p) { return p.Start(row.nullSink ? nullptr : &rig.m_sink, row.type); });
        EXPECT_EQ(row.expected, rv) << row.what;
        EXPECT_TRUE(log.Contains(row.log)) << row.what;
        EXPECT_EQ(PUBLISH_STATUS_NONE, rig.Status()) << row.what;
        EXPECT_EQ(0, rig.m_calls->sessions.load()) << row.what;
    }
}

// The second Start must fail on the status check before it touches anything: still one session,
// still connecting. The 3 in the log line is the status left by the first Start.
TEST(PublishStartTest, StartOnAStartedPublisherIsRefusedAndChangesNothing)
{
    CScopedManualTime clock;
    LogLines log;
    PublishRig rig(PublishParams{});
    ASSERT_EQ(0, rig.Start());
    EXPECT_EQ(PUBLISH_STATUS_CONNECTING, rig.Status());
    EXPECT_EQ(10001, rig.Start());
    EXPECT_TRUE(log.Contains("CRtmpPublish::Start Status is error :not PUBLISH_STATUS_NONE,m_publishstatus=3"));
    EXPECT_EQ(1, rig.m_calls->sessions.load());
    EXPECT_EQ(PUBLISH_STATUS_CONNECTING, rig.Status());
}

TEST(PublishConnectTest, ServerAddressBecomesTheHostAndTheUrlCarriesTheUser)
{
    CScopedManualTime clock;
    struct Row {
        const char* server;
        const char* host;
    };
    const Row rows[] = {
        {"rtmp://127.0.0.2:1936", "127.0.0.2"},
        {"127.0.0.3", "127.0.0.3"},
        {"127.0.0.4:80/edge", "127.0.0.4"},
        {"http://127.0.0.5/x", "127.0.0.5/x"},
    };
    for (const Row& row : rows) {
        LogLines log;
        PublishParams params;
        params.server = row.server;
        params.appData = "token=s3cret&x";
        PublishRig rig(params);
        ASSERT_EQ(0, rig.Start(1));
        // The user id appears with all its bits, 4294967296 + 4242 = 4294971538, unlike the audio
        // header, which carries only the low word. In the application data = and & become %3D and
        // %26, so it stays a single parameter.
        EXPECT_EQ(std::string("rtmp://") + row.host +
                      "/12345_webvoice?fakeclient=true&servicetype=3&siteid=7&userid=4294971538&username=Ann+Lee"
                      "&userappdata=token%3Ds3cret%26x&failover=false",
                  rig.m_calls->LastUrl())
            << row.server;
        // The application data may hold a token: never logged.
        EXPECT_FALSE(log.Contains("s3cret")) << row.server;
        // The masked forms are checked too, so the test would notice if the log lines vanished
        // altogether and the check above passed for that reason.
        EXPECT_TRUE(log.Contains("strUserAppData=***"));
        EXPECT_TRUE(log.Contains("userappdata=***"));
    }
}

TEST(PublishConnectTest, ClassIdStaysOnePathSegment)
{
    CScopedManualTime clock;
    PublishParams params;
    params.confId = "a/b c";
    PublishRig rig(params);
    ASSERT_EQ(0, rig.Start());
    // A find result of 0 means that the URL starts with this text. A raw slash in the id would
    // split the path in two, so it has to arrive as %2F.
    EXPECT_EQ(0u, rig.m_calls->LastUrl().find("rtmp://127.0.0.1/a%2Fb+c_webvoice?"));
}

TEST(PublishSequenceTest, ConnectPublishPlayReportsSixAndTakesTheStreamNameAsTimeBase)
{
    CScopedManualTime clock;
    struct Row {
        uint32_t type;
        const char* stream;
    };
    for (const Row& row : {Row{1, "audio"}, Row{2, "video"}, Row{3, "av"}}) {
        PublishRig rig(PublishParams{});
        ASSERT_EQ(0, rig.Start(row.type));
        // Each callback runs in a task of its own here, so that the status can be read between the
        // steps.
        rig.Run([](CRtmpPublish& p) {
            p.OnConnect(0);
            return 0;
        });
        EXPECT_EQ(PUBLISH_STATUS_CONNECTED, rig.Status());
        rig.Run([](CRtmpPublish& p) {
            p.OnPublish(0, "12345");
            return 0;
        });
        EXPECT_EQ(PUBLISH_STATUS_PUBLISHED, rig.Status());
        // The stream name given to OnPublish is read as a number and becomes the time base. Run
        // can only carry an int, hence the cast.
        EXPECT_EQ(12345u, rig.Run([](CRtmpPublish& p) { return static_cast<int>(p.GetTimestampBase()); }));
        rig.Run([](CRtmpPublish& p) {
            p.OnPlay(0);
            return 0;
        });
        EXPECT_EQ(PUBLISH_STATUS_PLAY, rig.Status());
        // The type given to Start picks the published name: 1 audio, 2 video, 3 av. The played
        // stream is webvoice for all three.
        EXPECT_EQ((std::vector<std::string>{"Connect", std::string("Publish(") + row.stream + ")", "Play(webvoice)"}),
                  rig.m_calls->Calls());
        // One report for the whole sequence: the connect and publish steps send none of their own
        // on success.
        EXPECT_EQ(std::vector<int>{6}, rig.m_sink.Inits());
    }
}

// A refused connect reports 8, a refused publish or play 10. The refusal itself only moves the
// status to CLOSE; the session is disconnected and the status reset by the next timer run.
TEST(PublishSequenceTest, RefusalsReportTheirCodeAndTheNextTickStops)
{
    CScopedManualTime clock;
    struct Row {
        const char* what;
        std::function<void(CRtmpPublish&)> step;
        int code;
    };
    const Row rows[] = {
        {"connect", [](CRtmpPublish& p) { p.OnConnect(20001); }, 8},
        {"publish", [](CRtmpPublish& p) { p.OnConnect(0); p.OnPublish(10001, ""); }, 10},
        {"play", [](CRtmpPublish& p) { p.OnConnect(0); p.OnPublish(0, "1"); p.OnPlay(10001); }, 10},
    };
    for (const Row& row : rows) {
        PublishRig rig(PublishParams{});
        ASSERT_EQ(0, rig.Start());
        rig.Run([&](CRtmpPublish& p) {
            row.step(p);
            return 0;
        });
        EXPECT_EQ(PUBLISH_STATUS_CLOSE, rig.Status()) << row.what;
        EXPECT_EQ(std::vector<int>{row.code}, rig.m_sink.Inits()) << row.what;
        rig.Tick();
        EXPECT_EQ(PUBLISH_STATUS_NONE, rig.Status()) << row.what;
        EXPECT_EQ("Disconnect", rig.m_calls->Calls().back()) << row.what;
    }
}

TEST(PublishSequenceTest, EachSetUpStateTimesOutWithNineAtTheTenSecondTick)
{
    struct Row {
        // How many set-up answers arrive before silence: 0 none, 1 the connect, 2 the connect and
        // the publish.
        int steps;
        const char* log;
    };
    const Row rows[] = {
        {0, "CRtmpPublish::Connecting , But OnConnect Rtmp Server timeout..."},
        {1, "CRtmpPublish::Connected , But OnPublish Rtmp Server timeout..."},
        {2, "CRtmpPublish::Published , But OnPlay Rtmp Server timeout..."},
    };
    for (const Row& row : rows) {
        // The clock is made anew for each row, so every publisher starts its ten seconds from an
        // unmoved clock.
        CScopedManualTime clock;
        LogLines log;
        PublishRig rig(PublishParams{});
        ASSERT_EQ(0, rig.Start());
        rig.Run([&](CRtmpPublish& p) {
            if (row.steps >= 1)
                p.OnConnect(0);
            if (row.steps >= 2)
                p.OnPublish(0, "5");
            return 0;
        });
        // One millisecond short of the limit, so nothing may be reported yet; the single
        // millisecond added below completes the ten seconds.
        clock.AdvanceMs(9999);
        rig.Kick();
        EXPECT_TRUE(rig.m_sink.Inits().empty());
        clock.AdvanceMs(1);
        rig.Kick();
        // Kick does not hand back a result, so the test waits for the report, which arrives on the
        // owner thread.
        ASSERT_TRUE(WaitUntil([&] { return !rig.m_sink.Inits().empty(); }, 10000));
        EXPECT_EQ(std::vector<int>{9}, rig.m_sink.Inits());
        EXPECT_TRUE(log.Contains(row.log));
        // A time-out ends in NONE without another tick, whereas a refusal stays in CLOSE until the
        // next one. Status runs on the owner thread and so cannot see the timer's work half done.
        EXPECT_EQ(PUBLISH_STATUS_NONE, rig.Status());
    }
}

// Follows the flag through three connects: false at first, true for a Start after a successful
// publish, and false again when the publisher reconnects on its own.
TEST(PublishSequenceTest, FailoverIsSetByAPublishAndClearedByTheOwnReconnect)
{
    CScopedManualTime clock;
    PublishRig rig(PublishParams{});
    rig.ReachPlay();
    EXPECT_NE(std::string::npos, rig.m_calls->LastUrl().find("&failover=false"));
    EXPECT_EQ(1, rig.Run([](CRtmpPublish& p) { return p.GetFailover() ? 1 : 0; }));
    // Stop must leave the flag set, since the following Start is expected to send failover=true.
    rig.Run([](CRtmpPublish& p) { return p.Stop(); });
    ASSERT_EQ(0, rig.Start());
    EXPECT_NE(std::string::npos, rig.m_calls->LastUrl().find("&failover=true"));
    rig.Run([](CRtmpPublish& p) {
        p.OnConnect(0);
        p.OnPublish(0, "1");
        p.OnPlay(0);
        // A non-zero reason after play counts as a lost connection: the status becomes DISCONNECT
        // rather than CLOSE, and the next tick opens a new session.
        p.OnStop(20001);
        return 0;
    });
    EXPECT_EQ(PUBLISH_STATUS_DISCONNECT, rig.Status());
    // Read before the tick, so that the comparison shows exactly one new session.
    const int sessions = rig.m_calls->sessions.load();
    rig.Tick();
    EXPECT_EQ(sessions + 1, rig.m_calls->sessions.load());
    EXPECT_EQ(PUBLISH_STATUS_CONNECTING, rig.Status());
    EXPECT_NE(std::string::npos, rig.m_calls->LastUrl().find("&failover=false"));
}

TEST(PublishSequenceTest, StopByTheServiceReportsLeaveFourAndAnOwnerHearsInsteadOfTheSink)
{
    CScopedManualTime clock;
    {
        PublishRig rig(PublishParams{});
        rig.ReachPlay();
        rig.Run([](CRtmpPublish& p) {
            // Reason 0 is a stop by the service: it is reported as leave code 4 and leads to a
            // close, not to a reconnect.
            p.OnStop(0);
            return 0;
        });
        EXPECT_EQ(std::vector<int>{4}, rig.m_sink.Leaves());
        EXPECT_EQ(PUBLISH_STATUS_CLOSE, rig.Status());
        rig.Tick();
        EXPECT_EQ(PUBLISH_STATUS_NONE, rig.Status());
    }
    {
        // Declared before the rig so that it outlives the publisher, which keeps a pointer to it.
        RecordingOwner owner;
        PublishRig rig(PublishParams{});
        rig.Run([&](CRtmpPublish& p) {
            p.SetOwner(&owner, "127.0.0.9");
            return 0;
        });
        rig.ReachPlay();
        EXPECT_EQ(0u, rig.m_calls->LastUrl().find("rtmp://127.0.0.9/"));
        const int sessions = rig.m_calls->sessions.load();
        rig.Run([](CRtmpPublish& p) {
            // The same reason makes a publisher without an owner reconnect at the next tick. Here
            // it yields only the Reconnecting call, and the session count stays as it was.
            p.OnStop(20001);
            return 0;
        });
        rig.Tick();
        // The owner decides; the publisher does not reconnect by itself.
        EXPECT_EQ((std::vector<std::string>{"Init(6)", "Reconnecting"}), owner.Calls());
        EXPECT_EQ(sessions, rig.m_calls->sessions.load());
        EXPECT_TRUE(rig.m_sink.Inits().empty());
        rig.Run([](CRtmpPublish& p) {
            p.OnStop(0);
            return 0;
        });
        EXPECT_EQ("Leave(4)", owner.Calls().back());
        EXPECT_TRUE(rig.m_sink.Leaves().empty());
        rig.Delete();
    }
}

// Start is never called, so there is no sink to ask for its queue length; the line then shows
// 4294967295, which is -1 as an unsigned 32-bit number.
TEST(PublishSequenceTest, StatusLineShowsNoSinkAsAllBits)
{
    CScopedManualTime clock;
    LogLines log;
    PublishRig rig(PublishParams{});
    clock.AdvanceMs(3000);
    rig.Tick();
    EXPECT_TRUE(log.Contains("app_audio_len=4294967295"));
    EXPECT_TRUE(log.Contains("CRtmpPublish::OnTimer, Print Status:audio_channel_list_length=0 RecvAudioNum=0"));
}

// With no server set, Start asks the balancer first. A succeeded answer leads to a connect to the
// server it names; a failed one is turned into a report code and no session is checked for.
TEST(PublishBalancerTest, AnswersDecideTheServerOrTheCode)
{
    CScopedManualTime clock;
    struct Row {
        const char* what;
        std::string xml;
        int code;  // 0: connects
        const char* url;
    };
    const Row rows[] = {
        {"succeeded", "<PingResult result=\"succeeded\" connectsvr=\"127.0.0.7\"/>", 0, "rtmp://127.0.0.7/12345_webvoice?"},
        {"reason 3", "<PingResult result=\"failed\" reason=\"3\"/>", 11, nullptr},
        {"reason 5", "<PingResult result=\"failed\" reason=\"5\"/>", 12, nullptr},
        {"reason 6", "<PingResult result=\"failed\" reason=\"6\"/>", 11, nullptr},
        {"reason 4", "<PingResult result=\"failed\" reason=\"4\"/>", 8, nullptr},
    };
    for (const Row& row : rows) {
        ScriptedHttpPeer balancer;
        balancer.AddScript(HttpScript().ReadRequest().Send(PingAnswer(row.xml)).Close());
        PublishParams params;
        params.server.clear();
        params.alb = balancer.Url("/lb");
        params.confName = "Maths & more";
        PublishRig rig(params);
        ASSERT_EQ(0, rig.Start());
        // The request travels over a real socket, so it is waited for in real time although the
        // publisher's clock stands still.
        ASSERT_TRUE(balancer.WaitRequests(1));
        EXPECT_EQ(0u, balancer.Requests()[0].find("GET /lb/albcmd/ping?siteid=7&confid=12345&servicetype=3"
                                                  "&userid=4294971538&confname=Maths+%26+more&failover=false"
                                                  "&public=true HTTP/1.1\r\n"))
            << balancer.Requests()[0];
        if (row.code == 0) {
            // A URL appears only when Connect is called, so a non-empty one shows that the answer
            // has been used.
            ASSERT_TRUE(WaitUntil([&] { return !rig.m_calls->LastUrl().empty(); }, 10000)) << row.what;
            EXPECT_EQ(1, rig.m_calls->sessions.load());
            EXPECT_EQ(0u, rig.m_calls->LastUrl().find(row.url)) << row.what;
            EXPECT_EQ(PUBLISH_STATUS_CONNECTING, rig.Status());
        } else {
            ASSERT_TRUE(WaitUntil([&] { return !rig.m_sink.Inits().empty(); }, 10000)) << row.what;
            EXPECT_EQ(std::vector<int>{row.code}, rig.m_sink.Inits()) << row.what;
            // As with a refused connect, the publisher stays in CLOSE after the report and becomes
            // idle at the next tick.
            EXPECT_EQ(PUBLISH_STATUS_CLOSE, rig.Status());
            rig.Tick();
            EXPECT_EQ(PUBLISH_STATUS_NONE, rig.Status());
        }
    }
}

// The id and the name both contain text that looks like another parameter. Left unencoded, they
// would add a second servicetype and failover to the query.
TEST(PublishBalancerTest, QueryEncodesTheClassIdAndNameAndTheConnectKeepsTheIdOneSegment)
{
    CScopedManualTime clock;
    ScriptedHttpPeer balancer;
    balancer.AddScript(HttpScript().ReadRequest().Send(
        PingAnswer("<PingResult result=\"succeeded\" connectsvr=\"127.0.0.7\"/>")).Close());
    PublishParams params;
    params.server.clear();
    // A base path ending in a slash must not give a double one: the request is /albcmd/ping, while
    // /lb in the test above gives /lb/albcmd/ping.
    params.alb = balancer.Url("/");
    params.confId = "a/b c&servicetype=9";
    params.confName = "x&failover=true";
    PublishRig rig(params);
    ASSERT_EQ(0, rig.Start());
    ASSERT_TRUE(balancer.WaitRequests(1));
    EXPECT_EQ(0u, balancer.Requests()[0].find("GET /albcmd/ping?siteid=7&confid=a%2Fb+c%26servicetype%3D9"
                                              "&servicetype=3&userid=4294971538&confname=x%26failover%3Dtrue"
                                              "&failover=false&public=true HTTP/1.1\r\n"))
        << balancer.Requests()[0];
    ASSERT_TRUE(WaitUntil([&] { return !rig.m_calls->LastUrl().empty(); }, 10000));
    // The same encoded id is used again as the path of the connect, so its & and = cannot be taken
    // for part of the query there either.
    EXPECT_EQ(0u, rig.m_calls->LastUrl().find("rtmp://127.0.0.7/a%2Fb+c%26servicetype%3D9_webvoice?fakeclient=true"
                                              "&servicetype=3&"))
        << rig.m_calls->LastUrl();
}

// An answer the publisher cannot use is treated like no answer: it is logged, the status stays at
// GET_ADDRESS, and only the ten-second limit ends the look-up, with code 9.
TEST(PublishBalancerTest, MalformedOrMissingAnswerTimesOutWithNine)
{
    struct Row {
        const char* what;
        bool answer;
        std::string xml;
    };
    const Row rows[] = {
        {"malformed", true, "<Ping result=\"succeeded\"/>"},
        {"empty element", true, "<PingResult></PingResult>"},
        {"silence", false, ""},
    };
    for (const Row& row : rows) {
        CScopedManualTime clock;
        LogLines log;
        ScriptedHttpPeer balancer;
        if (row.answer)
            balancer.AddScript(HttpScript().ReadRequest().Send(PingAnswer(row.xml)).Close());
        else
            balancer.AddScript(HttpScript().ReadRequest().HoldOpen());
        PublishParams params;
        params.server.clear();
        params.alb = balancer.Url("/");
        PublishRig rig(params);
        ASSERT_EQ(0, rig.Start());
        ASSERT_TRUE(balancer.WaitRequests(1));
        EXPECT_EQ(0u, balancer.Requests()[0].find("GET /albcmd/ping?")) << row.what;
        if (row.answer) {
            // Waiting for this line makes sure the bad answer was handled before the clock moves.
            // Otherwise the time-out could come first and the row would test only silence.
            ASSERT_TRUE(log.WaitFor("CRtmpPublish::OnRequestEnd,wrong response,strXML=")) << row.what;
        }
        EXPECT_EQ(PUBLISH_STATUS_GET_ADDRESS, rig.Status());
        clock.AdvanceMs(10000);
        rig.Kick();
        ASSERT_TRUE(WaitUntil([&] { return !rig.m_sink.Inits().empty(); }, 10000)) << row.what;
        EXPECT_EQ(std::vector<int>{9}, rig.m_sink.Inits());
        EXPECT_TRUE(log.Contains("CRtmpPublish::Get Server address timeout..."));
        EXPECT_EQ(0, rig.m_calls->sessions.load());
    }
}

}  // namespace
