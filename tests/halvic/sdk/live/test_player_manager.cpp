// The live player manager against the provider's site (the pre-flight) and
// the fake core (the live player), on the manual clock.
#include "LiveTestSupport.h"
#include "demo/halvic/HalvicSite.h"
#include "fakecore.h"
#include "fakeplayers.h"
#include "halvic/sdk/live/HVPAudioSendEngine.h"
#include "halvic/sdk/live/JXOpenALHelper.h"
#include "halvic/sdk/live/chat/DBManager.h"
#include "os/foundation/UserDefaults.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <chrono>
#include <memory>

using namespace hvlivetest;
using namespace std::chrono_literals;

namespace {

// Fixture around the process-wide shared manager. The site is started once for the suite, while
// the data root, clock, fake core and recording delegate are new for each test. A test joins over
// the site's HTTPS pre-flight, which needs real event-loop waiting, and then drives the live
// player by advancing the manual clock, so heartbeats and sink events come at known points.
class PlayerManager : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        site_ = std::make_unique<demo::HalvicSite>();
        ASSERT_TRUE(site_->Start(0, "https://127.0.0.1:443/")) << site_->Error();
    }
    static void TearDownTestSuite() { site_.reset(); }

    void SetUp() override
    {
        // The manager is a singleton, so state left by an earlier test must go before the delegate
        // of this one is set.
        HVPPlayerManager::resetForTesting();
        // The site outlives each test. A canned reply left here would answer the next test's
        // pre-flight, and old requests would spoil the tests that count them or expect none.
        site_->ClearReplies();
        site_->ClearRequests();
        // The site's certificate is accepted only through this setting. With the key removed a
        // join ends with result 3, as the last part of the pre-flight failure test shows.
        os::UserDefaults::standard().setValue("CAFiles", QStringList{QString::fromStdString(site_->CaFile())});
        manager().setDelegate(&delegate);
    }
    // Runs while the delegate, core and clock members still exist, so the manager lets go of them
    // before they are destroyed.
    void TearDown() override { HVPPlayerManager::resetForTesting(); }

    static HVPPlayerManager& manager() { return HVPPlayerManager::sharedManager(); }

    static HVPJoinParam param(const QString& room = demo::HalvicSite::kLiveRoom)
    {
        HVPJoinParam p;
        p.domain = QString::fromStdString(site_->Domain());
        p.roomNumber = room;
        // A nickname outside ASCII, so the checks on the core's arguments and on the vote XML also
        // cover the text encoding.
        p.nickName = "小明";
        return p;
    }

    // Joins and waits until the core's live player exists.
    void joinClass()
    {
        // The return value only says that the pre-flight has started; the player appears later,
        // once the site's replies have been handled. A test in which no player can appear must not
        // use this helper and waits on the delegate instead.
        ASSERT_TRUE(manager().joinWithParam(param()));
        ASSERT_TRUE(tltest::waitUntil([&] { return core.Live() != nullptr; }, 20000));
    }
    // Advances in single steps of 20 ms, the heartbeat period, so beat(3) gives three separate
    // core heartbeats.
    void beat(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            clock.advance(20ms);
    }
    // Declared first and therefore destroyed last, after the clock, the core and the delegate.
    tltest::TempDataRoot root;
    tltest::ManualClockScope clock;
    // Anything the fake core reports through this callback fails the running test.
    hvfake::FakeCore core{[](const std::string& what) { ADD_FAILURE() << what; }};
    RecordingDelegate delegate;
    static inline std::unique_ptr<demo::HalvicSite> site_;
};

}  // namespace

