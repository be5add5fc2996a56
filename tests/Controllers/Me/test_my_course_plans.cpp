/*
 * Tests the page of the course plans a student has joined: paging, pulling, quitting, sharing and
 * opening a plan. Most tests use the demo student's plans, which fit on one page; the paging tests
 * put a handler with twelve plans in place before they open the list. Quitting reaches beyond the
 * page, so lessons are first written to the offline lists and read back afterwards to see which
 * courses were deleted. The last test swaps in the app's own routes and follows the rows through
 * to real course pages.
 */
#include "Controllers/Explore/ExploreRoutes.h"
#include "Controllers/Explore/TLCIntroViewController.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Me/TLMyCoursesViewController.h"
#include "Controllers/Me/TLMyStudyCell.h"
#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"
#include "Models/TLCProjectData.h"
#include "Models/TLCourseData.h"
#include "Models/TLCourseInfoData.h"
#include "os/ui/EmptyStateView.h"
#include "tests/Controllers/Me/study_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using studytest::str;

const char* const kPlanListPath = "/api/me/courses";
const char* const kPlanQuitPath = "/mapi_v2/Course/unLearnCourse";
// Taken from the demo service, so the expected sizes follow its data. It has to stay within one
// page of ten for the tests that use it.
const int kPlanCount = demo::MeListsService::kJoinedPlanCount;

class MyCoursePlansTest : public studytest::StudyListTest {
protected:
    void SetUp() override {
        studytest::StudyListTest::SetUp();
        // Needs the server that the base set-up provides, so it comes second.
        server_.installMeLists();
    }
    TLMyCoursesViewController* openList() {
        auto* page = push(new TLMyCoursesViewController);
        // Ends as soon as a plan is listed, so a test that needs an empty list has to make it
        // empty after opening.
        EXPECT_TRUE(tltest::waitUntil([&] { return !page->dataArray().isEmpty(); }, 10000));
        tltest::settle();
        return page;
    }
    static QStringList ids(TLMyCoursesViewController* page) {
        QStringList list;
        for (const auto& plan : page->dataArray())
            list << plan->courseId;
        return list;
    }
    static TLMyStudyCell* row(TLMyCoursesViewController* page, int index) {
        return static_cast<TLMyStudyCell*>(page->cellForRowAtIndexPath(page->tableView(), os::IndexPath::forRow(index, 0)));
    }
    void moreAction(TLMyCoursesViewController* page, int index, const char* button) {
        TLMyStudyCell* cell = row(page, index);
        ASSERT_TRUE(cell);
        cell->moreButtonClicked();
        toolstest::drainEvents();
        ASSERT_TRUE(tapInAlert(page, QString::fromUtf8(button)));
    }
    // Goes as far as the request, not the answer, so a test can still watch the message appear.
    // The wait names no count and is met by an earlier quit; a test that quits twice has to count
    // for itself.
    void quit(TLMyCoursesViewController* page, int index) {
        moreAction(page, index, "退出课程");
        ASSERT_TRUE(tapInAlert(page, QStringLiteral("确定")));
        ASSERT_TRUE(waitForRequestOnly("POST", kPlanQuitPath));
    }
    // A student with more plans than a page holds: twelve, paged as the school pages.
    void serveTwelvePlans() {
        server_.setHandler("GET", kPlanListPath, [](const demo::RecordedRequest& request) {
            const int offset = QString::fromStdString(request.queryValue("offset")).toInt();
            const int limit = QString::fromStdString(request.queryValue("limit")).toInt();
            QJsonArray plans;
            // Identifiers start at 1, so offset 0 with limit 10 gives plans 1 to 10, and offset 10
            // gives 11 and 12. An offset of 12 or more gives an empty page.
            for (int id = offset + 1; id <= 12 && id <= offset + limit; ++id)
                plans.append(QJsonObject{{QStringLiteral("id"), QString::number(id)},
                                         {QStringLiteral("title"), QStringLiteral("计划 %1").arg(id)}});
            // The total is 12 on both pages; with the number already loaded it tells whether plans
            // are left.
            const QJsonObject body{{QStringLiteral("data"), plans},
                                   {QStringLiteral("paging"), QJsonObject{{QStringLiteral("total"), 12}}}};
            return demo::Reply::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
        });
    }
    // The offline lists of the user, read after every change asked for.
    TLDownloadCacheLists::Lists offlineLists() {
        // The optional stays empty until the callback has run, which keeps "not answered yet"
        // apart from "answered with empty lists". After a timeout the test has already failed, and
        // empty lists are returned so that it can go on.
        std::optional<TLDownloadCacheLists::Lists> lists;
        TLDownloadCacheLists::current().readLists([&](TLDownloadCacheLists::Lists read) { lists = std::move(read); });
        EXPECT_TRUE(tltest::waitUntil([&] { return lists.has_value(); }, 10000));
        return lists.value_or(TLDownloadCacheLists::Lists());
    }
    void cacheCourse(const QString& id) {
        auto course = std::make_shared<TLCourseData>();
        course->courseId = id;
        auto lesson = std::make_shared<TLDownLessonsData>();
        // The lesson carries the course's identifier to tie it to the course. Its own is built
        // from that, so course 1 gets lesson 101 and course 3 gets lesson 301, and they do not
        // collide.
        lesson->courseId = id;
        lesson->Id = id + QStringLiteral("01");
        bool done = false;
        TLDownloadCacheLists::current().addChosenLessons(course, {lesson}, [&](std::optional<os::Error>) { done = true; });
        // The lists are changed asynchronously, so the helper returns once the callback has run.
        // The lambda writes to a local variable, which is another reason to wait here.
        ASSERT_TRUE(tltest::waitUntil([&] { return done; }, 10000));
    }
};

