/*
 * Tests two generations of the favourites page against a demo school server. The first loads
 * course sets ten at a time through a footer; the second loads live and then ordinary courses in
 * one go and has no footer. The helpers are templates over the page class, so both pages go
 * through the same steps: open, choose an action in a row's sheet, answer the question, wait for
 * the request, then for the message. The row is checked before and after the message ends, so
 * finishHUD() has to stay between those checks.
 */
#include "Controllers/Me/TLFavoritedCourseCell.h"
#include "Controllers/Me/TLMyCollectionsViewController.h"
#include "Models/TLCourseInfoData.h"
#include "Models/V9TLCourseData.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/EventSynthesis.h"
#include "tests/Controllers/Me/study_test_support.h"

namespace {

using studytest::str;

// The first generation reads this list and removes an entry with a DELETE on the same path plus
// the identifier. The other three paths belong to the second generation.
const char* const kFavSetsPath = "/api/me/favorite_course_sets";
const char* const kFavLivePath = "/mapi_v2/Course/getFavoriteLiveCourse";
const char* const kFavNormalPath = "/mapi_v2/Course/getFavoriteNormalCourse";
const char* const kFavRemovePath = "/mapi_v2/Course/unFavoriteCourse";

class MyCollectionsTest : public studytest::StudyListTest {
protected:
    void SetUp() override {
        // The base set-up runs first because server_ belongs to it; the favourites service is then
        // added to that server.
        studytest::StudyListTest::SetUp();
        server_.installMeLists();
    }
    template <class Page>
    Page* openList() {
        auto* page = push(new Page);
        // Waits for selection to be allowed and not for records, so the helper also works when the
        // server answers with an empty list or one of the two second generation requests fails.
        EXPECT_TRUE(tltest::waitUntil([&] { return page->tableView()->allowsSelection(); }, 10000));
        tltest::settle();
        return page;
    }
    // Works for the records of both generations because both carry the identifier in courseId.
    template <class Page>
    static QStringList ids(Page* page) {
        QStringList list;
        for (const auto& record : page->dataSource())
            list << record->courseId;
        return list;
    }
    template <class Page>
    void moreAction(Page* page, int index, const char* button) {
        // The two generations use different cells, so the cast goes to the base they share. It is
        // unchecked; a null cell is caught by the ASSERT below.
        auto* cell = static_cast<TLFavoritedCourseCellBase*>(
            page->cellForRowAtIndexPath(page->tableView(), os::IndexPath::forRow(index, 0)));
        ASSERT_TRUE(cell);
        cell->moreButtonClicked();
        toolstest::drainEvents();
        ASSERT_TRUE(tapInAlert(page, QString::fromUtf8(button)));
    }
    // The expected number is the size of the whole list after the load, not of the page that
    // arrives: from 20 entries the last page of 3 gives 23.
    template <class Page>
    void loadMore(Page* page, int expected) {
        page->footer()->beginLoading();
        ASSERT_TRUE(tltest::waitUntil([&] { return page->dataSource().size() == expected; }, 10000));
        tltest::settle();
    }
};

TEST_F(MyCollectionsTest, TwentyThreeFavouritesLoadTenTwentyThenAllAndTheFooterHides) {
    auto* page = openList<TLMyCollectionsViewController>();
    EXPECT_EQ(page->dataSource().size(), 10);
    EXPECT_FALSE(page->footer()->isHidden());
    // With 20 of 23 loaded the footer has to stay; the third page brings the last 3 and hides it.
    loadMore(page, 20);
    EXPECT_FALSE(page->footer()->isHidden());
    loadMore(page, 23);
    EXPECT_TRUE(page->footer()->isHidden());
    const auto requests = requestsTo("GET", kFavSetsPath);
    ASSERT_EQ(requests.size(), 3u);
    // The offset equals the number of favourites already in the list.
    const char* offsets[] = {"0", "10", "20"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].queryValue("offset"), offsets[i]);
        EXPECT_EQ(requests[i].queryValue("limit"), "10");
    }
    EXPECT_EQ(str(ids(page).last()), "223");
}