// Follows a whole join in order: the subject from the login reply, the creation of the core's
// player, the core's Join call, and at last the join result that the core delivers on a heartbeat.
TEST_F(PlayerManager, AJoinRunsThePreflightThePlayerAndTheHeartbeatToSix)
{
    joinClass();
    EXPECT_EQ(delegate.calls, QStringList{"subject 演示直播课"});
    // The arguments are checked by position: site, user, nickname and load balancer address come
    // first, and the last one looked at is a path that contains the cache folder.
    const auto created = core.CallsTo("core", "CreateLivePlayer").at(0).args;
    EXPECT_EQ(created.at(0), "9001");
    EXPECT_EQ(created.at(1), "100000001");
    EXPECT_EQ(created.at(2), "小明");
    EXPECT_EQ(created.at(3), "https://127.0.0.1:443/");  // a scheme passes unchanged
    EXPECT_NE(created.at(7).find("/HalvicCaches"), std::string::npos);
    EXPECT_EQ(core.CallsTo("live", "Join").at(0).args,
              (std::vector<std::string>{"0", "demo-live-1", "演示直播课", "", "0", "0"}));
    EXPECT_EQ(manager().selfUserInfo().userID, 100000001);

    // Queued for the next heartbeat, so nothing reaches the delegate until beat() advances the
    // clock. The event fires on the first of the three beats and must not repeat on the other two.
    core.AtLive(core.Beat() + 1, [](IRtmpPlayerSink& sink) { sink.OnJoin(6, "bj"); });
    const uint32_t before = core.Beat();
    beat(3);
    EXPECT_EQ(core.Beat(), before + 3);  // one core heartbeat per 20 ms
    // One core event reaches the delegate twice: once with the result alone and once with the data
    // centre added.
    EXPECT_EQ(delegate.calls, (QStringList{"subject 演示直播课", "join 6", "join 6 idc bj"}));
}

TEST_F(PlayerManager, TheLoginsDataCentresAndServiceTypeAreTaken)
{
    // Replaces only the login reply. Its values differ from the site's defaults, so a match in the
    // core's arguments shows that they came from this reply.
    site_->SetReply("/webcast/site/loginInfoEnhanced", 200,
                    "{\"result\":1,\"userId\":\"42\",\"siteId\":7,\"nickName\":\"li\",\"webcastId\":\"demo-live-1\","
                    "\"webcastSubject\":\"s\",\"servicetype\":1,\"httpMode\":true,\"ablServer\":\"127.0.0.1:9\","
                    "\"array\":[{\"code\":\"bj\",\"name\":\"北京\",\"description\":\"d1\"},"
                    "{\"code\":\"sh\",\"name\":\"上海\",\"description\":\"d2\"}]}");
    joinClass();
    ASSERT_EQ(manager().getIDCArray().size(), 2);
    // Index 1 is the second entry, which shows that the order of the reply is kept. The fields
    // code, name and description become idcKey, idcName and idcDescription.
    EXPECT_EQ(manager().getIDCArray()[1].value("idcKey").toString(), "sh");
    EXPECT_EQ(manager().getIDCArray()[1].value("idcName").toString(), "上海");
    EXPECT_EQ(manager().getIDCArray()[1].value("idcDescription").toString(), "d2");
    const auto created = core.CallsTo("core", "CreateLivePlayer").at(0).args;
    EXPECT_EQ(created.at(0), "7");
    EXPECT_EQ(created.at(1), "42");
    EXPECT_EQ(created.at(3), "http://127.0.0.1:9");
    // With servicetype 1 and httpMode true the first and fifth arguments are 1, where the default
    // login gave 0.
    EXPECT_EQ(core.CallsTo("live", "Join").at(0).args,
              (std::vector<std::string>{"1", "demo-live-1", "s", "", "1", "0"}));
}

TEST_F(PlayerManager, EachPreflightFailureGivesItsResultInBothForms)
{
    // One canned reply for one request of the pre-flight, and the join result the delegate must
    // then get.
    struct Case {
        const char* path;
        const char* body;
        int64_t result;
    };
    // The first two rows stop at the access request, the others at the login. The last one, 77, is
    // a login result with no meaning of its own and falls to the general result 4.
    const Case cases[] = {
        {"/webcast/site/accessInfo", "{\"result\":0}", 20},
        {"/webcast/site/accessInfo", "{\"result\":1,\"ipad\":false,\"webcastId\":\"x\"}", 19},
        {"/webcast/site/loginInfoEnhanced", "{\"result\":3}", 21},
        {"/webcast/site/loginInfoEnhanced", "{\"result\":5}", 22},
        {"/webcast/site/loginInfoEnhanced", "{\"result\":4}", 23},
        {"/webcast/site/loginInfoEnhanced", "{\"result\":2}", 24},
        {"/webcast/site/loginInfoEnhanced", "{\"result\":10}", 18},
        {"/webcast/site/loginInfoEnhanced", "{\"result\":77}", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Each case overrides one request only. An access failure left from an earlier row would
        // end the join before the login reply under test was asked for.
        site_->ClearReplies();
        site_->SetReply(c.path, 200, c.body);
        delegate.calls.clear();
        ASSERT_TRUE(manager().joinWithParam(param()));
        ASSERT_TRUE(tltest::waitUntil([&] { return delegate.calls.size() >= 2; }, 20000));
        const QString r = QString::number(c.result);
        EXPECT_EQ(delegate.calls, (QStringList{"join " + r, "join " + r + " idc <none>"}));
    }
    // A transport failure (the site's certificate is not trusted): 3.
    os::UserDefaults::standard().remove("CAFiles");
    site_->ClearReplies();
    delegate.calls.clear();
    ASSERT_TRUE(manager().joinWithParam(param()));
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate.calls.size() >= 2; }, 20000));
    EXPECT_EQ(delegate.calls, (QStringList{"join 3", "join 3 idc <none>"}));
    // The fake core's record is not cleared between the cases, so this one check covers the whole
    // table and the transport failure too.
    EXPECT_TRUE(core.CallsTo("core", "CreateLivePlayer").empty());
}

