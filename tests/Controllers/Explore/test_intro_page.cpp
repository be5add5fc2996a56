/*
 * Drives the intro page for a course set, a plan or a classroom against canned server replies.
 * Most tests register the replies, push a page for id 5, 6 or 8, wait until its record has been
 * applied, then tap a row and look at what opened. Replies have to be registered before the push,
 * because loading the view starts the fetch. Two tests use a page without an identifier and hand
 * it records or scroll positions directly. Rows are found by reuse identifier, so a tap does not
 * depend on a fixed row number.
 */
#include "Controllers/Common/TLDetailServiceView.h"
#include "Controllers/Explore/TLCIntroViewController.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "os/ui/PanGestureRecognizer.h"
#include "tests/Controllers/Explore/course_test_support.h"

namespace {

using coursetest::str;

// The id is the one in the served path and in openCourseSet, and it returns at the end of the
// member list route, courseset/5.
const char* const kCourseSetJSON =
    R"({"id":"5","title":"摄影入门","summary":"<p>从零开始</p>","audiences":["新手"],"studentNum":"12",)"
    R"("minCoursePrice":"10.00","maxCoursePrice":"10.00","discount":"10.00"})";
// Every optional part of a plan is filled in, which gives the full seven rows that the login test
// counts. Teacher 77 and the service's fullName are also compared by name in the tests below, so
// change them together.
const char* const kPlanJSON =
    R"({"id":"6","title":"基础计划","summary":"<p>计划介绍</p>","audiences":["新手"],"vipLevelId":"2","price":"20.00",)"
    R"("originPrice":"20.00","services":[{"code":"homeworkReview","shortName":"练","fullName":"作业批改","summary":"老师批改"}],)"
    R"("teachers":[{"id":"77","nickname":"王老师","title":"摄影师"}]})";
// Level 0 counts as no membership level, so this classroom has no vip row. Its teacher row comes
// from headTeacher, whose id 90 ends the profile route.
const char* const kClassroomJSON =
    R"({"id":"8","title":"摄影班","about":"","vipLevelId":"0","price":"0.00","headTeacherId":"90",)"
    R"("headTeacher":{"id":"90","nickname":"李老师"},"service":[{"code":"live","shortName":"直","fullName":"直播答疑"}]})";

// Lists the reuse identifiers in the order of cellArray, so a name's index is also its row number
// in section 0; tapRow relies on that. A null cell becomes the text "null", which shows up in a
// failed comparison and does not crash the test.
QStringList rowNames(const TLCIntroViewController& page) {
    QStringList names;
    for (os::TableViewCell* cell : page.cellArray())
        names << (cell ? cell->reuseIdentifier() : QStringLiteral("null"));
    return names;
}

// The open helpers return only once the record is on the page, so a test may tap rows straight
// away.
class IntroPage : public coursetest::CourseTest {
protected:
    void serveRecords() {
        reply("GET", "/api/course_sets/5", kCourseSetJSON);
        reply("GET", "/api/courses/6", kPlanJSON);
        reply("GET", "/api/classrooms/8", kClassroomJSON);
    }
    // A page of each kind, pushed, with its record applied.
    TLCIntroViewController* openCourseSet() {
        auto* page = push(TLCIntroViewController::initWithCourseId(QStringLiteral("5")));
        EXPECT_TRUE(waitForRequest("GET", "/api/course_sets/5"));
        // A recorded request only shows that the server was asked. The rows exist once the reply
        // has been applied, hence this second wait.
        EXPECT_TRUE(tltest::waitUntil([&] { return page->courseInfoData() != nullptr; }));
        return page;
    }
    // With no siblings the table has one section; any sibling passed here adds a second one.
    TLCIntroViewController* openPlan(TLCIntroViewController::Projects siblings = {}) {
        auto* page = push(TLCIntroViewController::initWithCProjectId(QStringLiteral("6"), std::move(siblings)));
        EXPECT_TRUE(tltest::waitUntil([&] { return page->projectInfoData() != nullptr; }));
        return page;
    }
    TLCIntroViewController* openClassroom() {
        auto* page = push(TLCIntroViewController::initWithClassroomId(QStringLiteral("8")));
        EXPECT_TRUE(tltest::waitUntil([&] { return page->classroomData() != nullptr; }));
        return page;
    }
    // Calls the table's select method directly, then runs pending events so that whatever the tap
    // opens is in place. A failed ASSERT leaves only this helper, and the calling test goes on to
    // its own checks.
    static void tapRow(TLCIntroViewController* page, const QString& identifier) {
        const QStringList names = rowNames(*page);
        // Without this check a missing row would give index -1, and the tap would go to a row that
        // does not exist.
        ASSERT_TRUE(names.contains(identifier)) << str(names.join(','));
        page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath{0, int(names.indexOf(identifier))});
        toolstest::drainEvents();
    }
};

