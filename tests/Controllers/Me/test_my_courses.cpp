/*
 * Drives the my-courses page against a scripted school server and checks the requests it sends,
 * the rows it draws and the pages it opens. Replies that matter to a test are set on the server
 * before the load that reads them, because pushing the page or choosing a filter sends a list
 * request at once. A list of courses then leads to a progress request, while classrooms and the
 * teaching list do without one. Replies arrive asynchronously, so the tests wait for a count or a
 * list size before they compare, and two tests hold a reply back to decide whether the old or the
 * new answer lands first.
 */
#include "Controllers/Me/V9TLMyCoursesViewController.h"
#include "Controllers/Me/V9TLMyStudyCell.h"
#include "Helpers/TLTools.h"
#include "os/ui/EventSynthesis.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"
#include "tests/Controllers/Me/study_test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using studytest::str;

// The same path strings serve as keys for scripted replies and for the recorded requests, so a
// reply set for a path belongs to the requests counted under it.
const char* const kRecent = "/api/my/learning";
const char* const kCourses = "/api/me/courses";
const char* const kLive = "/mapi_v2/Course/getLiveCourses";
const char* const kClassrooms = "/mapi_v2/ClassRoom/myClassRooms";
const char* const kProgress = "/api/courses_learn_progress";

// A course object of the REST lists.
QJsonObject course(const QString& id, const QString& type = QStringLiteral("normal")) {
    // Each text ends in the id, which lets a test tell which course a label came from. Id "1"
    // gives the title "课程1" and the studentNum "81", which a row shows as "81 人参与". Numbers are
    // sent as strings here, ids included.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), QStringLiteral("课程") + id},
            {QStringLiteral("about"), QStringLiteral("关于") + id},
            {QStringLiteral("type"), type},
            {QStringLiteral("studentNum"), QStringLiteral("8") + id},
            {QStringLiteral("parentId"), QStringLiteral("0")},
            {QStringLiteral("classroomTitle"), QStringLiteral("班级") + id}};
}