TEST_F(MyCollectionsTest, APullStartsAgainFromTheFirstFavourite) {
    auto* page = openList<TLMyCollectionsViewController>();
    loadMore(page, 20);
    page->header()->beginRefreshing();
    // Read straight after the pull without a wait, so the records must be dropped in the call
    // itself and not when the reply comes. The table has to agree at once, or it would ask for
    // rows that have no record.
    EXPECT_TRUE(page->dataSource().isEmpty());
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 0);
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataSource().size() == 10; }, 10000));
    EXPECT_EQ(lastRequest("GET", kFavSetsPath).queryValue("offset"), "0");
}

TEST_F(MyCollectionsTest, RemovingAFavouriteDropsItsRowWithoutANewFetch) {
    auto* page = openList<TLMyCollectionsViewController>();
    // Index 2 is favourite 203, as the identifiers start at 201.
    moreAction(page, 2, "取消收藏");
    ASSERT_TRUE(tapInAlert(page, QStringLiteral("是")));
    ASSERT_TRUE(waitForRequestOnly("DELETE", "/api/me/favorite_course_sets/203"));
    EXPECT_TRUE(waitForHUD("已取消收藏"));
    // The row stays while the message is up and goes when finishHUD() returns.
    EXPECT_TRUE(ids(page).contains(QStringLiteral("203")));
    finishHUD();
    EXPECT_FALSE(ids(page).contains(QStringLiteral("203")));
    EXPECT_EQ(page->dataSource().size(), 9);
    // One list request in total, the opening one: the row is taken out locally, which leaves 9.
    // The server's own list falls from 23 to 22.
    EXPECT_EQ(requestCount("GET", kFavSetsPath), 1u);
    EXPECT_EQ(server_.installMeLists().favoriteCourseSetIds().size(), 22u);
}

TEST_F(MyCollectionsTest, AnsweringNoKeepsTheFavourite) {
    auto* page = openList<TLMyCollectionsViewController>();
    moreAction(page, 0, "取消收藏");
    ASSERT_TRUE(tapInAlert(page, QStringLiteral("否")));
    tltest::settle();
    // The page has settled by now, so a removal sent in spite of the answer would be on record.
    EXPECT_EQ(server_.requestsTo("DELETE", "/api/me/favorite_course_sets/201").size(), 0u);
    EXPECT_EQ(page->dataSource().size(), 10);
}

