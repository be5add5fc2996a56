/*
 * Follows the course page's join, started by joinAction or by the button in the bottom bar, to its
 * outcomes: the plan chooser, the visitor's alert, a membership or the order page. The demo school
 * answers the requests, and a test replaces single replies before it pushes the page that depends
 * on them. It then acts, waits for a request or for a change of page state, and checks which joins
 * were posted and which page is on top. Requests add up over a whole test, so a page opened a
 * second time has to wait for request number two.
 */
#include "Controllers/Common/TLCJoinView.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "Controllers/Order/OrderRoutes.h"
#include "Controllers/Order/TLConfirmOrderViewController.h"
#include "Controllers/Pay/PayRoutes.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/AlertController.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationBar.h"
#include "tests/Controllers/Explore/course_test_support.h"

namespace {

using os::Rect;

// The course page's join action against the demo school, with the app's
// own page routes: course set 1 offers the free plan 1 and the plan 2 at
// 199.00, course set 2 the one plan 3; classroom 1 costs 259.00.
class CourseJoin : public coursetest::CourseTest {
protected:
    static constexpr const char* kGuestToken = "demo-guest-token";

    // With the order and pay routes installed a join can really open the order page. The guest
    // token goes into the standard defaults, from where a visitor's purchase takes it.
    void SetUp() override {
        coursetest::CourseTest::SetUp();
        installOrderRoutes();
        installPayRoutes();
        os::UserDefaults::standard().setValue(TLConfig::kGuestUserTokenKey, QString::fromLatin1(kGuestToken));
    }
    // The standard defaults outlive the test, so the token is removed here; otherwise later tests
    // in the same process would find it.
    void TearDown() override {
        os::UserDefaults::standard().remove(TLConfig::kGuestUserTokenKey);
        coursetest::CourseTest::TearDown();
    }

    // Null both when no panel is up and when the panel is of another kind, so tests can wait on it
    // for opening as well as for closing.
    static TLCJoinView* chooser() {
        return qobject_cast<TLCJoinView*>(TLModelPresentViewManager::presenter().panel());
    }
    // The index is the plan's zero-based place in the chooser: index 1 is the second plan offered.
    static os::Button* planButton(TLCJoinView* view, int index) {
        return qobject_cast<os::Button*>(view->projectsList()->viewWithTag(TLCJoinView::kProjectButtonTagBase + index));
    }
    // The school answers a join with no membership: the item is not bought yet.
    void notAMemberOf(const std::string& path) { reply("POST", path, "{}"); }
    // Before joining, the user is a member of nothing the pages show.
    void aMemberOfNothing() {
        for (const char* path : {"/api/me/course_members/1", "/api/me/course_members/2", "/api/me/course_members/3",
                                 "/api/me/classroom_members/1"})
            reply("GET", path, "{}");
        // A course set's membership is asked for as a list, so "none" is an empty array here and
        // an empty object above.
        for (const char* path : {"/api/me/course_sets/1/course_members", "/api/me/course_sets/2/course_members"})
            reply("GET", path, "[]");
    }

