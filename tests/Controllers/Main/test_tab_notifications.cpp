// "UserLogout" and "AbnormalLogin" as the root tab controllers answer them.
#include "os/ui/AlertController.h"
#include "tests/Controllers/Main/tab_test_support.h"

namespace {

using tabtest::Generation;

using TabNotificationTest = tabtest::TabTest;

// Sends the logout and abnormal-login notifications to the root tabs and checks the selected tab,
// the alert and the login state that follow. On logout the first generation keeps its tab and the
// second goes to index 1. An abnormal login shows an alert with a single button in both
// generations, and the user stays logged in until that button is tapped. The logout tests read the
// selected index right after the post, so the tabs must answer within the call; the alert tests
// drain events before they look.
TEST_F(TabNotificationTest, LogoutChangesNoTabInTheFirstGeneration) {
    TLRootTabViewController* tabs = installNew(Generation::First);
    for (int index : {0, 2, 3}) {
        tabs->setSelectedIndex(index);
        os::NotificationCenter::defaultCenter().post(TLTools::kUserLogoutNotification);
        EXPECT_EQ(tabs->selectedIndex(), index);
    }
}

TEST_F(TabNotificationTest, LogoutSelectsTheMeTabInTheSecondGeneration) {
    TLRootTabViewController* tabs = installNew(Generation::Second);
    // Index 1 is left out because starting there could not tell a move to that tab from no move at
    // all.
    for (int index : {0, 2, 3}) {
        tabs->setSelectedIndex(index);
        os::NotificationCenter::defaultCenter().post(TLTools::kUserLogoutNotification);
        EXPECT_EQ(tabs->selectedIndex(), 1);
    }
    // Only that name does it.
    tabs->setSelectedIndex(3);
    // The handler is called directly, so this tests its own check of the notification's name,
    // whatever names it is registered for.
    tabs->userLoginStateChange(os::Notification{TLTools::kUserLoginNotification, {}, {}});
    EXPECT_EQ(tabs->selectedIndex(), 3);
}

TEST_F(TabNotificationTest, TheRealLogoutSelectsMeAfterTheUserIsGone) {
    logIn();
    TLRootTabViewController* tabs = installNew(Generation::Second);
    tabs->setSelectedIndex(3);
    TLConfig* config = TLConfig::sharedConfig();
    // The test posts nothing itself here; the move to index 1 has to come from the logout action.
    TLTools::userLogoutActionWithUserData(config->userData(), config->userToken());
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(false));
}

class AbnormalLoginTest : public tabtest::TabTest, public ::testing::WithParamInterface<Generation> {};

TEST_P(AbnormalLoginTest, AnAlertThenLogout) {
    logIn();
    TLRootTabViewController* tabs = installNew(GetParam());
    // Created before the post so that it records a logout sent too early; it must still be empty
    // while the alert is up and hold exactly one after the tap.
    toolstest::PostedNotifications logouts(TLTools::kUserLogoutNotification);
    os::NotificationCenter::defaultCenter().post(TLRootTabViewController::kAbnormalLoginNotification);
    toolstest::drainEvents();
    os::AlertController* alert = alertOn(tabs);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->alertTitle().isEmpty());
    EXPECT_EQ(alert->message(), QStringLiteral("帐号异常登录"));
    ASSERT_EQ(alert->actions().size(), 1);
    EXPECT_EQ(alert->actions().first().title, QStringLiteral("知道了"));
    // Still logged in until the button is tapped.
    EXPECT_FALSE(TLTools::shouldLoginFirstByPresentingView(false));
    EXPECT_TRUE(logouts.posted.empty());

    alert->tapAction(0);
    toolstest::drainEvents();
    // The tap must also take the alert down, leaving nothing presented over the tabs.
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(false));
    EXPECT_EQ(logouts.posted.size(), 1u);
    // The school is told, with the token the user had.
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mapi_v2/User/logout"));
    EXPECT_EQ(requestsTo("POST", "/mapi_v2/User/logout").front().header("token"), kUserToken);
}

TEST_P(AbnormalLoginTest, TheAlertComesOverWhatTheTabsPresent) {
    logIn();
    TLRootTabViewController* tabs = installNew(GetParam());
    auto* covering = new os::ViewController;
    tabs->presentViewController(covering, false);
    os::NotificationCenter::defaultCenter().post(TLRootTabViewController::kAbnormalLoginNotification);
    toolstest::drainEvents();
    // The tabs already present the covering page, so the alert is expected on that page, at the
    // top of the chain, and not on the tabs themselves.
    os::AlertController* alert = alertOn(covering);
    ASSERT_NE(alert, nullptr);
    alert->tapAction(0);
    toolstest::drainEvents();
    EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(false));
}

INSTANTIATE_TEST_SUITE_P(Generations, AbnormalLoginTest, ::testing::Values(Generation::First, Generation::Second),
                         [](const auto& info) { return std::string(tabtest::nameOf(info.param)); });

}  // namespace