TEST_F(MyCollectionsTest, ARefusedRemovalShowsItsMessage) {
    struct Case {
        bool secondGeneration;
        const char* path;
        const char* method;
        const char* reply;
        const char* hud;
    };
    // These replies have status 200 and refuse in their body. A message in the body is shown as it
    // is; without one, as with success false or a bare false, the general text appears.
    const Case cases[] = {
        {false, "/api/me/favorite_course_sets/201", "DELETE", R"({"success": false})", "数据请求失败"},
        {true, kFavRemovePath, "POST", R"({"message": "收藏已失效"})", "收藏已失效"},
        {true, kFavRemovePath, "POST", "false", "数据请求失败"},
    };
    for (const Case& c : cases) {
        server_.setReply(c.method, c.path, 200, c.reply);
        // The last two cases share a path, so the wait is for one request more than before. In the
        // third case that makes 2; a fixed count of 1 would already be met by the second case.
        const size_t before = requestCount(c.method, c.path);
        if (c.secondGeneration) {
            auto* page = openList<V9TLMyCollectionsViewController>();
            moreAction(page, 0, "取消收藏");
            ASSERT_TRUE(tapInAlert(page, QStringLiteral("是")));
            ASSERT_TRUE(waitForRequestOnly(c.method, c.path, before + 1));
            EXPECT_TRUE(waitForHUD(c.hud)) << c.reply;
            finishHUD();
            // A refusal leaves the list whole: 3 live and 9 ordinary courses here, the first page
            // of 10 in the other branch.
            EXPECT_EQ(page->dataSource().size(), 12);
        } else {
            auto* page = openList<TLMyCollectionsViewController>();
            moreAction(page, 0, "取消收藏");
            ASSERT_TRUE(tapInAlert(page, QStringLiteral("是")));
            ASSERT_TRUE(waitForRequestOnly(c.method, c.path, before + 1));
            EXPECT_TRUE(waitForHUD(c.hud)) << c.reply;
            finishHUD();
            EXPECT_EQ(page->dataSource().size(), 10);
        }
        // Back to the root, so the next case opens a page of its own and does not act on this one.
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(MyCollectionsTest, AFailedPageShowsTheErrorAndKeepsTheFooter) {
    auto* page = openList<TLMyCollectionsViewController>();
    // Set after opening, so only the second page fails and the first ten favourites remain.
    server_.setReply("GET", kFavSetsPath, demo::Reply::error(500, "服务器开小差了", 500));
    page->footer()->beginLoading();
    ASSERT_TRUE(waitForRequestOnly("GET", kFavSetsPath, 2));
    EXPECT_TRUE(waitForHUD("服务器开小差了"));
    EXPECT_EQ(page->dataSource().size(), 10);
    // The footer stays after the error, unlike on the classrooms page, so the same page can be
    // asked for again.
    EXPECT_FALSE(page->footer()->isHidden());
}

TEST_F(MyCollectionsTest, TheSecondGenerationLoadsLiveThenOrdinaryCoursesInOneGo) {
    auto* page = openList<V9TLMyCollectionsViewController>();
    EXPECT_EQ(page->footer(), nullptr);
    // Live courses 301 to 303 come first, followed by the ordinary ones from 311 to 319, which
    // makes 12.
    EXPECT_EQ(ids(page), (QStringList{"301", "302", "303", "311", "312", "313", "314", "315", "316", "317", "318", "319"}));
    EXPECT_EQ(page->totalDataCount(), 12u);
    const auto live = requestsTo("GET", kFavLivePath);
    const auto normal = requestsTo("GET", kFavNormalPath);
    ASSERT_EQ(live.size(), 1u);
    ASSERT_EQ(normal.size(), 1u);
    // One large request per list takes the place of paging, hence start 0 and limit 1000.
    for (const auto& request : {live[0], normal[0]}) {
        EXPECT_EQ(request.queryValue("start"), "0");
        EXPECT_EQ(request.queryValue("limit"), "1000");
    }
    // The ordinary list is asked for only once the live one answered.
    const auto all = server_.requests();
    // Each path was asked for exactly once, as asserted above, so the index found is that of the
    // single request.
    size_t liveAt = 0, normalAt = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].path == kFavLivePath)
            liveAt = i;
        if (all[i].path == kFavNormalPath)
            normalAt = i;
    }
    EXPECT_LT(liveAt, normalAt);
}

TEST_F(MyCollectionsTest, AFailedStepOfTheSecondGenerationKeepsTheOther) {
    // Set before the page opens, because the live list is its first request. The 9 ordinary
    // courses must still load, starting with 311.
    server_.setReply("GET", kFavLivePath, demo::Reply::error(500, "boom", 500));
    auto* page = openList<V9TLMyCollectionsViewController>();
    EXPECT_EQ(page->dataSource().size(), 9);
    EXPECT_EQ(str(ids(page).first()), "311");
}

TEST_F(MyCollectionsTest, RemovingInTheSecondGenerationFetchesTheListAgain) {
    auto* page = openList<V9TLMyCollectionsViewController>();
    moreAction(page, 0, "取消收藏");
    ASSERT_TRUE(tapInAlert(page, QStringLiteral("是")));
    ASSERT_TRUE(waitForRequestOnly("POST", kFavRemovePath));
    EXPECT_EQ(lastRequest("POST", kFavRemovePath).formValue("courseId"), "301");
    EXPECT_TRUE(waitForHUD("已取消收藏"));
    finishHUD();
    // The second request for the ordinary list shows that the whole sequence ran again, where the
    // first generation just drops the row. The list then holds 11.
    ASSERT_TRUE(waitForRequest("GET", kFavNormalPath, 2));
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataSource().size() == 11; }, 10000));
    EXPECT_FALSE(ids(page).contains(QStringLiteral("301")));
}

