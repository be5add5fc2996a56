/*
 * Tests the course page controller end to end: what its initialisers set, the banner above the tab
 * pager, the trial task button, the content that rises over the banner, and the loading of
 * memberships. A case builds a page with one of the init functions for a plan, a course set or a
 * classroom. Cases that depend on records fill the test server through serveRecords first, push
 * the page, and then wait for a request or for a record on the page before they read its views.
 * That order matters, because the replies arrive asynchronously and the banner shows its cover
 * only once the record is in.
 */
#include "Controllers/Explore/TLCIntroViewController.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/Lesson/TLDirectoryViewController.h"
#include "Controllers/Explore/TLReviewsViewController.h"
#include "os/ui/Screen.h"
#include "tests/Controllers/Explore/course_test_support.h"

namespace {

using coursetest::str;


// Reads the text from the pager's own labels in page order, so a wrong title or a wrong order both
// show up. The caller loads the view first.
QStringList pageTabTitles(TLCourseViewController* page) {
    QStringList titles;
    for (int i = 0; i < page->tabPager()->numberOfPages(); ++i)
        titles << page->tabPager()->titleLabelForPage(i)->text();
    return titles;
}

class CoursePage : public coursetest::CourseTest {
protected:
    // Covers the school does not have: the banner keeps its placeholder.
    QString cover(const char* name) const { return server_.urlString(QString::fromLatin1(name)); }
    // The ids belong together: plan 6 is part of course set 5, classroom 8 stands alone, and user
    // 41 is a member of all three. The cases repeat these ids in paths and expectations, so change
    // them in step. Call this before the page is pushed.
    void serveRecords() {
        const std::string setCover = cover("set.png").toStdString();
        const std::string classCover = cover("class.png").toStdString();
        // The first raw literal ends just after the opening quote of the address and the second
        // starts with the closing quote, so the spliced cover becomes a quoted JSON string.
        reply("GET", "/api/course_sets/5", R"({"id":"5","title":"摄影入门","cover":{"large":")" + setCover + R"("}})");
        reply("GET", "/api/courses/6",
              R"({"id":"6","title":"基础计划","courseSet":{"id":"5","title":"摄影入门","cover":{"large":")" + setCover +
                  R"("}}})");
        reply("GET", "/api/classrooms/8", R"({"id":"8","title":"摄影班","cover":{"large":")" + classCover + R"("}})");
        reply("GET", "/api/courses/6/trial_tasks/first", R"({"id":"31","title":"试学 构图","type":"video","isFree":"1","status":"published"})");
        reply("GET", "/api/me/course_members/6", R"({"courseId":"6","userId":"41"})");
        reply("GET", "/api/me/classroom_members/8", R"({"classroomId":"8","userId":"41"})");
        // The course set's membership reply is an array with one entry per joined plan, while the
        // plan and classroom replies are single objects.
        reply("GET", "/api/me/course_sets/5/course_members", R"([{"courseId":"6","userId":"41"}])");
    }
    // Only the identifier is filled in. A title on the page's record therefore has to come from
    // the server, which the classroom banner case uses as its signal that the reply arrived.
    static std::shared_ptr<TLClassroomData> classroom() {
        auto record = std::make_shared<TLClassroomData>();
        record->classroomIdentifier = QStringLiteral("8");
        return record;
    }
};

