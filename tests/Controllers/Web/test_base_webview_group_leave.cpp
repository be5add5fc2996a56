// A web host under a group's information page: leaving the group pops back
// to the host, and the route the app installs reloads it.
#include "tests/Controllers/Web/native_page_support.h"

#include "Controllers/Chat/TLCInfoViewController.h"
#include "os/ui/AlertController.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/support/EventLoop.h"

namespace {

// Drives a course leave from its information page and checks what happens to the web host lower in
// the stack. The fixture swaps TLBaseWebviewController::reloadIfWebHost into the installed page
// routes and restores the former set afterwards. The stack tests set the server's reply, open a
// host, call leaveCourse() and then read the top of the stack and the host's load counts.
class WebHostGroupLeave : public webtest::WebHostTest {
protected:
    void SetUp() override {
        webtest::WebHostTest::SetUp();
        tltest::PageRoutes routes = tltest::PageRoutes::installed();
        routes.reloadWebPage = &TLBaseWebviewController::reloadIfWebHost;
        previous_ = tltest::PageRoutes::install(routes);
    }
    void TearDown() override {
        tltest::PageRoutes::install(previous_);
        webtest::WebHostTest::TearDown();
    }
    // Leaves course 1 from its information page on top of the stack.
    void leaveCourse() {
        auto* info = new TLCInfoViewController(QStringLiteral("1"), 1);
        navigation()->pushViewController(info, false);
        tltest::drainEvents();
        info->deleteClass();
        os::ViewController* over = info->presentedViewController();
        // The alert may hang on the page itself or on the navigation controller, so both are
        // tried. A failed ASSERT returns from this helper only, and the calling test carries on.
        auto* alert = qobject_cast<os::AlertController*>(over ? over : navigation()->presentedViewController());
        ASSERT_TRUE(alert);
        alert->tapAction(1);  // "确定"
        // This waits for the request to arrive, not for its answer to be handled, so callers must
        // wait again for the effect they check.
        ASSERT_TRUE(tltest::waitUntil([&] { return !server_.requestsTo("POST", "/mapi_v2/Course/unLearnCourse").empty(); }));
    }
    tltest::PageRoutes previous_;
};

TEST_F(WebHostGroupLeave, LeavingACourseGroupPopsToTheHostAndReloadsIt) {
    server_.setReply("POST", "/mapi_v2/Course/unLearnCourse", 200, "true");
    TLBaseWebviewController* host = openHost(nativePageUrl());
    // With this plain page in between, a pop of just one page would not reach the host.
    navigation()->pushViewController(new os::ViewController, false);
    leaveCourse();
    ASSERT_TRUE(tltest::waitUntil([&] { return top() == host; }, 10000));
    ASSERT_TRUE(waitForLoadsEnded(host, 2));
    EXPECT_EQ(loads(host).started, 2);
}

TEST_F(WebHostGroupLeave, ARefusedLeaveNeitherPopsNorReloads) {
    server_.setReply("POST", "/mapi_v2/Course/unLearnCourse", demo::Reply::error(4030, "未加入课程"));
    TLBaseWebviewController* host = openHost(nativePageUrl());
    leaveCourse();
    // The HUD text shows that the refusal was handled; draining events afterwards lets a wrong pop
    // or reload show itself before the checks.
    ASSERT_TRUE(tltest::waitUntil([&] { return !hudText().isEmpty(); }, 10000));
    tltest::drainEvents();
    EXPECT_TRUE(qobject_cast<TLCInfoViewController*>(top()));
    EXPECT_EQ(loads(host).started, 1);
}

TEST(WebHostReloadRoute, OtherPagesAreLeftAlone) {
    os::ViewController plain;
    TLBaseWebviewController::reloadIfWebHost(&plain);
    TLBaseWebviewController::reloadIfWebHost(nullptr);
    // A view still not loaded shows that the call did not even bring up the other page's view.
    EXPECT_FALSE(plain.isViewLoaded());
}

}  // namespace