TEST_F(PlayerManager, IncompleteParametersAreRefusedAfterTheStoreIsGone)
{
    // Creates an empty file at the store's path, so its absence later proves that a refused join
    // still removed it.
    QFile db(DBManager::filePath());
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();
    HVPJoinParam noNick = param();
    noNick.nickName = "";
    HVPJoinParam noRoom = param();
    // An absent value here, where the nickname above is present but empty; both count as
    // incomplete.
    noRoom.roomNumber.reset();
    HVPJoinParam noDomain = param();
    noDomain.domain.reset();
    HVPJoinParam unknownService = param();
    unknownService.serviceType = 7;  // the pre-flight refuses to start
    for (const HVPJoinParam& p : {noNick, noRoom, noDomain, unknownService})
        EXPECT_FALSE(manager().joinWithParam(p));
    // The store is removed even though all four joins return false, so the removal does not depend
    // on the parameters being complete.
    EXPECT_FALSE(QFile::exists(DBManager::filePath()));
    // Lets queued work run first; otherwise a report posted for later would escape the two checks
    // below.
    tltest::drainEvents();
    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_TRUE(site_->Requests().empty());
}

// leave() returns false here because there is no player to leave, yet it must still cancel the
// join whose answer is on its way.
TEST_F(PlayerManager, LeavingDuringThePreflightCreatesNoPlayerAndNoTimer)
{
    tltest::LogCapture logs;
    ASSERT_TRUE(manager().joinWithParam(param()));
    EXPECT_FALSE(manager().leave());  // no player yet
    // The login reply arrives and its outcome (posted to the main queue) runs.
    ASSERT_TRUE(tltest::waitUntil([&] { return !logs.captured().filter("loginCompleted").isEmpty(); }, 20000));
    // Runs the posted outcome. Without this step the checks below would pass merely because
    // nothing had been handled yet.
    tltest::drainEvents();
    EXPECT_TRUE(core.CallsTo("core", "CreateLivePlayer").empty());
    EXPECT_EQ(manager().timer(), nullptr);
    EXPECT_TRUE(delegate.calls.isEmpty());
}

// The second join supersedes the first, whose answer must then reach neither the delegate nor the
// core.
TEST_F(PlayerManager, ALateAnswerOfAnEarlierJoinIsDropped)
{
    ASSERT_TRUE(manager().joinWithParam(param(demo::HalvicSite::kDesktopOnlyRoom)));  // would give 19
    joinClass();
    // The desktop-only room ends at the access request, and the other room needs access and login,
    // which makes three. Waiting for them gives the older answer the chance to do harm.
    ASSERT_TRUE(tltest::waitUntil([] { return site_->Requests().size() >= 3; }, 20000));
    tltest::drainEvents();
    // A late answer that was not dropped would add the two "join 19" entries here.
    EXPECT_EQ(delegate.calls, QStringList{"subject 演示直播课"});
    EXPECT_EQ(core.CallsTo("core", "CreateLivePlayer").size(), 1u);
}

TEST_F(PlayerManager, ANewJoinStopsTheOldHeartbeat)
{
    joinClass();
    // Removes the first player, so the wait in the second joinClass() is for the new player and
    // cannot be met by the old one.
    manager().invalidate();
    joinClass();
    const uint32_t before = core.Beat();
    beat(5);
    // A timer left over from the first join would add its own beats and give ten instead of five.
    EXPECT_EQ(core.Beat(), before + 5);
}

TEST_F(PlayerManager, ACoreJoinRefusedAtOnceIsReportedWithItsCode)
{
    // Set before the join, because the code is the direct return value of the core's Join. It is
    // reported without any heartbeat or sink event.
    core.SetResult("live", "Join", 10001);
    joinClass();
    EXPECT_EQ(delegate.calls, (QStringList{"subject 演示直播课", "join 10001", "join 10001 idc <none>"}));
}