// The total is a separate argument, not the array's size, because the page reports the reply's own
// figure even when it lists fewer courses.
std::string resources(const QJsonArray& courses, int total) {
    return QJsonDocument(QJsonObject{{QStringLiteral("resources"), courses}, {QStringLiteral("total"), total}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// Adds to the shared study-list fixture the steps these tests repeat: open the page, choose a
// filter, read the listed ids and fetch a row's cell.
class MyCoursesTest : public studytest::StudyListTest {
protected:
    // The page, once its first list and progress have been drawn.
    V9TLMyCoursesViewController* openList(const QString& teacherId = {}) {
        auto* page = new V9TLMyCoursesViewController;
        // The teacher id has to be in place before the push, since the first load starts there and
        // the id decides whether it asks for the recent list or for the teaching one.
        page->setTeacherId(teacherId);
        push(page);
        // The table allowing selection is taken as the sign that loading is over. A timeout is
        // recorded as a failure but does not stop the helper, so the caller still gets the page
        // back.
        EXPECT_TRUE(tltest::waitUntil([&] { return page->tableView()->allowsSelection(); }, 10000));
        tltest::settle();
        return page;
    }
    // Passes the row to the page's menu callback directly, without opening the menu. It returns
    // once one more request has reached the server, which may be before the new list is shown, so
    // callers wait for the data themselves.
    void choose(V9TLMyCoursesViewController* page, int filter) {
        // Read before the menu callback runs: taken afterwards, the count could already include
        // the new request and the wait for one more would run out.
        const size_t before = server_.requestCount();
        page->menuDidSelectRowAtIndexPath(page->filterMenu(), os::IndexPath::forRow(filter, 0));
        EXPECT_TRUE(server_.waitForRequestCount(before + 1));
        tltest::settle();
    }
    // Classroom ids get an "r" in front, so classroom 101 reads "r101" and can't be mistaken for a
    // course 101. Items of neither type are left out, which would make the list shorter than
    // dataArray().
    static QStringList ids(V9TLMyCoursesViewController* page) {
        QStringList list;
        for (const auto& item : page->dataArray()) {
            if (auto c = std::dynamic_pointer_cast<V9TLCourseData>(item))
                list << c->courseId;
            else if (auto r = std::dynamic_pointer_cast<V9TLClassroomData>(item))
                list << QStringLiteral("r") + r->classroomIdentifier;
        }
        return list;
    }
    // Asks the page for the cell as the table would. The cast is unchecked, so the index must
    // belong to a row that the page fills with a study cell.
    static V9TLMyStudyCell* row(V9TLMyCoursesViewController* page, int index) {
        return static_cast<V9TLMyStudyCell*>(
            page->cellForRowAtIndexPath(page->tableView(), os::IndexPath::forRow(index, 0)));
    }
};

TEST_F(MyCoursesTest, EachFilterSendsItsOwnRequest) {
    // Just the recent list is scripted; the other filters get whatever the demo school answers by
    // itself.
    server_.setReply("GET", kRecent, 200, resources({course("1")}, 1));
    V9TLMyCoursesViewController* page = openList();
    EXPECT_EQ(str(page->currentSelectedItem()), "最近");
    EXPECT_EQ(requestCount("GET", kRecent), 1u);
    // The recent list goes out without any query. This is checked here because its entry in the
    // table below has no parameters to compare.
    EXPECT_TRUE(lastRequest("GET", kRecent).rawQuery.empty());
    EXPECT_EQ(requestCount("GET", kProgress), 1u);
    ASSERT_TRUE(page->filterMenu());

    struct Case {
        int filter;
        const char* title;
        const char* path;
        // Parameters that must be present with these values. Others in the request would go
        // unnoticed.
        std::vector<std::pair<const char*, const char*>> query;
        bool progress;
    };
    // Recent stands last, so row 0 is chosen while the classrooms show and is a real change of
    // filter, not a second tap on the one the page opened with.
    const Case cases[] = {
        {1, "课程", kCourses, {{"relation", "learn"}, {"limit", "1000"}, {"start", "0"}}, true},
        {2, "直播", kLive, {{"start", "0"}, {"limit", "1000"}}, true},
        {3, "班级", kClassrooms, {{"limit", "1000"}, {"start", "0"}}, false},
        {0, "最近", kRecent, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Both counts are taken afresh in each round, as earlier loads stay in the log. Progress
        // requests go from 1 after opening to 2 with the courses, 3 with the live ones, still 3
        // with the classrooms and 4 with recent.
        const size_t progressBefore = requestCount("GET", kProgress);
        const size_t before = requestCount("GET", c.path);
        choose(page, c.filter);
        // The progress request follows the list's reply, while choose() waits for one request
        // only. Counting before the table allows selection again could miss it.
        ASSERT_TRUE(tltest::waitUntil([&] { return page->tableView()->allowsSelection(); }, 10000));
        tltest::settle();
        EXPECT_EQ(page->type(), c.filter);
        EXPECT_EQ(str(page->currentSelectedItem()), c.title);
        ASSERT_EQ(requestCount("GET", c.path), before + 1);
        const demo::RecordedRequest request = lastRequest("GET", c.path);
        for (const auto& [name, value] : c.query)
            EXPECT_EQ(request.queryValue(name), value) << name;
        EXPECT_EQ(requestCount("GET", kProgress), progressBefore + (c.progress ? 1 : 0));
    }
}

TEST_F(MyCoursesTest, JoinedCoursesLeaveLiveCoursesOutAndCountTheirTotal) {
    server_.setReply("GET", kCourses, 200,
                     resources({course("12"), course("13", QStringLiteral("live")), course("15")}, 3));
    // The page opens on the recent list, so the joined courses scripted above are first asked for
    // by choose().
    V9TLMyCoursesViewController* page = openList();
    choose(page, 1);
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataArray().size() == 2; }, 10000));
    tltest::settle();
    EXPECT_EQ(ids(page), (QStringList{"12", "15"}));
    // The total is taken from the reply: 3, though course 13 is of type "live" and just two rows
    // remain.
    EXPECT_EQ(page->totalCourses(), 3);
    // The ids come from the filtered list, so the live course 13 is not asked about.
    EXPECT_EQ(lastRequest("GET", kProgress).queryValue("courseIds"), "12,15");
}

TEST_F(MyCoursesTest, TheProgressRequestJoinsTheListedIds) {
    struct Case {
        QJsonArray courses;
        const char* joined;
    };
    // The ids keep the order of the list, with commas between them and none at the end. An empty
    // list still sends the request, with an empty courseIds.
    const Case cases[] = {
        {{course("12"), course("15"), course("20")}, "12,15,20"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        // Without this the second round would find the first page's progress request in the log
        // and stop waiting at once.
        server_.clearRequests();
        server_.setReply("GET", kRecent, 200, resources(c.courses, c.courses.size()));
        V9TLMyCoursesViewController* page = openList();
        ASSERT_TRUE(waitForRequest("GET", kProgress));
        const demo::RecordedRequest request = lastRequest("GET", kProgress);
        EXPECT_EQ(request.queryValue("courseIds"), c.joined);
        EXPECT_EQ(request.header("X-Auth-Token"), demo::Accounts::kStudentToken);
        EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), c.courses.size());
        // The empty state is the opposite of having rows: hidden with three courses, shown with
        // none.
        EXPECT_EQ(page->emptyState()->isHidden(), !c.courses.isEmpty());
        // Takes this round's page off the stack before the next one is pushed; the events are
        // drained so that its removal is finished by then.
        navigation_->popViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(MyCoursesTest, RowsShowTheirProgressOrTheirParticipants) {
    // The demo school knows the progress of courses 1, 2 and 3, not of 7.
    server_.setReply("GET", kRecent, 200, resources({course("1"), course("7"), course("3"), course("2")}, 4));
    V9TLMyCoursesViewController* page = openList();
    // In the order of the reply, 1, 7, 3, 2: two of four lessons learned, no record so the
    // studentNum "87" is shown, all lessons learned, and a record with nothing learned yet. A
    // missing record and an unstarted course are thus different cases.
    const char* texts[] = {"已学习2/4课", "87 人参与", "已学完", "未开始学习"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(str(row(page, i)->progessLabel()->text()), texts[i]) << i;

    // The row that showed course 1 now shows 7: no record, its participants.
    server_.setReply("GET", kRecent, 200, resources({course("7"), course("1")}, 2));
    page->startReloadData();
    // The number is the total to reach: opening the page sent the first progress request, the
    // reload sends the second.
    ASSERT_TRUE(waitForRequest("GET", kProgress, 2));
    // The old list had four courses, so a size of two shows that the new one is in place.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataArray().size() == 2; }, 10000));
    tltest::settle();
    EXPECT_EQ(str(row(page, 0)->progessLabel()->text()), "87 人参与");
    EXPECT_EQ(str(row(page, 1)->progessLabel()->text()), "已学习2/4课");
}

TEST_F(MyCoursesTest, AFailedProgressRequestShowsParticipants) {
    server_.setReply("GET", kRecent, 200, resources({course("1")}, 1));
    // The list itself succeeds and just the progress fails, which must not keep the rows from
    // showing.
    server_.setReply("GET", kProgress, demo::Reply::error(500, "boom", 500));
    V9TLMyCoursesViewController* page = openList();
    ASSERT_TRUE(tltest::waitUntil([&] { return page->tableView()->numberOfRowsInSection(0) == 1; }, 10000));
    // No value at all, as opposed to an empty array: the failed reply leaves nothing stored.
    EXPECT_FALSE(page->progressArray().has_value());
    EXPECT_EQ(str(row(page, 0)->progessLabel()->text()), "81 人参与");
}

TEST_F(MyCoursesTest, ClassroomsShowWithoutProgressAndOpenTheirPage) {
    V9TLMyCoursesViewController* page = openList();
    // Taken after opening, because the recent list has already sent a progress request of its own.
    const size_t progress = requestCount("GET", kProgress);
    choose(page, 3);
    // The demo school's own classroom list has 25 entries; no reply is scripted here.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataArray().size() == 25; }, 10000));
    tltest::settle();
    EXPECT_EQ(requestCount("GET", kProgress), progress);
    V9TLMyStudyCell* cell = row(page, 0);
    EXPECT_TRUE(cell->v9ClassroomData());
    // A classroom has no progress text, so the label is hidden, not just left blank; a reused cell
    // could otherwise keep a course's text.
    EXPECT_TRUE(cell->progessLabel()->isHidden());
    page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(0, 0));
    toolstest::drainEvents();
    EXPECT_EQ(str(topPage()), "v9 classroom 101");
    EXPECT_TRUE(topPageHidesBottomBar());
}

TEST_F(MyCoursesTest, ACourseOpensWithTheTitleOfItsClassroom) {
    server_.setReply("GET", kRecent, 200, resources({course("1")}, 1));
    V9TLMyCoursesViewController* page = openList();
    page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(0, 0));
    toolstest::drainEvents();
    // The part after "of" is the course's classroomTitle, "班级" plus the id, and not its own title,
    // which would read "课程1".
    EXPECT_EQ(str(topPage()), "v9 course 1 of 班级1");
    EXPECT_TRUE(topPageHidesBottomBar());
}

TEST_F(MyCoursesTest, TheTeachingPageHasNoFilterNoMoreButtonsNoProgressAndOpensTheToDoPage) {
    // The slash in the second id is there to show how the id is escaped in the address opened
    // below.
    server_.setReply("GET", kCourses, 200, resources({course("1"), course("a/b")}, 2));
    V9TLMyCoursesViewController* page = openList(QStringLiteral("3"));
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataArray().size() == 2; }, 10000));
    tltest::settle();
    const demo::RecordedRequest request = lastRequest("GET", kCourses);
    EXPECT_EQ(request.queryValue("relation"), "teaching");
    EXPECT_EQ(request.queryValue("start"), "0");
    EXPECT_EQ(request.queryValue("limit"), "1000");
    EXPECT_EQ(requestCount("GET", kProgress), 0u);
    // With a teacher id the page goes straight to the courses path; the recent list is not loaded
    // first.
    EXPECT_EQ(requestCount("GET", kRecent), 0u);
    // The filter sits in the section header, so both the height and the view have to be absent, or
    // an empty strip would remain above the rows.
    EXPECT_EQ(page->heightForHeaderInSection(page->tableView(), 0), 0);
    EXPECT_EQ(page->viewForHeaderInSection(page->tableView(), 0), nullptr);
    V9TLMyStudyCell* cell = row(page, 0);
    // The button must exist before its hidden state is read: the teaching page hides it and does
    // not leave it out.
    ASSERT_TRUE(cell->moreActionButton());
    EXPECT_TRUE(cell->moreActionButton()->isHidden());
    EXPECT_EQ(str(cell->progessLabel()->text()), "81 人参与");

    page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(1, 0));
    toolstest::drainEvents();
    // The id is percent-encoded, "a/b" to "a%2Fb", so that its slash does not split the route into
    // one more segment.
    EXPECT_EQ(topPage(), QStringLiteral("web ") + schoolAPIBase() + QStringLiteral("/mobile/main#/todolist/a%2Fb"));
    EXPECT_EQ(str(navigation_->topViewController()->title()), "课程a/b");
    EXPECT_TRUE(topPageHidesBottomBar());
}

