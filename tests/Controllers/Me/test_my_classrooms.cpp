/*
 * Drives the page of a student's joined classrooms against a demo school server and compares what
 * the page shows with what the server received. A test opens the list, which leaves one list
 * request on record, then swaps or holds a reply, acts through the footer, the header, a row or
 * its more button, and waits for the result. A reply has to be set before the action that fetches
 * it, and request counts include the opening one. The user header cell is tested here as well, fed
 * with user data directly and without a list page.
 */
#include "Controllers/Me/TLMyClassroomViewController.h"
#include "Controllers/Me/TLMyStudyCell.h"
#include "Controllers/Me/TLUserInfoCell.h"
#include "Models/TLClassroomData.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Image.h"
#include "os/ui/Touch.h"
#include "tests/Controllers/Me/study_test_support.h"

#include <algorithm>

namespace {

using studytest::str;

// The server, the pushed pages, the recorded events and the shared items come from the base
// fixture. The helpers here depend on dataArray() and on rows made of TLMyStudyCell.
class MyClassroomsTest : public studytest::StudyListTest {
protected:
    TLMyClassroomViewController* openList() {
        auto* page = push(new TLMyClassroomViewController);
        // An empty list is read as a first page still under way, so a test that calls this needs a
        // server with at least one classroom. EXPECT is used because ASSERT cannot leave a
        // function that returns a value; after a timeout the page is still handed back.
        EXPECT_TRUE(tltest::waitUntil([&] { return !page->dataArray().isEmpty(); }, 10000));
        tltest::settle();
        return page;
    }
    static QStringList ids(TLMyClassroomViewController* page) {
        QStringList list;
        for (const auto& classroom : page->dataArray())
            list << classroom->classroomIdentifier;
        return list;
    }
    static TLMyStudyCell* row(TLMyClassroomViewController* page, int index) {
        // The cast is unchecked and holds only while section 0 is built from TLMyStudyCell. A null
        // cell stays null, which moreAction tests for.
        return static_cast<TLMyStudyCell*>(page->cellForRowAtIndexPath(page->tableView(), os::IndexPath::forRow(index, 0)));
    }
    // The more button of a row, then the sheet's button.
    void moreAction(TLMyClassroomViewController* page, int index, const char* button) {
        TLMyStudyCell* cell = row(page, index);
        // A failed ASSERT leaves this helper but not the test that called it, so the test's later
        // lines still run.
        ASSERT_TRUE(cell);
        cell->moreButtonClicked();
        toolstest::drainEvents();
        ASSERT_TRUE(tapInAlert(page, QString::fromUtf8(button)));
    }
};

TEST_F(MyClassroomsTest, TwentyFiveClassroomsComeInPagesOfTenThenTheFooterHides) {
    TLMyClassroomViewController* page = openList();
    const char* path = "/mapi_v2/ClassRoom/myClassRooms";
    // 25 classrooms at 10 a page give lists of 10, 20 and 25. The footer stays while entries are
    // left on the server and goes with the last page, which brings 5.
    EXPECT_EQ(page->dataArray().size(), 10);
    EXPECT_FALSE(page->footer()->isHidden());
    page->footer()->beginLoading();
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataArray().size() == 20; }, 10000));
    tltest::settle();
    EXPECT_FALSE(page->footer()->isHidden());
    page->footer()->beginLoading();
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataArray().size() == 25; }, 10000));
    tltest::settle();
    EXPECT_TRUE(page->footer()->isHidden());
    const auto requests = requestsTo("GET", path);
    ASSERT_EQ(requests.size(), 3u);
    // A page starts at the number of entries already loaded: 0, then 10, then 20. The limit stays
    // 10 even where only 5 are left.
    const char* starts[] = {"0", "10", "20"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].queryValue("start"), starts[i]);
        EXPECT_EQ(requests[i].queryValue("limit"), "10");
        EXPECT_EQ(requests[i].header("token"), demo::Accounts::kStudentToken);
    }
    EXPECT_EQ(str(ids(page).first()), "101");
    EXPECT_EQ(str(ids(page).last()), "125");
    EXPECT_TRUE(page->tableView()->allowsSelection());
    // The last row hides its bottom line.
    EXPECT_TRUE(row(page, 24)->footerLine()->isHidden());
    EXPECT_FALSE(row(page, 23)->footerLine()->isHidden());
}

TEST_F(MyClassroomsTest, AFailedPageKeepsTheListAndHidesTheFooter) {
    TLMyClassroomViewController* page = openList();
    // Set after the first page has arrived, so the failure hits the second request and there are
    // ten entries to keep.
    server_.setReply("GET", "/mapi_v2/ClassRoom/myClassRooms", demo::Reply::error(500, "boom", 500));
    page->footer()->beginLoading();
    ASSERT_TRUE(waitForRequest("GET", "/mapi_v2/ClassRoom/myClassRooms", 2));
    EXPECT_EQ(page->dataArray().size(), 10);
    EXPECT_TRUE(page->footer()->isHidden());
    // A failed page stays silent here, while the course plans page shows the school's message and
    // keeps its footer.
    EXPECT_TRUE(hudText().isEmpty());
}

