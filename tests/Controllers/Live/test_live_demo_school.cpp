/*
 * Takes lesson pages from opening a task to the screen or message that pressing the live button
 * leads to, with the demo school's live service answering. The task number picks the case: 53 is
 * still to come, 52 is running, 55 is held by Halvic, and 51 and 58 have ended, with and without a
 * replay. The Halvic site is shared by the whole suite, while the live service and the student are
 * set up anew for each test. The last test leaves the pages out and calls the live service
 * directly.
 */
#include "Controllers/Live/TLHVPLiveController.h"
#include "Controllers/Live/TLLessonLiveViewController.h"
#include "Controllers/Live/TLLiveData.h"
#include "Controllers/Live/TLLiveService.h"
#include "Controllers/Live/TLLiveViewController.h"
#include "Controllers/Live/V9TLLessonLiveViewController.h"
#include "demo/halvic/HalvicSite.h"
#include "tests/Controllers/Live/live_page_test_support.h"

#include <memory>

namespace {

using livetest::LivePageTest;
using livetest::RecordedPlayer;
using livetest::str;

// The demo school's live lessons on the tests' calendar, with its student.
class DemoSchoolLive : public LivePageTest {
protected:
    // The Halvic room's site, on a port of its own so that nothing else can
    // answer the screen's join. Its CA is not trusted here: the join ends there.
    static void SetUpTestSuite() {
        site_ = std::make_unique<demo::HalvicSite>();
        ASSERT_TRUE(site_->Start(0, "")) << site_->Error();
    }
    // Ends the site with the suite instead of leaving it to the destruction of statics when the
    // program exits.
    static void TearDownTestSuite() { site_.reset(); }
    // The base set-up comes first because it pins the wall clock to kNow and logs a student in;
    // the user data and token set here then take the place of that login.
    void SetUp() override {
        LivePageTest::SetUp();
        server_.setHalvicDomain(site_->Domain());
        // The service gets the same fixed time as the app's clock, so lesson times and the page's
        // countdown agree. live_ only points at what installLive returns and does not own it.
        live_ = &server_.installLive([] { return livetest::kNow; });
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("3");
        user->nickname = QString::fromUtf8(demo::Accounts::kStudentNickname);
        TLConfig::sharedConfig()->setUserData(user);
        TLConfig::sharedConfig()->setUserToken(QString::fromLatin1(demo::Accounts::kStudentToken));
    }
    // The callback is set before open() pushes the page, so no entry is missed; entered_ then
    // tells how often the page reported entering a class.
    TLLessonLiveViewController* openTask(const char* taskId) {
        auto* page = new TLLessonLiveViewController(QStringLiteral("5"), QString::fromLatin1(taskId));
        page->setEnteredLiveTask([this] { ++entered_; });
        return open(page);
    }
    static inline std::unique_ptr<demo::HalvicSite> site_;
    demo::LiveService* live_ = nullptr;
    int entered_ = 0;
};

TEST_F(DemoSchoolLive, PlanFivesLessonToComeCountsDownAndItsRoomIsNotYetOpen) {
    TLLessonLiveViewController* page = openTask("53");
    // An exact text can be expected because the clock is manual and open() does not let the
    // countdown run on.
    EXPECT_EQ(str(page->liveCountdownLabel()->text()), "距离直播还有2时59分59秒");
    EXPECT_FALSE(page->canEnterLive());
    // The press is sent although canEnterLive() is false: the page still asks for a ticket and
    // ends in a message instead of a classroom.
    press(page);
    EXPECT_TRUE(waitForHud(QStringLiteral("直播还未开始")));
    // The ticket named its room on the third read.
    EXPECT_EQ(requestCount("GET", "/api/lessons/53/live_tickets/53-1"), 3u);
}

TEST_F(DemoSchoolLive, TheRunningLessonsOwnRoomOpensForTheStudent) {
    // Set before the press, since the room is fetched only then. The expected play address below
    // is this one joined with the room's stream: ".../live" and "room-3" give ".../live/room-3".
    live_->setPlayUrl("rtmp://127.0.0.1:1/live");
    TLLessonLiveViewController* page = openTask("52");
    EXPECT_EQ(page->tableView()->numberOfSections(), 2);
    press(page);
    auto* classroom = waitForTop<TLLiveViewController>();
    // waitForTop gives null when no such screen arrives within ten seconds, so the test must stop
    // here before using it.
    ASSERT_NE(classroom, nullptr);
    const std::shared_ptr<TLLiveData>& room = classroom->liveData();
    EXPECT_EQ(str(room->clientId), "3");  // the client id is the user id
    EXPECT_EQ(str(room->clientName), demo::Accounts::kStudentNickname);
    EXPECT_EQ(str(room->title), "函数公式直播课");
    EXPECT_EQ(str(room->playAddress()), "rtmp://127.0.0.1:1/live/room-3");
    EXPECT_EQ(str(room->url), str(server_.urlString(QStringLiteral("live"))));
    EXPECT_EQ(entered_, 1);
    EXPECT_EQ(requestCount("GET", "/api/lessons/52/live_tickets/52-1"), 3u);
}

TEST_F(DemoSchoolLive, TheHalvicLessonHandsTheProvidersRoomToItsScreen) {
    TLLessonLiveViewController* page = openTask("55");
    press(page);
    auto* halvic = waitForTop<TLHVPLiveController>();
    ASSERT_NE(halvic, nullptr);
    const QVariantMap params = halvic->liveParams();
    EXPECT_EQ(str(params.value("provider").toString()), "halvic");
    // The domain SetUp gave the school has to come back unchanged in the parameters the page hands
    // to the screen.
    EXPECT_EQ(str(params.value("domain").toString()), site_->Domain());
    EXPECT_EQ(str(params.value("serviceType").toString()), "webcast");
    EXPECT_EQ(str(params.value("roomNumber").toString()), "2001");
    EXPECT_EQ(str(params.value("nickName").toString()), demo::Accounts::kStudentNickname);
    // For these two values only their presence is checked, not their content.
    EXPECT_FALSE(params.value("joinPwd").toString().isEmpty());
    EXPECT_FALSE(params.value("k").toString().isEmpty());
}

TEST_F(DemoSchoolLive, EndedLessonsReplayTheHlsLessonOrHaveNoReplay) {
    TLLessonLiveViewController* page = openTask("51");
    EXPECT_EQ(str(page->liveButton()->titleForState(os::ControlStateNormal)), "点击回看");
    press(page);
    auto* player = waitForTop<RecordedPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(str(player->url), str(server_.urlString(QStringLiteral("hls/lesson-1/playlist.m3u8"))));
    // Takes the player and the first page off the stack, so the next lesson is again opened from
    // the root.
    navigation_->popToRootViewControllerAnimated(false);

    page = openTask("58");
    press(page);
    EXPECT_TRUE(waitForHud(QStringLiteral("回放暂不支持")));
}

TEST_F(DemoSchoolLive, TheOlderGenerationsLessonsComeTimedToo) {
    // Made directly because openTask builds the newer page; open() and press() serve both
    // generations. Tasks 52 and 51 are the same running and ended lessons as above.
    auto* running = open(new V9TLLessonLiveViewController(QStringLiteral("5"), QStringLiteral("52")));
    EXPECT_TRUE(running->canEnterLive());
    EXPECT_TRUE(running->isLiveCourseGoing());
    navigation_->popToRootViewControllerAnimated(false);
    auto* ended = open(new V9TLLessonLiveViewController(QStringLiteral("5"), QStringLiteral("51")));
    EXPECT_FALSE(ended->isLiveCourseGoing());
    press(ended);
    auto* player = waitForTop<RecordedPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(str(player->url), str(server_.urlString(QStringLiteral("hls/lesson-1/playlist.m3u8"))));
}

TEST_F(DemoSchoolLive, TheOwnLiveServiceAnswersTheRoomsTokenOnly) {
    server_.installLive();
    const QString base = server_.urlString(QStringLiteral("live"));
    QJsonValue status;
    std::optional<os::Error> refused;
    // Both callbacks count here, whatever order the replies come in, so the wait below ends only
    // when the two results are filled in.
    int answers = 0;
    tl_live::requestLiveService(tl_live::roomAddress(base, QStringLiteral("3"), {QStringLiteral("status")}),
                                QString::fromLatin1(demo::LiveService::kRoomToken),
                                [&](QJsonValue reply, std::optional<os::Error>) {
                                    status = reply;
                                    ++answers;
                                });
    // Same room as the first request, but with a token that is not the room's, so an error has to
    // arrive in place of an answer.
    tl_live::requestLiveService(tl_live::roomAddress(base, QStringLiteral("3"), {QStringLiteral("announcements")}),
                                QStringLiteral("wrong"), [&](QJsonValue, std::optional<os::Error> error) {
                                    refused = error;
                                    ++answers;
                                });
    ASSERT_TRUE(tltest::waitUntil([&] { return answers == 2; }));
    EXPECT_EQ(str(status.toObject().value("status").toString()), "start");
    EXPECT_TRUE(refused);
}

}  // namespace