    TLConfirmOrderViewController* orderPage() const {
        return qobject_cast<TLConfirmOrderViewController*>(topPage());
    }
    // The order page opens only after the school has answered the join, so seeing the POST arrive
    // is not enough and the top page is polled.
    bool waitForOrderPage() const {
        return tltest::waitUntil([&] { return orderPage() != nullptr; }, 10000);
    }
    os::AlertController* visitorAlert() const { return alertOn(navigation_); }
};

// Course set 1 has two plans, so joinAction opens the chooser instead of posting a join; the POST
// follows the confirm button and goes to the plan picked there.
TEST_F(CourseJoin, SeveralPlansAreOfferedInTheChooserAndAPricedOneIsBought) {
    logIn();
    notAMemberOf("/api/courses/2/members");
    auto* page = push(TLCourseViewController::initWithCourseSetId(QStringLiteral("1")));
    page->joinAction();
    ASSERT_TRUE(tltest::waitUntil([] { return chooser() != nullptr; }, 10000));
    TLCJoinView* view = chooser();
    ASSERT_EQ(view->projectsArray().size(), 2);
    // The first plan is selected from the start, and opening the chooser has not joined it yet.
    EXPECT_EQ(view->selectedProject()->courseId, QStringLiteral("1"));
    EXPECT_EQ(requestCount("POST", "/api/courses/1/members"), 0u);

    ASSERT_NE(os::synth::tap(planButton(view, 1)), nullptr);
    ASSERT_NE(os::synth::tap(view->confirmButton()), nullptr);
    ASSERT_TRUE(waitForRequest("POST", "/api/courses/2/members"));
    EXPECT_EQ(server_.requestsTo("POST", "/api/courses/2/members").back().header("X-Auth-Token"), kUserToken);
    ASSERT_TRUE(waitForOrderPage());
    TLConfirmOrderViewController* order = orderPage();
    EXPECT_EQ(order->projectData()->courseId, QStringLiteral("2"));
    EXPECT_EQ(order->projectData()->price, QStringLiteral("199.00"));
    // The order page gets both records: the chosen plan 2 and the course set 1 it belongs to.
    ASSERT_NE(order->courseInfoData(), nullptr);
    EXPECT_EQ(order->courseInfoData()->courseId, QStringLiteral("1"));
    EXPECT_EQ(requestCount("POST", "/api/courses/1/members"), 0u);
}

TEST_F(CourseJoin, CancellingTheChooserJoinsNothing) {
    logIn();
    auto* page = push(TLCourseViewController::initWithCourseSetId(QStringLiteral("1")));
    page->joinAction();
    ASSERT_TRUE(tltest::waitUntil([] { return chooser() != nullptr; }, 10000));
    os::synth::tap(chooser()->cancelButton());
    ASSERT_TRUE(tltest::waitUntil([] { return chooser() == nullptr; }, 10000));
    // Gives a join sent by mistake the time to reach the server; without this wait the zero counts
    // below would prove little.
    tltest::settle();
    EXPECT_EQ(requestCount("POST", "/api/courses/1/members"), 0u);
    EXPECT_EQ(requestCount("POST", "/api/courses/2/members"), 0u);
    EXPECT_EQ(topPage(), page);
}

TEST_F(CourseJoin, AJoinThatGivesMembershipOpensNoOrder) {
    // The demo school makes the user a member of plan 3 (course set 2's
    // only plan: no chooser) and of the free plan 1.
    struct Row {
        const char* name;
        std::function<TLCourseViewController*()> make;
        const char* joinPath;
    };
    auto freePlan = std::make_shared<TLCProjectData>();
    freePlan->courseId = QStringLiteral("1");
    freePlan->isFree = QStringLiteral("1");
    const Row rows[] = {
        {"one plan", [] { return TLCourseViewController::initWithCourseSetId(QStringLiteral("2")); },
         "/api/courses/3/members"},
        {"a plan's page", [freePlan] { return TLCourseViewController::initWithCProjectData(freePlan, {}); },
         "/api/courses/1/members"},
    };
    // Logged in, so that the visitor's question does not come before the join.
    logIn();
    aMemberOfNothing();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* page = push(row.make());
        tltest::settle();
        // The wait below looks for a membership to appear; if one were there already, it would end
        // at once and show nothing about the join.
        ASSERT_EQ(page->memberData(), nullptr);
        page->joinAction();
        ASSERT_TRUE(tltest::waitUntil([&] { return page->memberData() != nullptr; }, 10000));
        EXPECT_EQ(requestCount("POST", row.joinPath), 1u);
        EXPECT_EQ(chooser(), nullptr);
        // An order page opened by mistake would appear only after the reply, so the page gets time
        // to settle before the top page is compared.
        tltest::settle();
        EXPECT_EQ(topPage(), page);
        // Back to the root, so that the next row's page does not sit on top of this one.
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

// There is no logIn here: each joinAction puts up the alert at once, and no join is posted until
// the second action is tapped. The first round cancels, the second goes on to the order page.
TEST_F(CourseJoin, AVisitorIsAskedFirstAndBuysWithTheGuestToken) {
    notAMemberOf("/api/classrooms/1/members");
    auto classroom = std::make_shared<TLClassroomData>();
    classroom->classroomIdentifier = QStringLiteral("1");
    classroom->price = QStringLiteral("259.00");
    auto* page = push(TLCourseViewController::initWithClassroomData(classroom));

    page->joinAction();
    ASSERT_NE(visitorAlert(), nullptr);
    EXPECT_EQ(visitorAlert()->message(), QStringLiteral("你想要以游客身份购买吗"));
    visitorAlert()->tapAction(0);  // "取消"
    tltest::settle();
    EXPECT_EQ(requestCount("POST", "/api/classrooms/1/members"), 0u);

    page->joinAction();
    ASSERT_NE(visitorAlert(), nullptr);
    visitorAlert()->tapAction(1);  // "确定"
    ASSERT_TRUE(waitForRequest("POST", "/api/classrooms/1/members"));
    // The classroom join carries the guest token in "Auth-Token"; the course joins are checked for
    // "X-Auth-Token" instead.
    EXPECT_EQ(server_.requestsTo("POST", "/api/classrooms/1/members").back().header("Auth-Token"), kGuestToken);
    ASSERT_TRUE(waitForOrderPage());
    // A classroom has no plan, so the order page holds the classroom record alone.
    EXPECT_EQ(orderPage()->projectData(), nullptr);
    ASSERT_NE(orderPage()->classroomData(), nullptr);
    EXPECT_EQ(orderPage()->classroomData()->classroomIdentifier, QStringLiteral("1"));
}

// Two ways a join can end without an order: a free plan whose reply holds no membership, and a
// priced plan whose join fails. The empty reply that leads to the order page for a priced item
// must not do so for a free one.
TEST_F(CourseJoin, AFreeItemWithoutMembershipOrAFailedJoinOpensNoOrder) {
    logIn();
    aMemberOfNothing();
    auto freePlan = std::make_shared<TLCProjectData>();
    freePlan->courseId = QStringLiteral("1");
    freePlan->isFree = QStringLiteral("1");
    notAMemberOf("/api/courses/1/members");
    auto* page = push(TLCourseViewController::initWithCProjectData(freePlan, {}));
    tltest::settle();
    page->joinAction();
    ASSERT_TRUE(waitForRequest("POST", "/api/courses/1/members"));
    EXPECT_EQ(topPage(), page);
    EXPECT_EQ(page->memberData(), nullptr);

    // A priced plan the school refuses: its message, no order.
    auto pricedPlan = std::make_shared<TLCProjectData>();
    pricedPlan->courseId = QStringLiteral("2");
    pricedPlan->isFree = QStringLiteral("0");
    server_.setReply("POST", "/api/courses/2/members", demo::Reply::error(4003, "课程已关闭"));
    navigation_->popToRootViewControllerAnimated(false);
    page = push(TLCourseViewController::initWithCProjectData(pricedPlan, {}));
    page->joinAction();
    // The message on the HUD marks the point where the failure has been handled, so the check of
    // the top page comes after it.
    ASSERT_TRUE(tltest::waitUntil([&] { return hudText() == QStringLiteral("课程已关闭"); }, 10000));
    EXPECT_EQ(topPage(), page);
}

// The bottom bar of the course page offers "加入学习" to a non-member only.
bool joinBarShown(TLCoursePageContainer* page) {
    // The title is part of the test because a course set's member sees the same bar with "进入学习" on
    // its button; a visible bar alone does not mean that joining is offered.
    return page->joinBar() && !page->joinBar()->hidden() && page->joinButton()->currentTitle() == QStringLiteral("加入学习");
}

// Opens the same free plan twice, first as its member and then, once the replies have been
// replaced, as a non-member who joins through the bar.
TEST_F(CourseJoin, TheJoinBarShowsToANonMemberOnlyAndJoins) {
    auto plan = std::make_shared<TLCProjectData>();
    plan->courseId = QStringLiteral("1");
    plan->isFree = QStringLiteral("1");

    // The app's bars are opaque: the page lies below the navigation bar.
    navigation_->navigationBar()->setTranslucent(false);
    // A member of plan 1 (the demo school's student): no bar.
    logIn();
    auto* page = push(TLCourseViewController::initWithCProjectData(plan, {}));
    ASSERT_TRUE(waitForRequest("GET", "/api/me/course_members/1"));
    ASSERT_NE(page->memberData(), nullptr);
    EXPECT_FALSE(joinBarShown(page));
    navigation_->popToRootViewControllerAnimated(false);
    toolstest::drainEvents();

    // A non-member sees the bar above the content; its button joins, and the bar goes.
    aMemberOfNothing();
    page = push(TLCourseViewController::initWithCProjectData(plan, {}));
    // The first page's membership request is counted too, so this page's own is the second.
    ASSERT_TRUE(waitForRequest("GET", "/api/me/course_members/1", 2));
    ASSERT_TRUE(joinBarShown(page));
    // The frames are compared only after a layout pass; before it they may not match the view's
    // present size.
    page->view()->layoutIfNeeded();
    // The bar ends at the bottom of the page's view, and the tabs' content must end at or above
    // the bar's top, so the bar covers none of it.
    EXPECT_EQ(page->joinBar()->frame().maxY(), page->view()->bounds().height());
    EXPECT_LE(page->tabPager()->view()->frame().maxY(), page->joinBar()->frame().y());
    // The whole bar shows in the window, along its bottom edge.
    const Rect inWindow = page->joinBar()->convertRectToView(page->joinBar()->bounds(), window());
    // The window is 375 by 667, so the bar starts at 667 less its own height and spans the full
    // width.
    EXPECT_EQ(inWindow, Rect(0, 667 - TLCoursePageContainer::kJoinBarHeight, 375, TLCoursePageContainer::kJoinBarHeight));
    ASSERT_NE(os::synth::tap(page->joinButton()), nullptr);
    ASSERT_TRUE(tltest::waitUntil([&] { return page->memberData() != nullptr; }, 10000));
    EXPECT_EQ(requestCount("POST", "/api/courses/1/members"), 1u);
    EXPECT_FALSE(joinBarShown(page));
}

TEST_F(CourseJoin, AVisitorGetsTheJoinBarWhoseButtonAsksFirst) {
    navigation_->navigationBar()->setTranslucent(false);
    auto* page = push(TLCourseViewController::initWithCourseSetId(QStringLiteral("2")));
    tltest::settle();
    ASSERT_TRUE(joinBarShown(page));
    EXPECT_EQ(page->joinBar()->convertRectToView(page->joinBar()->bounds(), window()),
              Rect(0, 667 - TLCoursePageContainer::kJoinBarHeight, 375, TLCoursePageContainer::kJoinBarHeight))
        << "the bar lies along the window's bottom edge";
    // Course set 2 has a single plan, so after the alert the join goes straight to plan 3 with no
    // chooser between.
    ASSERT_NE(os::synth::tap(page->joinButton()), nullptr);
    ASSERT_NE(visitorAlert(), nullptr);
    EXPECT_EQ(visitorAlert()->message(), QStringLiteral("你想要以游客身份购买吗"));
    visitorAlert()->tapAction(1);  // "确定": the guest buys
    ASSERT_TRUE(waitForRequest("POST", "/api/courses/3/members"));
    EXPECT_EQ(server_.requestsTo("POST", "/api/courses/3/members").back().header("X-Auth-Token"), kGuestToken);
}

// This page takes the membership from the same bundle reply as the course. The "member" entry
// decides about the bar: with it the bar offers no join, without it the bar does.
TEST_F(CourseJoin, TheSecondGenerationsPageShowsTheBarToANonMemberOfItsBundle) {
    logIn();
    const std::string bundlePath = "/mapi_v2/Course/getCourse";
    // Both pages open from a record that holds just the id; the rest comes from whatever bundle
    // reply is set at that moment, so reply() has to be called before open().
    auto open = [&] {
        return push(new V9TLCourseViewController(V9TLCourseData::modelFromJSON(QJsonObject{{"id", "7"}})));
    };
    reply("POST", bundlePath, R"({"course": {"id": "7", "title": "七"}, "member": {"id": "9", "courseId": "7", "userId": "41"}})");
    auto* member = open();
    // Waiting for the bundle comes first: until it is there, a missing join bar would say nothing
    // about the membership.
    ASSERT_TRUE(tltest::waitUntil([&] { return member->courseAllData() != nullptr; }, 10000));
    EXPECT_FALSE(joinBarShown(member));
    navigation_->popToRootViewControllerAnimated(false);
    toolstest::drainEvents();

    reply("POST", bundlePath, R"({"course": {"id": "7", "title": "七"}})");
    // This reply holds a membership, which is why the bar stops offering the join once it has been
    // received.
    reply("POST", "/api/courses/7/members", R"({"id": "11", "courseId": "7", "userId": "41"})");
    auto* visitor = open();
    ASSERT_TRUE(tltest::waitUntil([&] { return visitor->courseAllData() != nullptr; }, 10000));
    ASSERT_TRUE(joinBarShown(visitor)) << "no member in the bundle";
    ASSERT_NE(os::synth::tap(visitor->joinButton()), nullptr);
    ASSERT_TRUE(waitForRequest("POST", "/api/courses/7/members"));
    EXPECT_EQ(server_.requestsTo("POST", "/api/courses/7/members").back().header("X-Auth-Token"), kUserToken);
    // The server has the request before the page has the answer, so the change in the bar is
    // waited for and not read directly.
    EXPECT_TRUE(tltest::waitUntil([&] { return !joinBarShown(visitor); }, 10000));
}

}  // namespace

// A course set has no directory: its member (the demo student of course
// set 3, by plan 5) is led from the bar to the plan's page; a non-member of
// the set is offered the join instead.
TEST_F(CourseJoin, ACourseSetsMemberEntersThePlanFromTheBar) {
    logIn();
    auto* page = push(TLCourseViewController::initWithCourseSetId(QStringLiteral("3")));
    ASSERT_TRUE(waitForRequest("GET", "/api/me/course_sets/3/course_members"));
    ASSERT_TRUE(tltest::waitUntil([&] { return page->memberData() != nullptr; }, 10000));
    ASSERT_FALSE(page->joinBar()->hidden()) << "a member has a way to the plan";
    EXPECT_EQ(page->joinButton()->currentTitle(), QStringLiteral("进入学习"));
    ASSERT_NE(os::synth::tap(page->joinButton()), nullptr);
    // The plan's page is on top as soon as the tap returns, so no wait is needed here.
    auto* plan = qobject_cast<TLCourseViewController*>(topPage());
    ASSERT_NE(plan, nullptr) << "the plan's page opens";
    // The new page is of the same class as the one below it; the view type and the course id 5
    // tell the plan's page from that of course set 3.
    EXPECT_EQ(plan->viewType(), int(TLCourseViewController::Course));
    EXPECT_EQ(plan->courseId(), QStringLiteral("5"));
    EXPECT_EQ(requestCount("POST", "/api/courses/5/members"), 0u) << "entering joins nothing";
    navigation_->popToRootViewControllerAnimated(false);
    toolstest::drainEvents();

    // The emptied list turns the same user into a non-member for the second page. It has to be set
    // before the push, as the page asks while it opens.
    reply("GET", "/api/me/course_sets/3/course_members", "[]");
    page = push(TLCourseViewController::initWithCourseSetId(QStringLiteral("3")));
    ASSERT_TRUE(waitForRequest("GET", "/api/me/course_sets/3/course_members", 2));
    ASSERT_TRUE(tltest::waitUntil([&] { return joinBarShown(page); }, 10000)) << "a non-member joins";
}