TEST_F(MyCollectionsTest, ShareItemsNameTheCourseSetOrTheCourse) {
    const QString base = server_.urlString();
    auto* first = openList<TLMyCollectionsViewController>();
    moreAction(first, 0, "分享");
    ASSERT_EQ(shared_.size(), 1);
    QVariantList items = shared_.last().toList();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].toString(), base + QStringLiteral("course_set/201"));
    // The summary is handed over as the HTML it came as, with the tags and the escaped ampersand
    // kept.
    EXPECT_EQ(str(items[2].toString()), "<p>收藏的课程 1 &amp; 练习</p>");
    EXPECT_EQ(items[3].toString(), base + QStringLiteral("files/course_set/1-large.jpg"));
    EXPECT_EQ(items[4].toString(), base + QStringLiteral("mapi_v2/mobile/main#/course_set/201"));

    auto* second = openList<V9TLMyCollectionsViewController>();
    // Index 3 is the first ordinary course, 311, since the three live ones stand before it. Its
    // link names a course and not a course set.
    moreAction(second, 3, "分享");
    ASSERT_EQ(shared_.size(), 2);
    EXPECT_EQ(sharedFrom_, second);
    items = shared_.last().toList();
    EXPECT_EQ(items[0].toString(), base + QStringLiteral("course/311"));
    EXPECT_EQ(str(items[1].toString()), "收藏课程 311");
    EXPECT_EQ(str(items[2].toString()), "<p>课程 311 的介绍</p>");
    EXPECT_EQ(items[3].toString(), base + QStringLiteral("files/course/1-middle.jpg"));
    EXPECT_EQ(items[4].toString(), base + QStringLiteral("mapi_v2/mobile/main#/course/311"));
}

TEST_F(MyCollectionsTest, EmptyRepliesShowTheNoFavouritesState) {
    // Both ordinary and live lists must be empty for the second generation; one with records would
    // keep the empty state away.
    server_.setReply("GET", kFavSetsPath, 200, R"({"data": [], "paging": {"total": 0}})");
    server_.setReply("GET", kFavLivePath, 200, R"({"data": [], "total": 0})");
    server_.setReply("GET", kFavNormalPath, 200, R"({"data": [], "total": 0})");
    auto* first = openList<TLMyCollectionsViewController>();
    EXPECT_TRUE(first->emptyState()->isShowing());
    EXPECT_EQ(str(first->emptyState()->titleLabel()->text()), "暂无收藏");
    EXPECT_TRUE(first->footer()->isHidden());
    auto* second = openList<V9TLMyCollectionsViewController>();
    EXPECT_TRUE(second->emptyState()->isShowing());
    // The empty list still scrolls, so the header can be pulled.
    second->header()->beginRefreshing();
    ASSERT_TRUE(waitForRequest("GET", kFavNormalPath, 2));
}

TEST_F(MyCollectionsTest, TapsOpenTheCourseSetOrTheFetchedCourse) {
    auto* first = openList<TLMyCollectionsViewController>();
    // The first generation opens the page from the row's record alone, so draining the events is
    // enough.
    first->didSelectRowAtIndexPath(first->tableView(), os::IndexPath::forRow(1, 0));
    toolstest::drainEvents();
    EXPECT_EQ(str(topPage()), "course set 202");
    EXPECT_TRUE(topPageHidesBottomBar());
    navigation_->popToRootViewControllerAnimated(false);
    auto* second = openList<V9TLMyCollectionsViewController>();
    second->didSelectRowAtIndexPath(second->tableView(), os::IndexPath::forRow(0, 0));
    // The second generation asks the school for the course first and opens the page from the
    // answer. That is why the top page is waited for below.
    ASSERT_TRUE(waitForRequest("POST", "/mapi_v2/Course/getCourse"));
    EXPECT_EQ(lastRequest("POST", "/mapi_v2/Course/getCourse").formValue("courseId"), "301");
    ASSERT_TRUE(tltest::waitUntil([&] { return topPage().startsWith(QStringLiteral("v9 course")); }, 10000));
    EXPECT_TRUE(topPageHidesBottomBar());
}

TEST_F(MyCollectionsTest, TheScrollReportSaysNoOnlyForADownwardDragAtTheTop) {
    auto* page = openList<TLMyCollectionsViewController>();
    QList<bool> reports;
    page->setScrollToTopOffset([&](bool up) { reports.append(up); });
    os::synth::pan(page->tableView(), os::Point{100, 100}, os::Point{100, 250});
    tltest::settle();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_FALSE(reports.contains(true));
    // Ends a refresh that the downward drag may have started, and drops its reports with the clear
    // below, so the upward drag is judged alone.
    page->header()->endRefreshing();
    tltest::settle();
    reports.clear();
    os::synth::pan(page->tableView(), os::Point{100, 500}, os::Point{100, 200});
    tltest::settle();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_TRUE(reports.last());
}

}  // namespace
