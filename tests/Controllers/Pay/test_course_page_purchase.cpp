// What the course page takes from buying: the banner of a running discount
// campaign that follows the content's scrolling, and one membership reload
// per paid order.
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Explore/TLCIntroViewController.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "os/ui/Screen.h"
#include "tests/Controllers/Pay/pay_test_support.h"

namespace {

// Opens a real course page on the navigation stack and follows two things tied to buying: the
// discount banner and the membership reload. Set replies decide whether the campaign runs, and the
// recorded requests show how often the page asks. Raising the content stops the banner's countdown
// and lowering it starts it again. The paid notification makes the page reload the membership
// once, and a deleted page must no longer react.
class CoursePagePurchase : public paytest::PayPageTest {
protected:
    static constexpr const char* kDiscountPath = "/api/plugins/discount/discounts/1";
    static constexpr const char* kMemberPath = "/api/me/course_members/1";
    TLCourseViewController* openCourse() {
        auto* page = TLCourseViewController::initWithCourseId(QStringLiteral("1"));
        navigation_->pushViewController(page, false);
        toolstest::drainEvents();
        return page;
    }
    // Has to be called before the page opens, because the page asks for the campaign by itself
    // once it is shown.
    void campaign(const char* status) {
        server_.setReply("GET", kDiscountPath, 200,
                         std::string(R"({"id":"1","name":"新年特惠","status":")") + status +
                             R"(","endTime":"2027-01-01T00:00:00+08:00"})");
    }
};

TEST_F(CoursePagePurchase, ARunningCampaignShowsBehindTheContentAndFollowsTheScroll) {
    campaign("running");
    TLCourseViewController* page = openCourse();
    ASSERT_TRUE(tltest::waitUntil([&] { return page->discountView() != nullptr; }, 10000));
    TLDiscountView* banner = page->discountView();
    EXPECT_EQ(banner->nameLabel()->text(), QStringLiteral("【新年特惠】"));
    const double width = os::Screen::main().bounds().width();
    // The banner begins one point above the bannerHeight() line, so its frame overlaps the area
    // above by that point.
    EXPECT_EQ(banner->frame(), os::Rect(0, TLCoursePageContainer::bannerHeight() - 1, width, 40));
    // Index 0 is the back of the view stack; value(0) gives null instead of failing when there are
    // no subviews.
    EXPECT_EQ(page->view()->subviews().value(0), banner);
    EXPECT_TRUE(banner->isCounting());
    ASSERT_TRUE(page->introViewController());
    ASSERT_TRUE(page->introViewController()->scrollToTopOffset);
    page->introViewController()->scrollToTopOffset(true);
    EXPECT_FALSE(banner->hasTimer());
    EXPECT_TRUE(page->isContentRaised());
    page->introViewController()->scrollToTopOffset(false);
    EXPECT_TRUE(banner->isCounting());
    EXPECT_FALSE(page->isContentRaised());
    // One request for the campaign, however often the records come.
    toolstest::settle();
    EXPECT_EQ(requestsTo("GET", kDiscountPath).size(), 1u);
}

TEST_F(CoursePagePurchase, ACampaignNotRunningShowsNothing) {
    campaign("closed");
    TLCourseViewController* page = openCourse();
    ASSERT_TRUE(waitForRequests(server_, "GET", kDiscountPath));
    // The reply may still be on its way when the request is recorded, so a banner is ruled out
    // after settling, not before.
    toolstest::settle();
    EXPECT_EQ(page->discountView(), nullptr);
}

TEST_F(CoursePagePurchase, APaidOrderReloadsTheMembershipOnce) {
    logIn();
    TLCourseViewController* page = openCourse();
    ASSERT_TRUE(waitForRequests(server_, "GET", kMemberPath, 1));
    toolstest::settle();
    ASSERT_EQ(requestsTo("GET", kMemberPath).size(), 1u);
    os::NotificationCenter::defaultCenter().post(TLNotificationNames::kPaySucceedNotification);
    ASSERT_TRUE(waitForRequests(server_, "GET", kMemberPath, 2));
    toolstest::settle();
    EXPECT_EQ(requestsTo("GET", kMemberPath).size(), 2u);
    // Gone, the page asks no more.
    navigation_->popViewControllerAnimated(false);
    // The popped page is still alive and is deleted here by hand; the notification posted
    // afterwards must find no observer of it left.
    delete page;
    toolstest::settle();
    os::NotificationCenter::defaultCenter().post(TLNotificationNames::kPaySucceedNotification);
    toolstest::settle();
    EXPECT_EQ(requestsTo("GET", kMemberPath).size(), 2u);
}

}  // namespace