TEST_F(CoursePage, EachInitialiserKeepsWhatItIsGivenAndFetchesNothing) {
    auto teacher = std::make_shared<TLTeacherData>();
    teacher->nickname = QStringLiteral("王老师");
    auto plan = std::make_shared<TLCProjectData>();
    plan->courseId = QStringLiteral("6");
    // Left without teachers on purpose of the check below: they are set on the plan alone, so
    // finding them on the course set shows that the initialiser carried them over.
    plan->courseSet = std::make_shared<TLCourseInfoData>();
    plan->teachers = {teacher};
    auto sibling = std::make_shared<TLCProjectData>();

    // The factory is a function so that a controller is created inside the loop, under its own
    // trace, rather than when the table is built.
    struct Case {
        const char* name;
        std::function<TLCourseViewController*()> make;
        int type;
        const char* courseId;
        QStringList tabs;
    };
    // A course set has no directory tab, so index 1 is the directory for plans and classrooms but
    // the reviews for a course set.
    const Case cases[] = {
        {"plan by id", [] { return TLCourseViewController::initWithCourseId(QStringLiteral("6")); },
         TLCourseViewController::Course, "6", {"简介", "目录", "评价"}},
        {"plan without id", [] { return TLCourseViewController::initWithCourseId(QString()); },
         TLCourseViewController::Course, "", {"简介", "目录", "评价"}},
        {"course set", [] { return TLCourseViewController::initWithCourseSetId(QStringLiteral("5")); },
         TLCourseViewController::CourseSet, "", {"简介", "评价"}},
        {"classroom", [] { return TLCourseViewController::initWithClassroomData(classroom()); },
         TLCourseViewController::Classroom, "", {"简介", "目录", "评价"}},
        {"plan record", [&] { return TLCourseViewController::initWithCProjectData(plan, {sibling}); },
         TLCourseViewController::Course, "6", {"简介", "目录", "评价"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TLCourseViewController> page(c.make());
        EXPECT_EQ(page->viewType(), c.type);
        EXPECT_EQ(str(page->courseId()), c.courseId);
        EXPECT_TRUE(page->hidesBottomBarWhenPushed());
        // Checked before loadViewIfNeeded: the getters above must work without creating the view.
        EXPECT_FALSE(page->isViewLoaded());
        page->loadViewIfNeeded();
        EXPECT_EQ(pageTabTitles(page.get()), c.tabs);
    }
    std::unique_ptr<TLCourseViewController> fromPlan(TLCourseViewController::initWithCProjectData(plan, {sibling}));
    // Compares pointers, so the page has to hold the plan's own course set record and not a copy
    // of it.
    EXPECT_EQ(fromPlan->courseSetData(), plan->courseSet);
    EXPECT_EQ(fromPlan->courseSetData()->teachers, plan->teachers);
    EXPECT_EQ(fromPlan->relatedCProjects(), QList<std::shared_ptr<TLCProjectData>>{sibling});
    EXPECT_EQ(str(TLCourseViewController::initWithCourseSetId(QStringLiteral("5"))->courseSetId()), "5");
}

TEST_F(CoursePage, TheBannerSitsOverTheTabsAndShowsTheIntrosRecord) {
    serveRecords();
    auto* page = push(TLCourseViewController::initWithCourseSetId(QStringLiteral("5")));
    const double width = os::Screen::main().bounds().width();
    // The banner has a 16:9 shape: a screen 320 points wide gives a height of 180, and the pager
    // starts at exactly that y.
    EXPECT_EQ(page->bannerView()->frame(), os::Rect(0, 0, width, width * 9 / 16));
    EXPECT_DOUBLE_EQ(page->tabPager()->view()->frame().y(), width * 9 / 16);
    TLCIntroViewController* intro = page->introViewController();
    ASSERT_NE(intro, nullptr);
    // For a course set page the intro's courseId carries the course set's id, here 5, not a plan
    // id.
    EXPECT_EQ(str(intro->courseId()), "5");
    ASSERT_TRUE(tltest::waitUntil([&] { return page->courseSetData() != nullptr; }));
    EXPECT_EQ(str(page->banner()->bannerImage()->imageURL().toString()), str(cover("set.png")));
    // A course set without trial task or progress shows its cover only.
    EXPECT_TRUE(page->banner()->startLearningButton()->hidden());
}

TEST_F(CoursePage, APlansBannerOffersItsFirstTrialTask) {
    serveRecords();
    auto* page = push(TLCourseViewController::initWithCourseId(QStringLiteral("6")));
    ASSERT_TRUE(waitForRequest("GET", "/api/courses/6/trial_tasks/first"));
    // The trial task and the course set are separate pieces of data, so the wait covers both;
    // settling afterwards lets outstanding work finish before the labels are read.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->trialTask() && page->courseSetData(); }));
    tltest::settle();
    EXPECT_EQ(str(page->banner()->startLearningButton()->titleForState(os::ControlStateNormal)), "开始试学");
    EXPECT_EQ(str(page->banner()->lastLessonTitle()->text()), "试学 构图");

    // The button opens the directory and starts the trial task there.
    page->banner()->startLearningButton()->sendActionsForControlEvents(os::ControlEventTouchUpInside);
    toolstest::drainEvents();
    // Index 1 is the directory on a plan page.
    EXPECT_EQ(page->tabPager()->currentPage(), 1);
    auto* directory = qobject_cast<TLDirectoryViewController*>(page->tabPageIfLoaded(1));
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(str(directory->courseId()), "6");
    // Nobody is logged in: the trial task asks for the login first.
    EXPECT_TRUE(rootScreen()->presentedViewController());
}

TEST_F(CoursePage, AClassroomBannerIsItsCover) {
    serveRecords();
    auto* page = push(TLCourseViewController::initWithClassroomData(classroom()));
    ASSERT_TRUE(waitForRequest("GET", "/api/classrooms/8"));
    // The page already holds the record passed to the initialiser, so classroomData can be read at
    // once; only the title tells that the server's answer has been taken in.
    ASSERT_TRUE(tltest::waitUntil([&] { return page->classroomData()->title == QStringLiteral("摄影班"); }));
    EXPECT_EQ(str(page->banner()->bannerImage()->imageURL().toString()), str(cover("class.png")));
    // A classroom banner has no button at all, whereas a course set's banner has one that is
    // hidden.
    EXPECT_EQ(page->banner()->startLearningButton(), nullptr);
    EXPECT_EQ(requestCount("GET", "/api/courses/6/trial_tasks/first"), 0u);
}

TEST_F(CoursePage, ContentRisesOverTheBannerAndComesBack) {
    serveRecords();
    auto* page = push(TLCourseViewController::initWithCourseSetId(QStringLiteral("5")));
    const double banner = TLCoursePageContainer::bannerHeight();
    TLCIntroViewController* intro = page->introViewController();
    ASSERT_NE(intro, nullptr);
    // The page must have installed this callback on the intro. Calling it directly stands in for
    // scrolling: true raises the content, false lowers it.
    ASSERT_TRUE(intro->scrollToTopOffset);
    intro->scrollToTopOffset(true);
    toolstest::drainEvents();
    EXPECT_TRUE(page->isContentRaised());
    EXPECT_DOUBLE_EQ(page->tabPager()->view()->frame().y(), 0);
    // A visitor: the content reaches down to the join bar.
    ASSERT_FALSE(page->joinBar()->hidden());
    // Raised content starts at y 0 and ends where the join bar begins, so its height is the page's
    // height less the bar.
    EXPECT_DOUBLE_EQ(page->tabPager()->view()->frame().height(),
                     page->view()->bounds().height() - TLCoursePageContainer::kJoinBarHeight);
    intro->scrollToTopOffset(false);
    toolstest::drainEvents();
    EXPECT_DOUBLE_EQ(page->tabPager()->view()->frame().y(), banner);

    // While the banner is held (a player in it) the content stays.
    page->setBannerHeld(true);
    // The same kind of request as the raise above, but the held banner must win and leave the
    // pager below it.
    page->subControllerScrollDistance(true);
    EXPECT_DOUBLE_EQ(page->tabPager()->view()->frame().y(), banner);
}

TEST_F(CoursePage, MembershipIsReloadedOnCourseDeleteOutWhileThePageLives) {
    serveRecords();
    // Without a login no membership is requested, as the next case shows, so the waits below would
    // fail.
    logIn();
    struct Case {
        const char* name;
        std::function<TLCourseViewController*()> make;
        const char* path;
    };
    const Case cases[] = {
        {"plan", [] { return TLCourseViewController::initWithCourseId(QStringLiteral("6")); },
         "/api/me/course_members/6"},
        {"classroom", [] { return TLCourseViewController::initWithClassroomData(classroom()); },
         "/api/me/classroom_members/8"},
        {"course set", [] { return TLCourseViewController::initWithCourseSetId(QStringLiteral("5")); },
         "/api/me/course_sets/5/course_members"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the request log so that counts start from zero for this page kind: loading makes
        // one request, the notification a second.
        server_.clearRequests();
        auto* page = push(c.make());
        ASSERT_TRUE(waitForRequest("GET", c.path));
        ASSERT_TRUE(tltest::waitUntil([&] { return page->memberData() != nullptr; }));
        EXPECT_EQ(server_.requestsTo("GET", c.path).back().header("Auth-Token"), kUserToken);
        os::NotificationCenter::defaultCenter().post(TLCourseViewController::kCourseDeleteOutNotification);
        ASSERT_TRUE(waitForRequest("GET", c.path, 2));

        navigation_->popViewControllerAnimated(false);
        // The popped page is deleted by hand, and settling lets its teardown finish before the
        // next post.
        delete page;
        tltest::settle();
        // A destroyed page must have stopped observing. A leftover observer would send a third
        // request or touch freed memory; the count has to stay at 2.
        os::NotificationCenter::defaultCenter().post(TLCourseViewController::kCourseDeleteOutNotification);
        tltest::settle();
        EXPECT_EQ(requestCount("GET", c.path), 2u);
    }
}

TEST_F(CoursePage, NobodyLoggedInAsksForNoMembership) {
    serveRecords();
    auto* page = push(TLCourseViewController::initWithCourseId(QStringLiteral("6")));
    // Posting as well as pushing covers both routes to a membership request, the first load and
    // the reload.
    os::NotificationCenter::defaultCenter().post(TLCourseViewController::kCourseDeleteOutNotification);
    tltest::settle();
    EXPECT_EQ(requestCount("GET", "/api/me/course_members/6"), 0u);
    EXPECT_EQ(page->memberData(), nullptr);
}

TEST_F(CoursePage, TheTabsAreTheIntroTheDirectoryAndTheReviewsOfThePagesKind) {
    serveRecords();
    auto* page = push(TLCourseViewController::initWithClassroomData(classroom()));
    // Selecting a tab brings its controller into being; without this, tabPageIfLoaded could have
    // nothing to return for pages 1 and 2.
    for (int i : {1, 2}) {
        page->tabPager()->selectPage(i, false);
        toolstest::drainEvents();
    }
    auto* directory = qobject_cast<TLDirectoryViewController*>(page->tabPageIfLoaded(1));
    auto* reviews = qobject_cast<TLReviewsViewController*>(page->tabPageIfLoaded(2));
    ASSERT_NE(directory, nullptr);
    ASSERT_NE(reviews, nullptr);
    EXPECT_EQ(str(directory->classroomId()), "8");
    EXPECT_EQ(str(reviews->classroomId()), "8");
    // The reviews tab needs the same callback as the intro, so that scrolling in a tab other than
    // the first raises the content too.
    ASSERT_TRUE(reviews->scrollToTopOffset);
    reviews->scrollToTopOffset(true);
    toolstest::drainEvents();
    EXPECT_TRUE(page->isContentRaised());
}

}  // namespace