TEST_F(MyCoursePlansTest, TwelvePlansComeInPagesOfTenThenTheFooterHides) {
    // Must come before openList(), which sends the first request.
    serveTwelvePlans();
    TLMyCoursesViewController* page = openList();
    EXPECT_EQ(page->dataArray().size(), 10);
    EXPECT_FALSE(page->footer()->isHidden());
    // Row 9 is the last of the first ten, so it has no bottom line yet. The same row is looked at
    // again after the second page.
    EXPECT_TRUE(row(page, 9)->footerLine()->isHidden());
    page->footer()->beginLoading();
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataArray().size() == 12; }, 10000));
    tltest::settle();
    EXPECT_TRUE(page->footer()->isHidden());
    const auto requests = requestsTo("GET", kPlanListPath);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].queryValue("offset"), "0");
    EXPECT_EQ(requests[1].queryValue("offset"), "10");
    EXPECT_EQ(requests[1].queryValue("limit"), "10");
    // This list sends the student's token as X-Auth-Token, while the classroom list sends it as
    // token.
    EXPECT_EQ(requests[1].header("X-Auth-Token"), demo::Accounts::kStudentToken);
    // The former last row shows its line again; the new last one hides it.
    EXPECT_FALSE(row(page, 9)->footerLine()->isHidden());
    EXPECT_TRUE(row(page, 11)->footerLine()->isHidden());
    EXPECT_TRUE(page->tableView()->allowsSelection());
}

TEST_F(MyCoursePlansTest, APullEmptiesTheTableAtOnceAndStartsAtTheFirstPlan) {
    TLMyCoursesViewController* page = openList();
    demo::Reply held = demo::Reply::json(200, R"({"data": [], "paging": {"total": 0}})");
    // Holding the reply opens a gap between the pull and the answer, in which the emptied table
    // can be looked at.
    held.hold = true;
    server_.setReply("GET", kPlanListPath, held);
    page->header()->beginRefreshing();
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 10000));
    // Before the reply: no rows are drawn from the dropped records.
    EXPECT_TRUE(page->dataArray().isEmpty());
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 0);
    // The table lays its emptied rows out at its next layout pass.
    EXPECT_TRUE(tltest::waitUntil([&] { return page->emptyState()->isShowing(); }, 10000));
    EXPECT_EQ(lastRequest("GET", kPlanListPath).queryValue("offset"), "0");
    server_.releaseHeld();
    // Selection is allowed again once the reply is in, which marks the end of the load. The reply
    // has no plans, so the empty state stays and the footer is hidden.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->tableView()->allowsSelection(); }, 10000));
    EXPECT_TRUE(page->footer()->isHidden());
    EXPECT_TRUE(page->emptyState()->isShowing());
}

TEST_F(MyCoursePlansTest, TheDemoStudentsPlansFitOnOnePage) {
    TLMyCoursesViewController* page = openList();
    // Everything fits in the first answer, so the footer hides without a second request.
    EXPECT_EQ(page->dataArray().size(), kPlanCount);
    EXPECT_TRUE(page->footer()->isHidden());
    EXPECT_EQ(requestCount("GET", kPlanListPath), 1u);
}