// Each optional part of a record adds its row, while the title and members rows are in every list.
// The records are built in memory and set through the page's setters.
TEST_F(IntroPage, RowListsFollowTheRecord) {
    auto plan = std::make_shared<TLCProjectData>();
    // One default entry is enough: the row depends on the list having an entry, not on what the
    // entry says.
    plan->services = {std::make_shared<TLPServiceData>()};
    plan->vipLevelId = QStringLiteral("2");
    plan->summary = QStringLiteral("<p>有</p>");
    plan->audiences = {QStringLiteral("新手")};
    plan->teachers = {std::make_shared<TLTeacherData>()};
    // Nothing optional is set, which leaves the two fixed rows.
    auto bareSet = std::make_shared<TLCourseInfoData>();
    auto classroom = std::make_shared<TLClassroomData>();
    classroom->vipLevelId = QStringLiteral("0");
    // For a classroom the expected list has TLCIntroSuitableCell and no TLServiceCell, although a
    // service is set. A plan with services gets TLServiceCell.
    classroom->service = {std::make_shared<TLPServiceData>()};
    classroom->headTeacher = std::make_shared<TLTeacherData>();
    auto vipClassroom = std::make_shared<TLClassroomData>();
    vipClassroom->vipLevelId = QStringLiteral("3");
    vipClassroom->about = QStringLiteral("<p>班级</p>");

    struct Case {
        const char* name;
        std::function<void(TLCIntroViewController&)> set;
        QStringList rows;
    };
    const Case cases[] = {
        {"bare course set", [&](auto& p) { p.setCourseInfoData(bareSet); },
         {"TLCIntroTitleCell", "TLCIntroMembersCell"}},
        {"full plan", [&](auto& p) { p.setProjectInfoData(plan); },
         {"TLCIntroTitleCell", "TLServiceCell", "TLCIntroVipCell", "TLCourseAboutCell", "TLCIntroSuitableCell",
          "TLCIntroTeachersCell", "TLCIntroMembersCell"}},
        {"classroom, level 0, services", [&](auto& p) { p.setClassroomData(classroom); },
         {"TLCIntroTitleCell", "TLCIntroSuitableCell", "TLCIntroTeachersCell", "TLCIntroMembersCell"}},
        {"classroom with a level and about", [&](auto& p) { p.setClassroomData(vipClassroom); },
         {"TLCIntroTitleCell", "TLCIntroVipCell", "TLCourseAboutCell", "TLCIntroMembersCell"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No identifier: the page fetches nothing and shows what it is given.
        std::unique_ptr<TLCIntroViewController> page(TLCIntroViewController::initWithCourseId(QString()));
        // The view has to exist before a record is set, so that the setter works on a real table;
        // until then there are no rows.
        page->loadViewIfNeeded();
        EXPECT_TRUE(page->cellArray().isEmpty());
        c.set(*page);
        EXPECT_EQ(rowNames(*page), c.rows);
        // Asks the table as well as cellArray, since a setter that rebuilt the cells but left the
        // table's own count behind would pass the line above.
        EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), c.rows.size());
    }
    // Gives late requests time to arrive, so that the loop below sees them all.
    tltest::settle();
    // Only the members rows ask (for their empty identifiers); no record is fetched.
    for (const demo::RecordedRequest& request : server_.requests())
        EXPECT_TRUE(request.path.ends_with("/members")) << request.path;
}

