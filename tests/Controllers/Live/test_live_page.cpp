/*
 * Drives the lesson page from its countdown to the live or replay screen, with server replies set
 * by the test and a clock it moves by hand. A test first sets the replies, then opens the page
 * with a start time relative to now, presses its button and waits for the outcome. Until the
 * lesson ends a press goes through a ticket, which is posted and then read until it holds a room;
 * after the end it asks for the replay. The provider named in the answer picks the screen, and the
 * fixture's callback counts how often the page reports the class as entered.
 */
#include "Controllers/Live/HalvicScreens.h"
#include "Controllers/Live/TLHVPLiveController.h"
#include "Controllers/Live/TLHVPVodController.h"
#include "Controllers/Live/TLLessonLiveViewController.h"
#include "Controllers/Live/TLLiveData.h"
#include "Controllers/Live/TLLiveViewController.h"
#include "LumbrixClassroom/LumbrixPlaybackViewController.h"
#include "LumbrixClassroom/LumbrixViewController.h"
#include "demo/halvic/HalvicSite.h"
#include "os/module/ModuleLoader.h"
#include "tests/Controllers/Live/live_page_test_support.h"
#include "tests/LumbrixClassroom/support/ScriptedLumbrixSession.h"
#include "tests/support/TimeZoneScope.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>
#include <string_view>