TEST_F(MyCoursePlansTest, AFailedPageShowsTheErrorAndKeepsTheFooter) {
    serveTwelvePlans();
    TLMyCoursesViewController* page = openList();
    // Replaces the handler for the second page only, as the first ten plans are already loaded.
    server_.setReply("GET", kPlanListPath, demo::Reply::error(500, "服务器开小差了", 500));
    page->footer()->beginLoading();
    ASSERT_TRUE(waitForRequestOnly("GET", kPlanListPath, 2));
    EXPECT_TRUE(waitForHUD("服务器开小差了"));
    EXPECT_EQ(page->dataArray().size(), 10);
    // Two plans are still to come, so the footer has to remain for another try.
    EXPECT_FALSE(page->footer()->isHidden());
    EXPECT_TRUE(page->tableView()->allowsSelection());
}

TEST_F(MyCoursePlansTest, QuittingDeletesTheOfflineLessonsThenTheRowGoesAfterTheMessage) {
    // Two courses are stored offline so that the test can tell deleting the one that was quit from
    // clearing the lists.
    cacheCourse(QStringLiteral("1"));
    cacheCourse(QStringLiteral("3"));
    TLMyCoursesViewController* page = openList();
    quit(page, 0);
    EXPECT_EQ(events(), QStringList{QStringLiteral("i_learn_threePoints")});
    EXPECT_EQ(lastRequest("POST", kPlanQuitPath).formValue("courseId"), "1");
    EXPECT_TRUE(waitForHUD("退出成功"));
    EXPECT_TRUE(ids(page).contains(QStringLiteral("1")));
    // Read while the message is still up: the offline lessons of course 1 are gone although its
    // row is still listed. Course 3 must be untouched.
    const TLDownloadCacheLists::Lists lists = offlineLists();
    EXPECT_FALSE(lists.courses.contains(QStringLiteral("1")));
    EXPECT_TRUE(lists.courses.contains(QStringLiteral("3")));
    finishHUD();
    EXPECT_FALSE(ids(page).contains(QStringLiteral("1")));
    // The table is asked as well as the records, since the two must shrink together.
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), kPlanCount - 1);
}

TEST_F(MyCoursePlansTest, AQuitNotConfirmedShowsTheRepliesMessageAndKeepsEverything) {
    struct Case {
        const char* reply;
        const char* hud;
    };
    // Both replies have status 200 but do not confirm the quit. The first brings its own message,
    // the second has none and gets the general text.
    const Case cases[] = {
        {R"({"message": "该课程不能退出"})", "该课程不能退出"},
        {"false", "数据请求失败"},
    };
    cacheCourse(QStringLiteral("1"));
    TLMyCoursesViewController* page = openList();
    size_t quits = 0;
    for (const Case& c : cases) {
        server_.setReply("POST", kPlanQuitPath, 200, c.reply);
        quit(page, 0);
        // The second round needs a second request; the wait inside quit() would be satisfied by
        // the first one.
        ASSERT_TRUE(waitForRequestOnly("POST", kPlanQuitPath, ++quits));
        EXPECT_TRUE(waitForHUD(c.hud)) << c.reply;
        finishHUD();
        EXPECT_EQ(page->dataArray().size(), kPlanCount) << c.reply;
    }
    // Course 1 was quit twice without success, so its offline lessons must still be there.
    EXPECT_TRUE(offlineLists().courses.contains(QStringLiteral("1")));
}

TEST_F(MyCoursePlansTest, AFailedQuitShowsTheSchoolsError) {
    TLMyCoursesViewController* page = openList();
    quit(page, 3);  // course 4: not among the student's courses on the school
    EXPECT_TRUE(waitForHUD("您不是该课程的学员"));
    finishHUD();
    // Checked after the message has ended, the moment at which a successful quit would have
    // removed the row.
    EXPECT_TRUE(ids(page).contains(QStringLiteral("4")));
}