// Course sets and classrooms report through one callback with two arguments, plans through
// another. The user is logged in throughout, so a request without the token is the page's choice
// and not a missing login.
TEST_F(IntroPage, EachKindFetchesItsRecordAndReportsIt) {
    serveRecords();
    logIn();
    struct Case {
        const char* name;
        std::function<TLCIntroViewController*()> make;
        const char* path;
        bool sendsToken;
    };
    const Case cases[] = {
        {"course set", [] { return TLCIntroViewController::initWithCourseId(QStringLiteral("5")); }, "/api/course_sets/5",
         false},
        {"plan", [] { return TLCIntroViewController::initWithCProjectId(QStringLiteral("6"), {}); }, "/api/courses/6",
         true},
        {"classroom", [] { return TLCIntroViewController::initWithClassroomId(QStringLiteral("8")); },
         "/api/classrooms/8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLCIntroViewController* page = c.make();
        // Each counter adds a bool, 1 for a non-null record and 0 for null. For the plan the sum
        // the wait looks for is 0 + 0 + 1.
        int setReports = 0, classroomReports = 0, planReports = 0;
        page->courseInfoFetched = [&](auto set, auto classroom) {
            setReports += set != nullptr;
            classroomReports += classroom != nullptr;
        };
        page->projectDataFetched = [&](auto plan) { planReports += plan != nullptr; };
        // Nothing is fetched before the view loads.
        tltest::settle();
        EXPECT_EQ(requestCount("GET", c.path), 0u);
        push(page);
        ASSERT_TRUE(tltest::waitUntil([&] { return setReports + classroomReports + planReports == 1; }));
        // The report has arrived by now, so there is at least one request and back() has an
        // element to return.
        const auto request = server_.requestsTo("GET", c.path).back();
        EXPECT_EQ(request.header("Auth-Token"), c.sendsToken ? kUserToken : "");
        EXPECT_FALSE(page->cellArray().isEmpty());
        // Drops this case's requests before the next case counts its own.
        server_.clearRequests();
    }
}

// The text shown is the message inside the error body. Nothing was on the page beforehand, so
// keeping the rows means the list stays empty.
TEST_F(IntroPage, AFailedFetchShowsTheServersMessageAndKeepsTheRows) {
    reply("GET", "/api/courses/6", R"({"error":{"code":1001,"message":"计划不存在"}})", 404);
    auto* page = push(TLCIntroViewController::initWithCProjectId(QStringLiteral("6"), {}));
    bool reported = false;
    page->projectDataFetched = [&](auto) { reported = true; };
    // The message shows until the clock moves on: no settling here.
    ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == QStringLiteral("计划不存在"); })) << str(hudText());
    // The message on screen proves that the failure has been handled, so a flag still unset means
    // the callback was passed over and not merely late.
    EXPECT_FALSE(reported);
    EXPECT_EQ(page->projectInfoData(), nullptr);
    EXPECT_TRUE(page->cellArray().isEmpty());
}

// The login notification makes an open page fetch its record again, and a deleted page has to stop
// listening.
TEST_F(IntroPage, LoggingInFetchesAgainWithTheNewTokenUntilThePageIsGone) {
    serveRecords();
    auto* page = openPlan();
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/6"));
    EXPECT_EQ(server_.requestsTo("GET", "/api/courses/6").back().header("Auth-Token"), "");
    // The token must be in place before the notification goes out, because the second request is
    // expected to carry it.
    logIn();
    os::NotificationCenter::defaultCenter().post(TLTools::kUserLoginNotification);
    // The count includes the fetch made on opening, so 2 waits for the one caused by the login.
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/6", 2));
    EXPECT_EQ(server_.requestsTo("GET", "/api/courses/6").back().header("Auth-Token"), kUserToken);
    // Seven is the full list for this plan: fetching again must not append a second set of rows.
    EXPECT_EQ(rowNames(*page).size(), 7);

    // Popping leaves the page alive, so the test deletes it itself. Settling afterwards lets
    // remaining work finish before the next notification.
    navigation_->popViewControllerAnimated(false);
    delete page;
    tltest::settle();
    os::NotificationCenter::defaultCenter().post(TLTools::kUserLoginNotification);
    tltest::settle();
    // A page still registered would have raised this to 3.
    EXPECT_EQ(requestCount("GET", "/api/courses/6"), 2u);
}