TEST_F(MyCoursesTest, LeavingACourseDeletesItsCopiesAndReloads) {
    V9TLMyCoursesViewController* page = openList();
    server_.setReply("GET", kCourses, 200, resources({course("1"), course("2")}, 2));
    choose(page, 1);
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataArray().size() == 2; }, 10000));
    tltest::settle();
    // An offline copy of course 1.
    const QString lessonFolder =
        TLTools::getDownloadPathWithLessonId(QStringLiteral("9"), QStringLiteral("1"), false);
    // The folder has to exist before the course is left, or the later check that it is gone would
    // pass without anything being deleted. The path is that of lesson 9 in course 1.
    ASSERT_TRUE(QDir().mkpath(lessonFolder));
    // The base for both checks below: still this number while the success message shows, one more
    // after it has gone.
    const size_t lists = requestCount("GET", kCourses);

    row(page, 0)->moreButtonClicked();
    toolstest::drainEvents();
    // Two alerts follow each other: the first offers the actions for the course, the second asks
    // for confirmation. The request is sent after the second.
    ASSERT_TRUE(tapInAlert(page, QStringLiteral("退出课程")));
    ASSERT_TRUE(tapInAlert(page, QStringLiteral("确定")));
    ASSERT_TRUE(waitForRequestOnly("POST", "/mapi_v2/Course/unLearnCourse"));
    EXPECT_EQ(lastRequest("POST", "/mapi_v2/Course/unLearnCourse").formValue("courseId"), "1");
    EXPECT_TRUE(waitForHUD("退出成功"));
    EXPECT_TRUE(tltest::waitUntil([&] { return !QDir(lessonFolder).exists(); }, 10000));
    // The reload waits for the success message to end, so no list request may have gone out before
    // finishHUD().
    EXPECT_EQ(requestCount("GET", kCourses), lists);
    finishHUD();
    ASSERT_TRUE(waitForRequest("GET", kCourses, lists + 1));
    EXPECT_EQ(lastRequest("GET", kCourses).queryValue("start"), "0");

    // Not a member any more: the school's message, nothing reloads.
    row(page, 0)->moreButtonClicked();
    toolstest::drainEvents();
    // The scripted list still contains course 1, so its row is there to be left a second time,
    // although the school has already dropped the membership.
    ASSERT_TRUE(tapInAlert(page, QStringLiteral("退出课程")));
    ASSERT_TRUE(tapInAlert(page, QStringLiteral("确定")));
    EXPECT_TRUE(waitForHUD("您不是该课程的学员"));
    finishHUD();
    // A refused request leaves the count where the first reload put it.
    EXPECT_EQ(requestCount("GET", kCourses), lists + 1);
}