TEST_F(MyCoursePlansTest, SharingHandsTheFiveItemsAndAnEmptyCoverWithoutOne) {
    TLMyCoursesViewController* page = openList();
    // Index 1 is plan 2, as the plans are numbered from 1.
    moreAction(page, 1, "分享");
    ASSERT_EQ(shared_.size(), 1);
    EXPECT_EQ(sharedFrom_, page);
    const QString base = server_.urlString();
    const QVariantList items = shared_.first().toList();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].toString(), base + QStringLiteral("course/2"));
    EXPECT_EQ(str(items[1].toString()), "进阶班");
    // The picture in the summary has its full address, starting with the school's base.
    EXPECT_EQ(str(items[2].toString()),
              "<p>摄影入门到进阶 · 进阶班：循序渐进的 3 个任务。</p><p><img src=\"" + str(base) + "files/course/2-large.jpg\"></p>");
    // The cover comes from the plan's course set, whose number is 1, and not from plan 2 itself.
    EXPECT_EQ(items[3].toString(), base + QStringLiteral("files/course_set/1-large.jpg"));
    EXPECT_EQ(items[4].toString(), base + QStringLiteral("mapi_v2/mobile/main#/course/2"));

    // A plan with nothing but an identifier: no title, no summary and no course set to take a
    // cover from.
    auto bare = std::make_shared<TLCProjectData>();
    bare->courseId = QStringLiteral("77");
    page->shareCourseOrClass(bare);
    ASSERT_EQ(shared_.size(), 2);
    const QVariantList bareItems = shared_.last().toList();
    EXPECT_EQ(bareItems[1].toString(), QString());
    EXPECT_EQ(bareItems[2].toString(), QString());
    // An invalid QVariant also turns into an empty string, so validity is checked separately. The
    // cover's place must hold an empty text and not nothing.
    EXPECT_TRUE(bareItems[3].isValid());
    EXPECT_EQ(bareItems[3].toString(), QString());
}

TEST_F(MyCoursePlansTest, ATapOpensThePlansCoursePageWithoutTheBottomBar) {
    TLMyCoursesViewController* page = openList();
    page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(4, 0));
    toolstest::drainEvents();
    EXPECT_EQ(str(topPage()), "plan 5");
    EXPECT_TRUE(topPageHidesBottomBar());
}

TEST_F(MyCoursePlansTest, PlanRowsShowTheirCourseSetAndProgress) {
    TLMyCoursesViewController* page = openList();
    // The tag view shows for a plan of a live course set and is hidden for the plan in row 5.
    TLMyStudyCell* live = row(page, 4);  // plan 5 of the live course set
    EXPECT_FALSE(live->tagView()->isHidden());
    EXPECT_EQ(str(live->classroomTipLabel()->text()), "来自课程 |");
    // Progress has three forms: finished lessons out of the total, as in 1 of 10 here, one text
    // for a plan not yet begun and one for a plan that is finished.
    EXPECT_EQ(str(live->progessLabel()->text()), "已学习1/10课");
    EXPECT_EQ(str(row(page, 0)->progessLabel()->text()), "已学习2/6课");
    TLMyStudyCell* last = row(page, 5);
    EXPECT_TRUE(last->tagView()->isHidden());
    EXPECT_EQ(str(last->progessLabel()->text()), "未开始学习");
    EXPECT_EQ(str(row(page, 2)->progessLabel()->text()), "已学完");
}

// With the app's own routes: every row opens the course page of the plan it
// names, and that page finds the plan and its course set on the school.
TEST_F(MyCoursePlansTest, EveryRowOpensTheCourseItNames) {
    installExploreRoutes();
    TLMyCoursesViewController* page = openList();
    ASSERT_FALSE(page->dataArray().isEmpty());
    for (int index = 0; index < page->dataArray().size(); ++index) {
        // Here row is the plan's record and hides the fixture's helper of that name. The copied
        // pointer keeps the record alive while the course page is on top.
        const std::shared_ptr<TLCProjectData> row = page->dataArray().at(index);
        ASSERT_TRUE(row->courseSet) << index;
        page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(index, 0));
        toolstest::drainEvents();
        // The cast gives null if a different kind of page is on top, which the next line reports
        // together with the row's index.
        auto* course = qobject_cast<TLCourseViewController*>(navigation_->topViewController());
        ASSERT_NE(course, nullptr) << index;
        EXPECT_EQ(course->courseId(), row->courseId);
        // The page exists at once, but its plan arrives from the school later. The intro page is
        // tested first because it may not be there yet.
        ASSERT_TRUE(tltest::waitUntil([&] {
            return course->introViewController() && course->introViewController()->projectInfoData();
        }, 10000)) << "the school serves plan " << str(row->courseId);
        // This is the plan as the school served it to the course page, so comparing it with the
        // row shows that both name the same plan and course set.
        const std::shared_ptr<TLCProjectData> served = course->introViewController()->projectInfoData();
        EXPECT_EQ(served->courseId, row->courseId);
        EXPECT_EQ(str(served->title), str(row->title));
        ASSERT_TRUE(served->courseSet) << index;
        EXPECT_EQ(served->courseSet->courseId, row->courseSet->courseId);
        EXPECT_EQ(str(course->courseSetData()->title), str(row->courseSet->title));
        // An empty message shows that the course page loaded without reporting an error.
        EXPECT_EQ(hudText(), QString()) << index;
        // Returns to the list, so the next tap starts from there and the top page is not left over
        // from this row.
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

}  // namespace
