/*
 * Runs the V9 lesson page through the same steps as the other lesson page: set the replies, open,
 * press, wait for the screen or message. The page takes either a ready lesson record, which it
 * shows without a request, or two ids, with which it loads the lesson first. The tests dwell on
 * where it differs: its own failure texts, an idle timer it leaves alone, and a replay address it
 * plays as it stands.
 */
#include "Controllers/Live/TLLiveViewController.h"
#include "Controllers/Live/V9TLLessonLiveViewController.h"
#include "Models/TLLessonData.h"
#include "tests/Controllers/Live/live_page_test_support.h"

namespace {

using livetest::LivePageTest;
using livetest::RecordedPlayer;
using livetest::str;

class V9LivePage : public LivePageTest {
protected:
    // Times are seconds since 1970 written as text, counted from the fixture's fixed now. With
    // startIn -7200 and the default length the lesson ended 3600 seconds ago. The summary holds
    // both a tag and escaped brackets, so a test can see the first dropped and the second decoded.
    std::shared_ptr<TLLessonData> lesson(qint64 startIn, qint64 length = 3600) const {
        auto record = std::make_shared<TLLessonData>();
        record->internalBaseClassIdentifier = QStringLiteral("603");
        record->courseId = QStringLiteral("9");
        record->title = QStringLiteral("透视表直播");
        record->startTime = QString::number(livetest::kNow + startIn);
        record->endTime = QString::number(livetest::kNow + startIn + length);
        record->summary = QStringLiteral("<b>第一讲</b> &lt;数据&gt;");
        return record;
    }
};

TEST_F(V9LivePage, AGivenLessonShowsWhenTheViewLoadsWithoutARequest) {
    auto* page = open(new V9TLLessonLiveViewController(lesson(1800)));
    EXPECT_EQ(str(page->title()), "透视表直播");
    EXPECT_EQ(str(page->liveCountdownLabel()->text()), "距离直播还有29分59秒");
    EXPECT_EQ(str(page->descriptionText()), "第一讲 <数据>");
    EXPECT_EQ(str(page->lessonID()), "603");
    // Measured rows: 60 but the description's own height.
    EXPECT_EQ(page->heightForRowAtIndexPath(page->tableView(), {0, 0}), 60.0);
    const std::optional<double> description = page->heightForRowAtIndexPath(page->tableView(), {0, 1});
    ASSERT_TRUE(description);
    EXPECT_GT(*description, 0);
    // The measured height has to be a whole number, so casting away a fraction must change
    // nothing.
    EXPECT_EQ(*description, double(qint64(*description)));
    EXPECT_TRUE(requestsTo("GET", "/api/lessons/603").empty());
}

// The start at 1801789140 lies just before the fixture's now, so the loaded lesson can be entered.
// The second lesson fails to load: the page shows its own text, not the server's "nope", and then
// leaves the stack.
TEST_F(V9LivePage, ALessonLoadedByItsIdOrNotLoadedAtAll) {
    reply("GET", "/api/lessons/603",
          R"({"id": "603", "title": "透视表直播", "startTime": "1801789140", "endTime": "1801792800", "summary": "s"})");
    auto* page = open(new V9TLLessonLiveViewController(QStringLiteral("9"), QStringLiteral("603")));
    EXPECT_EQ(str(page->lessonData()->title), "透视表直播");
    EXPECT_TRUE(page->canEnterLive());
    EXPECT_EQ(requestsTo("GET", "/api/lessons/603").front().rawQuery, "hls_encryption=1");
    navigation_->popToRootViewControllerAnimated(false);

    reply("GET", "/api/lessons/604", R"({"error": {"code": 404, "message": "nope"}})", 404);
    auto* missing = new V9TLLessonLiveViewController(QStringLiteral("9"), QStringLiteral("604"));
    push(missing);
    EXPECT_TRUE(waitForHud(QStringLiteral("获取直播课时信息失败")));
    tltest::settle();
    EXPECT_EQ(navigation_->viewControllers().size(), 1);
}

TEST_F(V9LivePage, TheOlderPageHasItsOwnTextsAndNeitherBlockNorIdleTimer) {
    auto* page = open(new V9TLLessonLiveViewController(lesson(-60)));
    // The reply has an id but no ticket number under no, so there is nothing to poll and the page
    // reports failure.
    reply("POST", "/api/lessons/603/live_tickets", R"({"id": 1})");
    press(page);
    EXPECT_TRUE(waitForHud(QStringLiteral("获取直播信息失败")));
    TLHUDView::resetSharedInstance();

    replyTicket("603", {{"roomUrl", "http://127.0.0.1:1/room"}});
    press(page);
    ASSERT_NE(waitForTop<coursetest::RecordedWebPage>(), nullptr);
    EXPECT_FALSE(idleTimerDisabled());
    navigation_->popViewControllerAnimated(false);
    tltest::drainEvents();

    // The extra has no title, so the one in the classroom has to come from the lesson.
    QJsonObject extra{{"provider", "vantorel"}, {"roomNo", "3"}, {"requestUrl", "http://127.0.0.1:1/live"}};
    replyTicket("603", {{"roomUrl", "x"}, {"extra", extra}});
    press(page);
    auto* classroom = waitForTop<TLLiveViewController>();
    ASSERT_NE(classroom, nullptr);
    EXPECT_EQ(str(classroom->liveData()->title), "透视表直播");
    EXPECT_FALSE(loadingShown());
    EXPECT_FALSE(idleTimerDisabled());
}

TEST_F(V9LivePage, TheOlderReplayPlaysItsAddressAndShowsTheServersMessage) {
    auto* page = open(new V9TLLessonLiveViewController(lesson(-7200)));
    const QString url = QStringLiteral("http://127.0.0.1:1/replay/master.m3u8");
    // A level is on offer, yet the player must get the reply's address and no level lookup may be
    // made.
    levels_ = {QStringLiteral("http://127.0.0.1:1/hd.m3u8")};
    replyReplay("603", {{"url", url}, {"extra", QJsonObject{{"provider", "vantorel"}}}});
    press(page);
    auto* player = waitForTop<RecordedPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->url, url);
    EXPECT_TRUE(levelRequests_.isEmpty());
    navigation_->popViewControllerAnimated(false);
    tltest::drainEvents();

    // Set after the first replay, this reply replaces it for the same route, so the second press
    // fails with the server's text.
    reply("GET", "/api/lessons/603/replay", R"({"error": {"code": 500, "message": "回放生成中"}})", 500);
    press(page);
    EXPECT_TRUE(waitForHud(QStringLiteral("回放生成中")));
}

}  // namespace