TEST_F(MyCoursesTest, SharingACourseWithoutAPictureSharesAnEmptyAddress) {
    server_.setReply("GET", kRecent, 200, resources({course("1")}, 1));
    V9TLMyCoursesViewController* page = openList();
    row(page, 0)->moreButtonClicked();
    toolstest::drainEvents();
    // The event belongs to opening the menu, so it is recorded before an action has been picked.
    EXPECT_EQ(events(), QStringList{QStringLiteral("i_learn_threePoints")});
    ASSERT_TRUE(tapInAlert(page, QStringLiteral("分享")));
    ASSERT_EQ(shared_.size(), 1);
    const QVariantList items = shared_.first().toList();
    // One share carries five items in a fixed order: address, title, description, picture address
    // and the mobile page's address. Readers go by position.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].toString(), server_.urlString(QStringLiteral("course/1")));
    EXPECT_EQ(str(items[1].toString()), "课程1");
    EXPECT_EQ(str(items[2].toString()), "关于1");
    // The course has no picture, yet the empty string keeps the fourth place, so the mobile
    // address stays fifth.
    EXPECT_EQ(items[3].toString(), QString());
    EXPECT_EQ(items[4].toString(), schoolAPIBase() + QStringLiteral("/mobile/main#/course/1"));
}