TEST_F(IntroPage, SiblingPlansMakeASecondSectionUnderItsHeader) {
    serveRecords();
    auto* single = openPlan();
    EXPECT_EQ(single->tableView()->numberOfSections(), 1);

    auto sibling = std::make_shared<TLCProjectData>();
    sibling->courseId = QStringLiteral("61");
    sibling->title = QStringLiteral("进阶计划");
    auto* page = openPlan({sibling});
    ASSERT_EQ(page->tableView()->numberOfSections(), 2);
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(1), 1);
    // Layout runs first so that the header and the row exist when they are asked for.
    page->tableView()->layoutIfNeeded();
    os::View* header = page->tableView()->headerViewForSection(1);
    ASSERT_NE(header, nullptr);
    EXPECT_DOUBLE_EQ(header->frame().height(), 45);
    // findChildren searches all levels, so a size of 1 rules out a second label anywhere below the
    // header.
    auto labels = header->findChildren<os::Label*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(str(labels.first()->text()), "相关学习计划");
    auto* row = dynamic_cast<TLCProjectViewCell*>(page->tableView()->cellForRowAtIndexPath(os::IndexPath{1, 0}));
    ASSERT_NE(row, nullptr);
    // Compares pointers: the row shows the very object passed to the page, not a copy of it.
    EXPECT_EQ(row->projectData(), sibling);
    EXPECT_TRUE(row->shouldShowBorder());
}

// The route names the kind and ends with the record's id, while the statistics event is the same
// for all three. Nothing is popped between cases, so the checks look only at the top page and the
// last event.
TEST_F(IntroPage, TheMembersRowOpensTheMemberListOfEachKind) {
    serveRecords();
    struct Case {
        const char* name;
        std::function<TLCIntroViewController*()> open;
        const char* route;
    };
    const Case cases[] = {
        {"course set", [&] { return openCourseSet(); }, "/mobile/main#/studentlist/courseset/5"},
        {"plan", [&] { return openPlan(); }, "/mobile/main#/studentlist/course/6"},
        {"classroom", [&] { return openClassroom(); }, "/mobile/main#/studentlist/classroom/8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLCIntroViewController* page = c.open();
        tapRow(page, TLCIntroMembersCell::kReuseIdentifier);
        EXPECT_EQ(topWebAddress(), schoolBase() + QString::fromLatin1(c.route));
        EXPECT_EQ(statistics_.eventNames().last(), "courseDetailsPage_introduction_moreCoursesParticipants");
    }
}

TEST_F(IntroPage, TheVipRowAsksForALoginFirst) {
    serveRecords();
    auto* page = openPlan();
    tapRow(page, TLCIntroVipCell::kReuseIdentifier);
    // The event is recorded although the user is not logged in and gets no further than the login
    // screen.
    EXPECT_EQ(statistics_.eventNames().last(), "courseDetailsPage_memberAdvertisements");
    // The login is presented over the root screen and not pushed, so the intro page stays on top
    // of its own stack.
    EXPECT_EQ(topPage(), page);
    auto* login = qobject_cast<os::NavigationController*>(rootScreen()->presentedViewController());
    ASSERT_NE(login, nullptr);
    // value(0) yields null for an empty list, so a navigation controller without pages fails the
    // check and does not crash.
    EXPECT_NE(qobject_cast<TLMLoginViewController*>(login->viewControllers().value(0)), nullptr);
    // The login screen has to go before the second tap, which should reach the web page with
    // nothing presented over it.
    rootScreen()->dismissViewControllerAnimated(false);
    toolstest::drainEvents();

    logIn();
    tapRow(page, TLCIntroVipCell::kReuseIdentifier);
    EXPECT_EQ(topWebAddress(), schoolBase() + QStringLiteral("/mobile/main#/viplist"));
}

// A plan takes the id from its teachers list, a classroom from its headTeacher.
TEST_F(IntroPage, TheTeacherRowOpensTheTeachersProfile) {
    serveRecords();
    tapRow(openPlan(), TLCIntroTeachersCell::kReuseIdentifier);
    EXPECT_EQ(topWebAddress(), schoolBase() + QStringLiteral("/mobile/main#/userinfo/77"));
    tapRow(openClassroom(), TLCIntroTeachersCell::kReuseIdentifier);
    EXPECT_EQ(topWebAddress(), schoolBase() + QStringLiteral("/mobile/main#/userinfo/90"));
}

TEST_F(IntroPage, TheServicesRowShowsThePlansServicesInThePanel) {
    serveRecords();
    auto* page = openPlan();
    tapRow(page, TLServiceCell::kReuseIdentifier);
    // The panel belongs to a shared presenter and is not pushed, which is why the intro page is
    // still the top page at the end.
    auto* panel = qobject_cast<TLDetailServiceView*>(TLModelPresentViewManager::presenter().panel());
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->services().size(), 1);
    EXPECT_EQ(str(panel->services().first()->fullName), "作业批改");
    EXPECT_EQ(topPage(), page);
}