namespace {

using livetest::LivePageTest;
using livetest::RecordedPlayer;
using livetest::str;

// The Halvic screens join at their domain's site: this one, on a port of its
// own, so that nothing else can answer. Its CA is not trusted here, so the
// joins end at the site and no class starts.
std::unique_ptr<demo::HalvicSite> halvicSite;

// Reads the domain from the shared site, so it works only between SetUpTestSuite and
// TearDownTestSuite; outside them halvicSite is null. The live and replay screens are expected to
// hold this object whole, so a key added here must also survive the trip through a variant map.
QJsonObject halvicExtra() {
    return {{"provider", "halvic"},
            {"domain", QString::fromStdString(halvicSite->Domain())},
            {"serviceType", "webcast"},
            {"roomNumber", "2001"},
            {"nickName", "小林"},
            {"joinPwd", "watch"},
            {"k", "k-2001"}};
}

// The title differs from the lesson's, which lets a test tell which of the two reached the
// classroom. clientId is a number that the room record turns into text, and play.url and
// play.stream are joined with a slash into one address. There is no clientName, so the name seen
// in the classroom has to come from elsewhere.
QJsonObject vantorelExtra() {
    return {{"provider", "vantorel"},
            {"title", "room title"},
            {"clientId", 41},
            {"convNo", "c-3"},
            {"token", "room-token"},
            {"roomNo", "3"},
            {"requestUrl", "http://127.0.0.1:1/live"},
            {"play", QJsonObject{{"url", "rtmp://127.0.0.1:1/live"}, {"stream", "room-3"}}}};
}

// One Halvic site serves the whole suite, while entered_ and the scripted Lumbrix sessions start
// afresh with each test, since GoogleTest builds a new fixture object per test. A test that loops
// over cases therefore has to reset entered_ itself.
class LivePage : public LivePageTest {
protected:
    // The site must be up before a test body runs, because the case tables call halvicExtra while
    // they are being built.
    static void SetUpTestSuite() {
        halvicSite = std::make_unique<demo::HalvicSite>();
        ASSERT_TRUE(halvicSite->Start(0, "")) << halvicSite->Error();
    }
    static void TearDownTestSuite() { halvicSite.reset(); }
    // Task 1 of plan 5, opened as the directory opens it.
    TLLessonLiveViewController* openTask(qint64 startIn, qint64 length = 3600) {
        // Set before the page exists, because the page fetches its task by the two ids it is
        // given. startIn counts seconds from now: 10810 lies ahead, -60 with the default length is
        // a running lesson, and -7200 is one that ended 3600 seconds ago.
        replyTask("1", startIn, length);
        auto* page = new TLLessonLiveViewController(QStringLiteral("5"), QStringLiteral("1"));
        page->setEnteredLiveTask([this] { ++entered_; });
        return open(page);
    }
    int entered_ = 0;
    // The Lumbrix screens join scripted sessions, not the provider.
    ScriptedLumbrixSessions lumbrixSessions_;
};

// The label shows one second less than startIn, because the first tick is already taken once the
// page is open. So 10810 gives 10809 seconds, or 3 hours, 0 minutes and 9 seconds, and 90000 gives
// 89999, which is 86400 for the day plus 3599 for 59 minutes and 59 seconds. Under a minute the
// wording changes and ends in 开始.
TEST_F(LivePage, TheCountdownCountsInDaysHoursMinutesOrSecondsAndOpensTheOwnRoom1799SecondsAhead) {
    struct Case {
        qint64 startIn;
        const char* text;
        bool canEnterLive;
    };
    // 1800 and 1801 sit on either side of the entry limit: after the first tick they leave 1799
    // seconds, which may enter, and 1800, which may not.
    const Case cases[] = {
        {10810, "距离直播还有3时0分9秒", false},   {1800, "距离直播还有29分59秒", true},
        {1801, "距离直播还有30分00秒", false},     {90000, "距离直播还有1天00时59分59秒", false},
        {60, "距离直播还有59秒开始", true},
    };
    for (const Case& c : cases) {
        TLLessonLiveViewController* page = openTask(c.startIn);
        // The first tick ran at once.
        ASSERT_NE(page->liveCountdownLabel(), nullptr) << c.startIn;
        EXPECT_EQ(str(page->liveCountdownLabel()->text()), c.text) << c.startIn;
        EXPECT_EQ(page->canEnterLive(), c.canEnterLive) << c.startIn;
        EXPECT_EQ(page->timeCountNum(), c.startIn - 1);
        // The flag is true even before the start; only the ended lesson further down has it false.
        EXPECT_TRUE(page->isLiveCourseGoing());
        // The countdown takes a table section of its own, hence three here and two for a lesson
        // that already runs.
        EXPECT_EQ(page->tableView()->numberOfSections(), 3);
        // Leaves only the root on the stack, and draining lets work posted by the pop finish
        // before the next case opens its page.
        navigation_->popToRootViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

// Opened 3 seconds ahead, the label reads 2, then 1, then 0 with the timer still running. It is
// the tick after 0 that stops it, so three advances are needed. hasCountdown stays true
// afterwards, which keeps the third section and the last text in place.
TEST_F(LivePage, TheCountdownStopsAtTheStartAndKeepsItsRow) {
    TLLessonLiveViewController* page = openTask(3);
    EXPECT_EQ(str(page->liveCountdownLabel()->text()), "距离直播还有02秒开始");
    clock_.advanceSeconds(1);
    EXPECT_EQ(str(page->liveCountdownLabel()->text()), "距离直播还有01秒开始");
    clock_.advanceSeconds(1);
    EXPECT_EQ(str(page->liveCountdownLabel()->text()), "距离直播还有00秒开始");
    EXPECT_TRUE(page->isCountdownRunning());
    clock_.advanceSeconds(1);
    EXPECT_FALSE(page->isCountdownRunning());
    EXPECT_TRUE(page->hasCountdown());
    EXPECT_EQ(page->tableView()->numberOfSections(), 3);
    EXPECT_EQ(str(page->liveCountdownLabel()->text()), "距离直播还有00秒开始");
    EXPECT_TRUE(page->canEnterLive());
}

TEST_F(LivePage, ARunningLessonShowsItsTimeAndDescriptionAndEntersAtOnce) {
    // The time line is written in the local zone, so the zone is fixed for the test. In it 60
    // seconds ago is 08:59, and 3600 seconds later is 09:59.
    tltest::TimeZoneScope zone("Asia/Shanghai");
    TLLessonLiveViewController* page = openTask(-60, 3600);
    EXPECT_EQ(str(page->title()), "数据透视表实战");
    EXPECT_EQ(str(page->liveTimeString()), "2027-02-05 08:59 - 09:59");
    EXPECT_FALSE(page->hasCountdown());
    EXPECT_TRUE(page->canEnterLive());
    EXPECT_EQ(page->tableView()->numberOfSections(), 2);
    EXPECT_EQ(str(page->descriptionText()), "数据透视表&图表");
    EXPECT_EQ(str(page->liveButton()->titleForState(os::ControlStateNormal)), "进入直播");
    EXPECT_EQ(page->liveButton()->backgroundColor(), os::rgb(255, 114, 0));
    EXPECT_FALSE(page->tableView()->delegate()->shouldHighlightRowAtIndexPath(page->tableView(), {0, 0}));
    EXPECT_EQ(mask(), unsigned(os::InterfaceOrientationMaskPortrait));
}

// The nonsupport key refuses the replay even with the value false: its presence decides, not its
// value. The press must go to the replay route alone and leave the ticket route unused.
TEST_F(LivePage, AnEndedLessonOffersTheReplay) {
    TLLessonLiveViewController* page = openTask(-7200, 3600);
    EXPECT_FALSE(page->isLiveCourseGoing());
    EXPECT_EQ(str(page->liveButton()->titleForState(os::ControlStateNormal)), "点击回看");
    replyReplay("1", {{"nonsupport", false}});
    press(page);
    EXPECT_TRUE(waitForHud(QStringLiteral("回放暂不支持")));
    ASSERT_EQ(requestCount("GET", "/api/lessons/1/replay"), 1u);
    EXPECT_EQ(requestsTo("GET", "/api/lessons/1/replay").front().rawQuery, "device=iphone");
    EXPECT_EQ(requestCount("POST", "/api/lessons/1/live_tickets"), 0u);
}

// Each row pairs a ticket with what must be seen after the press. extra is looked at before sdk,
// and its provider is matched with case, so Halvic with a capital is unknown. A ticket with
// neither opens its room address as a web page. An sdk provider counts as entered even where no
// screen opens, while an unknown extra provider does not.
TEST_F(LivePage, EachProviderOfTheTicketOpensItsScreen) {
    struct Case {
        const char* name;
        QJsonObject ticket;
        const char* screen;  // the top page's class, "" for none
        bool loadingStays;
        const char* hud;
        int entered;
        bool idleOff;
        unsigned mask;
    };
    const unsigned portrait = os::InterfaceOrientationMaskPortrait;
    const unsigned all = os::InterfaceOrientationMaskAll;
    const unsigned classroom = os::InterfaceOrientationMaskAllButUpsideDown;  // the classroom's own
    const QString room = QStringLiteral("http://127.0.0.1:1/room/3");
    const Case cases[] = {
        {"halvic", {{"roomUrl", room}, {"extra", halvicExtra()}}, "TLHVPLiveController", true, "", 1, true, portrait},
        {"vantorel", {{"roomUrl", room}, {"extra", vantorelExtra()}}, "TLLiveViewController", false, "", 1, true,
         classroom},
        {"lumbrix", {{"roomUrl", room}, {"extra", QJsonObject{{"provider", "lumbrix"}, {"access_token", "lx-1"}}}},
         "LumbrixViewController", false, "", 1, true, all},
        {"extra over sdk",
         {{"roomUrl", room},
          {"extra", QJsonObject{{"provider", "lumbrix"}, {"access_token", "lx-1"}}},
          {"sdk", QJsonObject{{"provider", "quillat"}}}},
         "LumbrixViewController", false, "", 1, true, all},
        {"unknown extra", {{"roomUrl", room}, {"extra", QJsonObject{{"provider", "Halvic"}}}}, "", false,
         "不支持该直播", 0, false, portrait},
        {"quillat", {{"roomUrl", room}, {"sdk", QJsonObject{{"provider", "quillat"}, {"liveClassroomId", "9"}}}}, "",
         false, "不支持该直播", 1, false, portrait},
        {"other sdk", {{"roomUrl", room}, {"sdk", QJsonObject{{"provider", "other"}}}}, "", false, "", 1, false,
         portrait},
        {"web page", {{"roomUrl", room}}, "web", true, "", 1, true, portrait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Count and idle timer start from a known state, so that entered and idleOff describe this
        // press alone.
        entered_ = 0;
        app_->setIdleTimerDisabled(false);
        TLLessonLiveViewController* page = openTask(-60);
        replyTicket("1", c.ticket);
        press(page);
        // Callback, message and screen can arrive at different moments, so they are awaited
        // together; waiting for one alone could let the checks below run too early. Where the
        // table names no screen, the lesson page itself must still be on top.
        ASSERT_TRUE(tltest::waitUntil([&] { return entered_ == c.entered && !hudText().isEmpty() == (*c.hud != 0) &&
                                                   (*c.screen == 0 ? topPage() == page : topPage() != page); },
                                      10000));
        if (*c.screen != 0) {
            EXPECT_EQ(livetest::screenOf(topPage()), c.screen);
            if (std::string_view(c.screen) != "web") {  // a school page, not a class screen
                EXPECT_TRUE(topPage()->hidesBottomBarWhenPushed()) << "a class fills the window";
            }
        }
        EXPECT_EQ(str(hudText()), c.hud);
        EXPECT_EQ(loadingShown(), c.loadingStays);
        EXPECT_EQ(idleTimerDisabled(), c.idleOff);
        EXPECT_EQ(mask(), c.mask);
        // The ticket already has its room at the first read, so one read is enough. Clearing the
        // requests at the end of the loop keeps this count per case.
        EXPECT_EQ(requestCount("GET", "/api/lessons/1/live_tickets/7"), 1u);
        // A message left up would be taken for the next case's own, as the wait looks at the
        // current text.
        TLHUDView::resetSharedInstance();
        navigation_->popToRootViewControllerAnimated(false);
        tltest::drainEvents();
        server_.clearRequests();
    }
}

// One page serves three tickets in turn, going back to it before each new reply. The room address
// here only makes the ticket ready; with a known extra provider it is not what gets opened.
TEST_F(LivePage, TheProviderScreensGetTheirArguments) {
    TLLessonLiveViewController* page = openTask(-60);
    replyTicket("1", {{"roomUrl", "x"}, {"extra", halvicExtra()}});
    press(page);
    auto* halvic = waitForTop<TLHVPLiveController>();
    ASSERT_NE(halvic, nullptr);
    // The screen holds the extra unchanged, provider key included, so the two objects are compared
    // as a whole.
    EXPECT_EQ(QJsonObject::fromVariantMap(halvic->liveParams()), halvicExtra());
    navigation_->popViewControllerAnimated(false);
    tltest::drainEvents();

    replyTicket("1", {{"roomUrl", "x"}, {"extra", vantorelExtra()}});
    press(page);
    auto* classroom = waitForTop<TLLiveViewController>();
    ASSERT_NE(classroom, nullptr);
    const std::shared_ptr<TLLiveData>& room = classroom->liveData();
    ASSERT_TRUE(room);
    EXPECT_EQ(str(room->clientName), "小林");
    // The lesson's title wins over the "room title" of the extra.
    EXPECT_EQ(str(room->title), "数据透视表实战");
    EXPECT_EQ(str(room->clientId), "41");
    EXPECT_EQ(str(room->playAddress()), "rtmp://127.0.0.1:1/live/room-3");
    navigation_->popViewControllerAnimated(false);
    tltest::drainEvents();

    replyTicket("1", {{"roomUrl", "x"}, {"extra", QJsonObject{{"provider", "lumbrix"}, {"access_token", "lx-1"}}}});
    press(page);
    auto* lumbrix = waitForTop<LumbrixViewController>();
    ASSERT_NE(lumbrix, nullptr);
    EXPECT_EQ(str(lumbrix->token()), "lx-1");

    // Back on the page: portrait and the idle timer on again.
    EXPECT_TRUE(idleTimerDisabled());
    // The Lumbrix screen allows all orientations and holds the idle timer off, so leaving it has
    // to undo both.
    navigation_->popViewControllerAnimated(false);
    tltest::drainEvents();
    EXPECT_EQ(mask(), unsigned(os::InterfaceOrientationMaskPortrait));
    EXPECT_FALSE(idleTimerDisabled());
}

// The Halvic screens come from a module: where it is not installed, the
// class and the replay say why and the lesson page stays.
TEST_F(LivePage, WithoutTheHalvicModuleTheClassAndTheReplaySayWhy) {
    QTemporaryDir empty;
    // With only an empty folder to search, the module cannot be found, and the message has to name
    // it.
    os::modules::setSearchFolders({empty.path()});
    TLLessonLiveViewController* page = openTask(-60);
    replyTicket("1", {{"roomUrl", "x"}, {"extra", halvicExtra()}});
    press(page);
    EXPECT_TRUE(tltest::waitUntil([&] { return hudText().contains(kHalvicModuleName); }, 10000)) << str(hudText());
    EXPECT_EQ(topPage(), page);
    EXPECT_EQ(entered_, 0);
    TLHUDView::resetSharedInstance();

    // This page goes on top of the first one, which was not popped, so topPage has to be the new
    // page from here on.
    page = openTask(-7200);
    replyReplay("1", {{"extra", halvicExtra()}});
    press(page);
    EXPECT_TRUE(tltest::waitUntil([&] { return hudText().contains(kHalvicModuleName); }, 10000)) << str(hudText());
    EXPECT_EQ(topPage(), page);
    // The folder list is not part of the fixture, so without this line later tests would go on
    // searching the temporary folder. The checks above are EXPECT and not ASSERT, which lets a
    // failing run reach this line too.
    os::modules::setSearchFolders({});
    TLHUDView::resetSharedInstance();
    navigation_->popToRootViewControllerAnimated(false);
    tltest::drainEvents();
}

// Two refusals of the vantorel room, each with its own message. At 10810 seconds ahead the lesson
// is far outside the 1799 second limit; the second lesson already runs, but its ticket carries
// code 1408. Both leave the lesson page on top without counting as entered.
TEST_F(LivePage, TheOwnRoomOpensNeitherBeforeItIsEnterableNorForARemovedUser) {
    TLLessonLiveViewController* page = openTask(10810);
    replyTicket("1", {{"roomUrl", "x"}, {"extra", vantorelExtra()}});
    press(page);
    EXPECT_TRUE(waitForHud(QStringLiteral("直播还未开始")));
    EXPECT_EQ(topPage(), page);
    navigation_->popToRootViewControllerAnimated(false);
    TLHUDView::resetSharedInstance();

    page = openTask(-60);
    QJsonObject removed = vantorelExtra();
    removed.insert("code", "1408");
    replyTicket("1", {{"roomUrl", "x"}, {"extra", removed}});
    press(page);
    EXPECT_TRUE(waitForHud(QStringLiteral("您已被移出直播教室")));
    EXPECT_EQ(topPage(), page);
    EXPECT_EQ(entered_, 0);
}

// The ticket never gains a roomUrl, so the page reads it up to its limit of 32 and then gives up
// with one message. Between the reads the page takes its time, hence the wait of up to 20 seconds.
TEST_F(LivePage, ATicketWithoutItsRoomIsRead32TimesThenTheFailureShowsOnce) {
    TLLessonLiveViewController* page = openTask(-60);
    reply("POST", "/api/lessons/1/live_tickets", R"({"no": "t-1"})");
    reply("GET", "/api/lessons/1/live_tickets/t-1", R"({"status": "waiting"})");
    press(page);
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }, 20000));
    EXPECT_EQ(requestCount("GET", "/api/lessons/1/live_tickets/t-1"), 32u);
    EXPECT_EQ(str(hudText()), "获取直播信息失败");
    // The counter is back at 0 after giving up. The next press needs that to get its own 32 reads,
    // which the total of 64 at the end shows.
    EXPECT_EQ(page->ticketCheckingCount(), 0);
    ASSERT_EQ(requestCount("POST", "/api/lessons/1/live_tickets"), 1u);
    EXPECT_EQ(requestsTo("POST", "/api/lessons/1/live_tickets").front().formValue("device"), "iphone");
    EXPECT_EQ(topPage(), page);

    // A press starts a new ticket.
    TLHUDView::resetSharedInstance();
    press(page);
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }, 20000));
    EXPECT_EQ(requestCount("POST", "/api/lessons/1/live_tickets"), 2u);
    EXPECT_EQ(requestCount("GET", "/api/lessons/1/live_tickets/t-1"), 64u);
}