TEST_F(MyCoursesTest, AReplyFromBeforeAFilterChangeIsDropped) {
    demo::Reply held = demo::Reply::json(200, resources({course("1"), course("2")}, 2));
    // The server keeps a held reply back until releaseHeld(), which lets the filter change while
    // the request is still open.
    held.hold = true;
    server_.setReply("GET", kRecent, held);
    // Pushed directly, as openList() waits for a finished load and that can't happen while the
    // list is held.
    auto* page = push(new V9TLMyCoursesViewController);
    // Changing the filter before the request has reached the server would leave no old reply to
    // release.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 10000));
    // The school answers the old filter's request before the new one's.
    page->menuDidSelectRowAtIndexPath(page->filterMenu(), os::IndexPath::forRow(3, 0));
    server_.releaseHeld();
    ASSERT_TRUE(waitForRequest("GET", kClassrooms));
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataArray().size() == 25; }, 10000));
    tltest::settle();
    EXPECT_EQ(page->dataArray().size(), 25);
    EXPECT_EQ(ids(page).first(), QStringLiteral("r101"));
    // The dropped list must not go on to ask for progress either, and classrooms never do, so the
    // count stays at zero.
    EXPECT_EQ(requestCount("GET", kProgress), 0u);
    EXPECT_TRUE(row(page, 0)->v9ClassroomData());
}