// The opened plan leaves the list and the plan being left joins at the end: plan 6 with siblings
// 61 and 62, on opening 61, hands over 62 and then 6.
TEST_F(IntroPage, ASiblingOpensItsCoursePageWithTheSiblingsSwapped) {
    serveRecords();
    auto first = std::make_shared<TLCProjectData>();
    first->courseId = QStringLiteral("61");
    auto second = std::make_shared<TLCProjectData>();
    second->courseId = QStringLiteral("62");
    auto* page = openPlan({first, second});
    page->didSelectRowAtIndexPath(page->tableView(), os::IndexPath{1, 0});
    toolstest::drainEvents();
    auto* opened = qobject_cast<TLCourseViewController*>(topPage());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(str(opened->courseId()), "61");
    ASSERT_EQ(opened->relatedCProjects().size(), 2);
    EXPECT_EQ(opened->relatedCProjects().at(0), second);
    EXPECT_EQ(opened->relatedCProjects().at(1), page->projectInfoData());
    EXPECT_TRUE(opened->hidesBottomBarWhenPushed());
}

// Offsets above 0 set the top inset to minus the offset, down to -45, the height of the section
// header: 20 gives -20 and 100 gives -45. The callback gets true when such an offset comes with a
// translation of 0 or less, and false when a downward drag has reached -45 or beyond. Offsets -44
// and 0 are the near misses that do neither.
TEST_F(IntroPage, ScrollingReportsDirectionAndKeepsTheHeaderFromSticking) {
    std::unique_ptr<TLCIntroViewController> page(TLCIntroViewController::initWithCourseId(QString()));
    page->loadViewIfNeeded();
    std::vector<bool> calls;
    page->scrollToTopOffset = [&](bool up) { calls.push_back(up); };
    os::TableView* table = page->tableView();
    struct Case {
        double translation;
        double offset;
        std::vector<bool> calls;
        double insetTop;  // NaN: unchanged
    };
    // NaN is not equal even to itself, so the check below has to use isnan.
    const double unchanged = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {10, -45, {false}, unchanged}, {10, -44, {}, unchanged}, {10, -60, {false}, unchanged},
        {0, 20, {true}, -20},          {-5, 45, {true}, -45},    {-5, 100, {true}, -45},
        {-5, 0, {}, unchanged},        {10, 30, {}, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.translation << " / " << c.offset);
        calls.clear();
        // No case writes 7, so finding it afterwards means the inset was left alone.
        table->setContentInset(os::EdgeInsets{7, 0, 0, 0});
        table->panGestureRecognizer()->setTranslation(os::Point{0, c.translation}, page->view());
        table->setContentOffset(os::Point{0, c.offset});
        // Setting the offset may itself report a scroll. Clearing here leaves only the calls made
        // by the explicit one below.
        calls.clear();
        page->scrollViewDidScroll(table);
        EXPECT_EQ(calls, c.calls);
        EXPECT_DOUBLE_EQ(table->contentInset().top, std::isnan(c.insetTop) ? 7 : c.insetTop);
    }
}

}  // namespace