// A refused ticket has no number, so nothing may be polled, and the server's wording appears in
// place of the page's own failure text.
TEST_F(LivePage, AFailedTicketShowsTheServersMessage) {
    TLLessonLiveViewController* page = openTask(-60);
    reply("POST", "/api/lessons/1/live_tickets", R"({"error": {"code": 4001, "message": "直播未开放"}})", 400);
    press(page);
    EXPECT_TRUE(waitForHud(QStringLiteral("直播未开放")));
    EXPECT_EQ(requestCount("GET", "/api/lessons/1/live_tickets/7"), 0u);
}

// Replays count as entered too. An unknown extra provider counts here yet brings neither screen
// nor message, unlike the same case of a live ticket, which reports it and does not count.
TEST_F(LivePage, EachReplayOpensItsScreen) {
    levels_ = {QStringLiteral("http://127.0.0.1:1/sd.m3u8"), QStringLiteral("http://127.0.0.1:1/hd.m3u8")};
    const QString url = QStringLiteral("http://127.0.0.1:1/replay/master.m3u8");
    struct Case {
        const char* name;
        QJsonObject reply;
        const char* screen;
        const char* hud;
        int entered;
    };
    // In the first row nonsupport wins over the url beside it; without that order the address
    // would open as a web page.
    const Case cases[] = {
        {"nonsupport false", {{"nonsupport", false}, {"url", url}}, "", "回放暂不支持", 0},
        {"nonsupport empty", {{"nonsupport", ""}}, "", "回放暂不支持", 0},
        {"halvic", {{"extra", halvicExtra()}}, "TLHVPVodController", "", 1},
        {"vantorel", {{"url", url}, {"extra", QJsonObject{{"provider", "vantorel"}}}}, "player", "",
         1},
        {"lumbrix", {{"extra", QJsonObject{{"provider", "lumbrix"}, {"access_token", "pb-1"}}}},
         "LumbrixPlaybackViewController", "", 1},
        {"unknown extra", {{"extra", QJsonObject{{"provider", "other"}}}}, "", "", 1},
        {"quillat", {{"sdk", QJsonObject{{"provider", "quillat"}}}}, "", "不支持该直播", 1},
        {"web page", {{"url", url}}, "web", "", 1},
        {"nothing", QJsonObject{{"status", "none"}}, "", "获取回放信息失败", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entered_ = 0;
        TLLessonLiveViewController* page = openTask(-7200);
        replyReplay("1", c.reply);
        press(page);
        ASSERT_TRUE(tltest::waitUntil([&] { return entered_ == c.entered && !hudText().isEmpty() == (*c.hud != 0) &&
                                                   (*c.screen == 0 ? topPage() == page : topPage() != page); },
                                      10000));
        if (*c.screen != 0) {
            EXPECT_EQ(livetest::screenOf(topPage()), c.screen);
            if (std::string_view(c.screen) != "web") {  // a school page, not a class screen
                EXPECT_TRUE(topPage()->hidesBottomBarWhenPushed()) << "a class fills the window";
            }
        }
        EXPECT_EQ(str(hudText()), c.hud);
        // No replay keeps the loading sign, not even the web page, whereas the live web page does
        // keep it.
        EXPECT_FALSE(loadingShown());
        if (auto* player = dynamic_cast<RecordedPlayer*>(topPage())) {
            // The player asks once for the levels of the reply's address and plays the last of
            // them: sd comes first in levels_, hd second.
            EXPECT_EQ(levelRequests_, QStringList{url});
            EXPECT_EQ(str(player->url), "http://127.0.0.1:1/hd.m3u8");
        }
        if (auto* lumbrix = qobject_cast<LumbrixPlaybackViewController*>(topPage())) {
            EXPECT_EQ(str(lumbrix->playbackID()), "pb-1");
            EXPECT_EQ(mask(), unsigned(os::InterfaceOrientationMaskAll));
        }
        if (auto* halvic = qobject_cast<TLHVPVodController*>(topPage())) {
            EXPECT_EQ(QJsonObject::fromVariantMap(halvic->vodParams()), halvicExtra());
        }
        TLHUDView::resetSharedInstance();
        navigation_->popToRootViewControllerAnimated(false);
        tltest::drainEvents();
    }
}

// levels_ is left unset, so the lookup offers nothing and the player falls back to the reply's own
// address.
TEST_F(LivePage, TheReplayPlaysItsAddressWhenItHasNoLevels) {
    TLLessonLiveViewController* page = openTask(-7200);
    const QString url = QStringLiteral("http://127.0.0.1:1/replay/plain.mp4");
    replyReplay("1", {{"url", url}, {"extra", QJsonObject{{"provider", "vantorel"}}}});
    press(page);
    auto* player = waitForTop<RecordedPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->url, url);
    EXPECT_TRUE(idleTimerDisabled());
}

TEST_F(LivePage, ATaskThatDoesNotLoadShowsTheErrorThenGoesBack) {
    reply("GET", "/api/courses/5/tasks/404", R"({"error": {"code": 404, "message": "任务不存在"}})", 404);
    auto* page = new TLLessonLiveViewController(QStringLiteral("5"), QStringLiteral("404"));
    push(page);
    EXPECT_TRUE(waitForHud(QStringLiteral("任务不存在")));
    EXPECT_EQ(topPage(), page);
    tltest::settle();  // the message's time runs out
    // The page has removed itself, and the 1 left is the root.
    EXPECT_EQ(navigation_->viewControllers().size(), 1);
}

}  // namespace