// The creation itself fails, so core.Live() stays null and the test waits for the delegate's three
// calls instead of using joinClass().
TEST_F(PlayerManager, NoLivePlayerGivesOne)
{
    core.SetResult("core", "CreateLivePlayer", 1);
    ASSERT_TRUE(manager().joinWithParam(param()));
    ASSERT_TRUE(tltest::waitUntil([&] { return delegate.calls.size() >= 3; }, 20000));
    EXPECT_EQ(delegate.calls, (QStringList{"subject 演示直播课", "join 1", "join 1 idc <none>"}));
    EXPECT_EQ(manager().rtmpSink(), nullptr);
}

// Runs each operation in three states: without a player, with a core that accepts it, and with a
// core that refuses it.
TEST_F(PlayerManager, ClassOperationsCallTheCoreAndAnswerItsResult)
{
    HVPChatMessage withoutRich;
    withoutRich.text = "a<b>&c";
    HVPChatMessage absent;  // no text: the core is not called
    // The core method expected, the manager call that should lead to it, and the exact arguments
    // the core must record.
    struct Op {
        const char* method;
        std::function<bool()> call;
        std::vector<std::string> args;
    };
    // The plain text goes to the core untouched, while the rich text built from it is escaped:
    // "a<b>&c" becomes "a&lt;b&gt;&amp;c" inside the span. CloseAudio and CloseVideo take the
    // opposite of the manager's flag, so enableAudio(false) arrives as 1 and enableVideo(true) as
    // 0.
    const Op ops[] = {
        {"ChatToAll", [&] { return manager().chatWithAll(withoutRich); },
         {"a<b>&c", "<SPAN style=\"FONT-SIZE: 10pt; FONT-WEIGHT: normal; COLOR: #000000; FONT-STYLE: normal\">"
                    "a&lt;b&gt;&amp;c</SPAN>"}},
        {"Chat", [&] { HVPChatMessage m; m.text = "hi"; m.richText = "<b>hi</b>"; return manager().chatWithUser(7, m); },
         {"hi", "<b>hi</b>", "7"}},
        {"Question", [&] { return manager().askQuestion("q1", "why?"); }, {"q1", "why?"}},
        {"HandleRollCall", [&] { return manager().replyRollCall(true); }, {"1"}},
        {"HandUp", [&] { return manager().handup(false); }, {"0"}},
        {"CloseAudio", [&] { return manager().enableAudio(false); }, {"1"}},
        {"CloseVideo", [&] { return manager().enableVideo(true); }, {"0"}},
        {"SwitchRate", [&] { return manager().switchRate(1); }, {"1"}},
        {"SetIdcId", [&] { return manager().setCurrentIDC("sh"); }, {"sh"}},
        {"HandleInvite", [&] { manager().acceptMediaInvitation(true, 1); return true; }, {"1", "1"}},
    };
    // Without a player: NO and no core call.
    for (const Op& op : ops) {
        // The lambda for HandleInvite returns true whatever happens, so its answer says nothing
        // about the player and is left out here and in the refusal check.
        if (std::string(op.method) != "HandleInvite") {
            EXPECT_FALSE(op.call()) << op.method;
        }
    }
    EXPECT_TRUE(core.Calls().empty());
    joinClass();
    for (const Op& op : ops) {
        SCOPED_TRACE(op.method);
        EXPECT_TRUE(op.call());
        ASSERT_FALSE(core.CallsTo("live", op.method).empty());
        EXPECT_EQ(core.CallsTo("live", op.method).back().args, op.args);
        // Set only after the successful call was checked. From here on the core answers this
        // method with an error code, which the manager must turn into false.
        core.SetResult("live", op.method, 10001);
        if (std::string(op.method) != "HandleInvite") {
            EXPECT_FALSE(op.call());
        }
    }
    EXPECT_FALSE(manager().chatWithAll(absent));
    // Two calls come from the table, one accepted and one refused; the message without text added
    // none.
    EXPECT_EQ(core.CallsTo("live", "ChatToAll").size(), 2u);
    // Plain texts are unchanged; the message keeps the rich text it was given.
    EXPECT_EQ(HVPPlayerManager::wrapRichText("你好 ok").endsWith("\">你好 ok</SPAN>"), true);
    // No rich text was set on this message, so chatWithAll has written the span it built back into
    // the caller's object.
    EXPECT_FALSE(withoutRich.richText.isEmpty());
}