TEST_F(MyClassroomsTest, APageFromBeforeARefreshIsDropped) {
    TLMyClassroomViewController* page = openList();
    // The stale page is made easy to recognise: if it were applied, 900 would turn up in the list.
    demo::Reply held = demo::Reply::json(200, R"({"data": [{"id": "900", "title": "旧的"}], "total": 99})");
    held.hold = true;
    server_.setReply("GET", "/mapi_v2/ClassRoom/myClassRooms", held);
    page->footer()->beginLoading();
    // The footer's request must be held by the server before the reply is removed. Otherwise it
    // could get the normal second page, and there would be no stale answer to drop.
    ASSERT_TRUE(tltest::waitUntil([&] { return server_.heldCount() == 1; }, 10000));
    server_.removeReply("GET", "/mapi_v2/ClassRoom/myClassRooms");
    page->startReloadData();
    // Released after startReloadData(), so the old answer belongs to a load that the page has
    // already given up.
    server_.releaseHeld();
    // Three requests: the opening one, the held page and the reload.
    ASSERT_TRUE(waitForRequest("GET", "/mapi_v2/ClassRoom/myClassRooms", 3));
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataArray().size() == 10; }, 10000));
    tltest::settle();
    // Ten was also the size before the reload, so the count is read together with the missing 900
    // and with start 0 in the last request.
    EXPECT_EQ(page->dataArray().size(), 10);
    EXPECT_FALSE(ids(page).contains(QStringLiteral("900")));
    EXPECT_EQ(lastRequest("GET", "/mapi_v2/ClassRoom/myClassRooms").queryValue("start"), "0");
}

TEST_F(MyClassroomsTest, LeavingDeletesTheOfflineCopiesBeforeTheEntryGoes) {
    TLMyClassroomViewController* page = openList();
    // Index 1 is classroom 102, because the identifiers run upwards from 101.
    moreAction(page, 1, "退出班级");
    // Compared before the confirmation, so the event belongs to the taps so far and not to the
    // leave request.
    EXPECT_EQ(events(), QStringList{QStringLiteral("i_learn_threePoints")});
    ASSERT_TRUE(tapInAlert(page, QStringLiteral("确定")));
    ASSERT_TRUE(waitForRequestOnly("POST", "/mapi_v2/ClassRoom/unlearn"));
    const demo::RecordedRequest leave = lastRequest("POST", "/mapi_v2/ClassRoom/unlearn");
    EXPECT_EQ(leave.formValue("classRoomId"), "102");
    EXPECT_EQ(leave.formValue("targetType"), "classroom");
    // The queue asks for the classroom's courses to delete them ...
    ASSERT_TRUE(waitForRequestOnly("GET", "/mapi_v2/ClassRoom/getClassRoomCoursesAndProgress"));
    EXPECT_TRUE(waitForHUD("退出成功"));
    // ... while the entry is still listed.
    EXPECT_TRUE(ids(page).contains(QStringLiteral("102")));
    // The entry goes once the message is over, which is why the same check gives the opposite
    // answer on both sides of this call.
    finishHUD();
    EXPECT_FALSE(ids(page).contains(QStringLiteral("102")));
    // Nine means the entry was cut from the loaded list. A new first page would hold ten again,
    // with 111 moved up into the free place.
    EXPECT_EQ(page->dataArray().size(), 9);
    // The service is asked for its own record: 25 joined classrooms less the one left makes 24.
    const std::vector<std::string> joined = server_.installMyStudy().joinedClassroomIds();
    EXPECT_EQ(joined.size(), 24u);
    EXPECT_EQ(std::count(joined.begin(), joined.end(), "102"), 0);

    // A pull starts again at 0.
    page->header()->beginRefreshing();
    ASSERT_TRUE(tltest::waitUntil([&] { return page->dataArray().size() == 10; }, 10000));
    EXPECT_EQ(lastRequest("GET", "/mapi_v2/ClassRoom/myClassRooms").queryValue("start"), "0");
    // 103 has moved up to index 1, so the new first page comes from the server's shortened list.
    EXPECT_EQ(str(ids(page).at(1)), "103");
}

TEST_F(MyClassroomsTest, AFailedLeaveShowsTheErrorAndDeletesNothing) {
    TLMyClassroomViewController* page = openList();
    server_.setReply("POST", "/mapi_v2/ClassRoom/unlearn", demo::Reply::error(4030, "您不是该班级的学员"));
    moreAction(page, 0, "退出班级");
    ASSERT_TRUE(tapInAlert(page, QStringLiteral("确定")));
    EXPECT_TRUE(waitForHUD("您不是该班级的学员"));
    finishHUD();
    EXPECT_EQ(page->dataArray().size(), 10);
    // The request for the courses is the first step of deleting offline copies, so a count of zero
    // shows that the deletion waits for a successful leave.
    EXPECT_EQ(requestCount("GET", "/mapi_v2/ClassRoom/getClassRoomCoursesAndProgress"), 0u);
}