TEST_F(MyCoursesTest, AProgressReplyFromBeforeAFilterChangeIsDropped) {
    server_.setReply("GET", kRecent, 200, resources({course("1")}, 1));
    demo::Reply held = demo::Reply::json(
        200, R"({"resources": [{"courseId": "1", "totalLesson": "4", "learnedNum": "2"}]})");
    held.hold = true;
    // Here the list is answered and its progress is held, so the late reply is the second step of
    // the recent load.
    server_.setReply("GET", kProgress, held);
    auto* page = push(new V9TLMyCoursesViewController);
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 10000));
    // The recent list's progress comes only once the classrooms are listed.
    page->menuDidSelectRowAtIndexPath(page->filterMenu(), os::IndexPath::forRow(3, 0));
    ASSERT_TRUE(waitForRequestOnly("GET", kClassrooms));
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataArray().size() == 25; }, 10000));
    // Released after the classrooms are in place, the opposite order from the previous test: the
    // old reply now arrives when the new list is already drawn.
    server_.releaseHeld();
    tltest::settle();
    EXPECT_EQ(page->dataArray().size(), 25);
    EXPECT_FALSE(page->progressArray().has_value());
    // The one request is that of the recent list; it was sent before the change and can't be taken
    // back, only its reply is ignored.
    EXPECT_EQ(requestCount("GET", kProgress), 1u);
    EXPECT_TRUE(row(page, 0)->v9ClassroomData());
    EXPECT_TRUE(row(page, 0)->progessLabel()->isHidden());
}

TEST_F(MyCoursesTest, TheScrollReportGivesTheFlagAndTheOffset) {
    // Twenty rows make the content taller than the table, which leaves room to scroll.
    QJsonArray many;
    for (int i = 1; i <= 20; ++i)
        many.append(course(QString::number(i)));
    server_.setReply("GET", kRecent, 200, resources(many, 20));
    V9TLMyCoursesViewController* page = openList();
    QList<std::pair<bool, os::Point>> reports;
    page->setScrollToTopOffset([&](bool up, os::Point offset) { reports.append({up, offset}); });
    // The finger moves down by 150 points from the top of the list, so the table is pulled beyond
    // its start: the flag is false and the offset not above zero.
    os::synth::pan(page->tableView(), os::Point{100, 100}, os::Point{100, 250});
    tltest::settle();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_FALSE(reports.last().first);
    EXPECT_LE(reports.last().second.y, 0);
    // The pull may have started a refresh, whose header would hold the table open and shift the
    // offsets of the next pan.
    page->header()->endRefreshing();
    tltest::settle();
    reports.clear();
    // The finger moves up by 300 points, so the content scrolls on: the flag is true and the
    // offset positive. The reports were cleared first so that the last one belongs to this pan.
    os::synth::pan(page->tableView(), os::Point{100, 500}, os::Point{100, 200});
    tltest::settle();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_TRUE(reports.last().first);
    EXPECT_GT(reports.last().second.y, 0);
}

}  // namespace