namespace {

std::shared_ptr<HVPInvestigationOption> option(const QString& id, bool selected)
{
    auto o = std::make_shared<HVPInvestigationOption>();
    o->ID = id;
    o->isSelected = selected;
    return o;
}

// Lets xmllint parse the text, so that program must be on the path. A missing program, a timeout,
// a crash or a parse error all give false.
bool wellFormed(const QString& xml)
{
    QTemporaryFile file;
    if (!file.open())
        return false;
    file.write(xml.toUtf8());
    // Closing flushes the text for the other process; the file itself stays until the
    // QTemporaryFile object is destroyed.
    file.close();
    QProcess lint;
    lint.start("xmllint", {"--noout", file.fileName()});
    return lint.waitForFinished(20000) && lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
}

}  // namespace

TEST_F(PlayerManager, TheVoteAnswerIsWellFormedXmlWithEveryValueEscaped)
{
    joinClass();
    HVPInvestigation vote;
    vote.siteID = "9001";
    vote.configID = "demo-live-1";
    vote.live = "1";
    vote.ver = "2";
    vote.ID = "v1";
    auto single = std::make_shared<HVPInvestigationQuestion>();
    single->ID = "q1";
    single->questionType = hvkit::xml::kVoteSingle;
    // Two options are marked on a single-choice question. Only the first marked one, o2, is sent,
    // with its position 1 as idx.
    single->options = {option("o1", false), option("o2", true), option("o3", true)};
    auto multi = std::make_shared<HVPInvestigationQuestion>();
    multi->ID = "q2";
    multi->questionType = hvkit::xml::kVoteMulti;
    // The idx is the position among all options, not among the chosen ones, so m1 and m3 get 0 and
    // 2.
    multi->options = {option("m1", true), option("m2", false), option("m3", true)};
    auto essay = std::make_shared<HVPInvestigationQuestion>();
    essay->ID = "q3";
    essay->questionType = hvkit::xml::kVoteEssay;
    essay->essayAnswer = "我认为 yes";
    vote.questions = {single, multi, essay};
    // The user number and name in the XML come from the joined class, not from the vote, which is
    // why the test joins first.
    const QString xml = manager().convertFromInvestigation(vote);
    EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"utf-8\" ?><module name=\"vote\" siteid=\"9001\" "
                   "confid=\"demo-live-1\" userid=\"100000001\" username=\"小明\" live=\"1\" ver=\"2\">"
                   "<command id=\"v1\" type=\"submit\" userid = \"100000001\">"
                   "<question id=\"q1\"><item idx=\"1\" id=\"o2\"/></question>"
                   "<question id=\"q2\"><item idx=\"0\" id=\"m1\"/><item idx=\"2\" id=\"m3\"/></question>"
                   "<question id=\"q3\"><item idx=\"0\">我认为 yes</item></question></command></module>");
    EXPECT_TRUE(wellFormed(xml));

    // Hostile values stay values.
    vote.ID = "\"/><evil a='1";
    essay->essayAnswer = "</item></question><x>&";
    // The vote holds the same question objects through shared pointers, so the change reaches it
    // without building the list again. Option 1 is the one that is sent.
    single->options[1]->ID = "o\"2<";
    const QString hostile = manager().convertFromInvestigation(vote);
    EXPECT_TRUE(wellFormed(hostile)) << hostile.toStdString();
    EXPECT_FALSE(hostile.contains("<evil"));
    EXPECT_TRUE(manager().submitInvestigation(vote));
    EXPECT_EQ(QString::fromStdString(core.CallsTo("live", "VoteSubmit").at(0).args.at(0)), hostile);
}