TEST_F(MyClassroomsTest, SharingHandsTheFiveItemsWithTheIdentifierAsOneSegment) {
    TLMyClassroomViewController* page = openList();
    moreAction(page, 0, "分享");
    ASSERT_EQ(shared_.size(), 1);
    EXPECT_EQ(sharedFrom_, page);
    const QVariantList items = shared_.first().toList();
    const QString base = server_.urlString();
    ASSERT_EQ(items.size(), 5);
    // The base address ends in a slash, so the parts are joined without one.
    EXPECT_EQ(items[0].toString(), base + QStringLiteral("classroom/101"));
    EXPECT_EQ(str(items[1].toString()), "职场技能班 · 第1期");
    EXPECT_EQ(str(items[2].toString()), "<p>打包学习，班主任全程督学。</p>");
    EXPECT_EQ(items[3].toString(), base + QStringLiteral("files/classroom/2-large.jpg"));
    EXPECT_EQ(items[4].toString(), base + QStringLiteral("mapi_v2/mobile/main#/classroom/101"));

    // An identifier never reaches another path.
    auto odd = std::make_shared<TLClassroomData>();
    // The slash and the question mark would otherwise end the segment or start a query. They come
    // out as %2F and %3F, while the dots stay as they are.
    odd->classroomIdentifier = QStringLiteral("../1?x");
    page->shareCourseOrClass(odd);
    ASSERT_EQ(shared_.size(), 2);
    EXPECT_EQ(shared_.last().toList().at(0).toString(), base + QStringLiteral("classroom/..%2F1%3Fx"));
}

TEST_F(MyClassroomsTest, ATapOpensTheClassroomWithoutTheBottomBar) {
    TLMyClassroomViewController* page = openList();
    page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath::forRow(2, 0));
    toolstest::drainEvents();
    EXPECT_EQ(str(topPage()), "classroom 103");
    EXPECT_TRUE(topPageHidesBottomBar());
}

TEST_F(MyClassroomsTest, TheScrollReportSaysNoOnlyForADownwardDragAtTheTop) {
    TLMyClassroomViewController* page = openList();
    QList<bool> reports;
    page->setScrollToTopOffset([&](bool up) { reports.append(up); });
    os::TableView* table = page->tableView();
    // The finger moves from y 100 to y 250, which is downwards, with the list still at its top.
    // The reports of this drag must hold no true.
    os::synth::pan(table, os::Point{100, 100}, os::Point{100, 250});
    tltest::settle();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_FALSE(reports.contains(true));
    reports.clear();
    // The downward drag can leave the header refreshing, so that is ended before the next drag.
    // The second clear drops reports that the ending itself may cause.
    page->header()->endRefreshing();
    tltest::settle();
    reports.clear();
    // Upwards by 300 points, which scrolls into the list. Just the last report has to be true,
    // since the drag begins at the top.
    os::synth::pan(table, os::Point{100, 500}, os::Point{100, 200});
    tltest::settle();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_TRUE(reports.last());
}

TEST(UserInfoCell, RoleLabelsFollowTheUsersOrder) {
    struct Case {
        QStringList roles;
        const char* text;
    };
    // Known roles are written in the user's own order with a space after each, the last one
    // included. Unknown roles add nothing, so a list of unknown roles gives the same empty text as
    // no roles.
    const Case cases[] = {
        {{"ROLE_TEACHER", "ROLE_USER"}, "教师 普通用户 "},
        {{"ROLE_USER", "ROLE_ADMIN", "ROLE_SUPER_ADMIN"}, "普通用户 管理员 超级管理员 "},
        {{"ROLE_GUEST", "ROLE_X"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(TLUserInfoCell::rolesText(c.roles)), c.text) << c.text;
}

TEST_F(MyClassroomsTest, TheUserHeaderShowsTheUserOrNobodyAndReportsTaps) {
    TLUserInfoCell header(os::Rect(0, 0, 375, 120));
    EXPECT_EQ(str(header.userName()->text()), "未登录");
    EXPECT_TRUE(header.userRoles()->text().isEmpty());
    EXPECT_EQ(header.userImageView()->image().name(), QStringLiteral("AvatarIcon"));
    EXPECT_EQ(header.view()->frame(), os::Rect(0, 0, 375, 120));

    auto user = std::make_shared<TLUserData>();
    user->nickname = QStringLiteral("张小北");
    user->roles = {QStringLiteral("ROLE_TEACHER"), QStringLiteral("ROLE_USER")};
    header.setUserData(user);
    EXPECT_EQ(str(header.userName()->text()), "张小北");
    EXPECT_EQ(str(header.userRoles()->text()), "教师 普通用户 ");
    // A null user must clear what the former user left behind, name and roles alike.
    header.setUserData(nullptr);
    EXPECT_EQ(str(header.userName()->text()), "未登录");
    EXPECT_TRUE(header.userRoles()->text().isEmpty());

    int taps = 0;
    // This touch comes before a handler is set and must pass without effect, so two touches make
    // one tap.
    header.touchesEnded({});
    header.setUserInfoTapped([&] { ++taps; });
    header.touchesEnded({});
    EXPECT_EQ(taps, 1);
}

}  // namespace