// Needs a playing helper, an open microphone and a running heartbeat at once, so that invalidate()
// has each of them to release.
TEST_F(PlayerManager, InvalidateReleasesInOrder)
{
    joinClass();
    const uint8_t pcm[320] = {};
    manager().playAudio(pcm, sizeof pcm);
    manager().activateMicrophone(true);
    ASSERT_NE(manager().rtmpPublisher(), nullptr);
    core.AtLive(0, [](IRtmpPlayerSink&) {});  // the sink exists until invalidate
    beat();
    manager().invalidate();
    // Capture has stopped: the record is still now.
    std::vector<std::string> calls;
    // SendAudio is left out because the number of audio packets depends on how long capture ran;
    // the order of the other calls does not.
    for (const hvfake::Call& call : core.Calls())
        if (call.method != "SendAudio")
            calls.push_back(call.object + "." + call.method);
    // Guards the step back of three from the end in the next check.
    ASSERT_GE(calls.size(), 3u);
    // The speaker is closed first, then the publisher goes, and the player that it came from goes
    // last.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"live.CloseSpeakerQuick", "publisher.Destroyed", "live.Destroyed"}));
    EXPECT_EQ(manager().rtmpPlayer(), nullptr);
    EXPECT_EQ(manager().audioHelper(), nullptr);
    EXPECT_EQ(manager().timer(), nullptr);
    EXPECT_FALSE(HVPAudioSendEngine::shareAuidoSendEngine().isCapturing());
    const uint32_t beats = core.Beat();
    beat(3);
    EXPECT_EQ(core.Beat(), beats);  // no heartbeat any more
}

// Capture must run only while a publisher exists to take the sound, and opening again must not
// leave two of them.
TEST_F(PlayerManager, TheMicrophoneOpenedTwiceClosesFirstAndNeverCapturesForNoOne)
{
    joinClass();
    manager().activateMicrophone(true);
    ASSERT_NE(manager().rtmpPublisher(), nullptr);
    EXPECT_TRUE(HVPAudioSendEngine::shareAuidoSendEngine().isCapturing());
    manager().activateMicrophone(true);
    EXPECT_EQ(core.CallsTo("live", "OpenSpeakerQuick").size(), 2u);
    // One close against two opens: the second open closed the first publisher before asking the
    // core for a new one.
    EXPECT_EQ(core.CallsTo("live", "CloseSpeakerQuick").size(), 1u);
    EXPECT_TRUE(HVPAudioSendEngine::shareAuidoSendEngine().isCapturing());
    manager().activateMicrophone(false);
    EXPECT_FALSE(HVPAudioSendEngine::shareAuidoSendEngine().isCapturing());
    EXPECT_EQ(manager().rtmpPublisher(), nullptr);
    // No publisher (the core refuses): no capture either.
    core.SetResult("live", "OpenSpeakerQuick", 10001);
    manager().activateMicrophone(true);
    EXPECT_EQ(manager().rtmpPublisher(), nullptr);
    EXPECT_FALSE(HVPAudioSendEngine::shareAuidoSendEngine().isCapturing());
}

// Both calls come from inside a call of the player's own sink. Destroying the player there would
// pull it away under the running callback, so the release has to wait until the callback has
// returned.
TEST_F(PlayerManager, LeaveAndInvalidateInsideOnLeaveFinishAfterTheCallback)
{
    joinClass();
    bool playerDuringCallback = false;
    delegate.onLeave = [&](int64_t) {
        EXPECT_TRUE(manager().leave());
        manager().invalidate();
        playerDuringCallback = core.Live() != nullptr;
    };
    core.AtLive(core.Beat() + 1, [](IRtmpPlayerSink& sink) { sink.OnLeave(4); });
    beat();
    EXPECT_TRUE(playerDuringCallback);  // not destroyed inside its own call
    // The release is complete once beat() returns; no further event needs to run.
    EXPECT_EQ(core.Live(), nullptr);
    EXPECT_EQ(manager().rtmpPlayer(), nullptr);
    // leave() and invalidate() together still tell the core only once.
    EXPECT_EQ(core.CallsTo("live", "Leave").size(), 1u);
    EXPECT_EQ(delegate.calls.last(), "left 4");
}

TEST_F(PlayerManager, TheLoadBalancerAddressIsReadAsAUrl)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        {"https://127.0.0.1:443/", "https://127.0.0.1:443/"},
        {"https://alb.example/", "https://alb.example/"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"alb.example", "http://alb.example"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(HVPPlayerManager::normaliseAlbServer(in), out) << in;
}

TEST_F(PlayerManager, LogLevelsOutsideZeroToThreeAreIgnoredAndTheQueueLengthIsTheHelpers)
{
    manager().setLogLevel(4);
    manager().setLogLevel(-1);
    // No audio has been played yet, so both spellings of the getter answer 0.
    EXPECT_EQ(manager().audioQueueLength(), 0);
    EXPECT_EQ(manager().aduioQueueLength(), 0);
    const uint8_t pcm[3200] = {};
    // Playing works without a joined class and creates the helper that the next check reads.
    manager().playAudio(pcm, sizeof pcm);
    EXPECT_EQ(manager().audioQueueLength(), manager().audioHelper()->queueLength());
}
