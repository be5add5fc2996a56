// TLTools shows what it must through the installed screen hooks and resets
// what lies above it through the registered session resets: here with
// doubles, and no screen linked in.

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLScreenHooks.h"
#include "Helpers/TLSessionResets.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Application.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"
#include "tests/support/EventLoop.h"
#include "tests/support/KeyWindowDelegate.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A school where nothing listens (the discard port, which no test binds).
const QString kUnreachableSchool = QStringLiteral("http://127.0.0.1:9/");

class ScreenHooksTest : public tltest::DataRootTest {
protected:
    // The members are initialised before this body runs, so the application and its window
    // delegate already exist when the doubles go in.
    ScreenHooksTest() {
        TLConfig::resetSharedConfig();
        TLNetAPIClient::resetSharedClient();
        TLSessionResets::clear();
        TLScreenHooks doubles;
        // Each double only records its call in order. This one returns null, so no tab screen has
        // to be built.
        doubles.makeRootTab = [this](bool, const std::optional<QJsonArray>&) -> os::TabBarController* {
            calls.push_back("root tab");
            return nullptr;
        };
        doubles.presentLoginPage = [this](os::ViewController* host) {
            calls.push_back("login page");
            loginHost = host;
        };
        doubles.showLoading = [this] { calls.push_back("loading"); };
        doubles.dismissHUD = [this] { calls.push_back("dismiss"); };
        doubles.showText = [this](const QString& text) { calls.push_back("text " + text.toStdString()); };
        // The dismiss block is dropped, so nothing that waits for the message to close will run in
        // these tests.
        doubles.showErrorMessage = [this](const QString& text, TLScreenHooks::DismissBlock) {
            calls.push_back("error " + text.toStdString());
        };
        // The hooks in place until now are kept for the destructor to put back.
        previous_ = TLScreenHooks::install(std::move(doubles));
    }
    // The doubles capture this fixture, so they are taken out before anything else is torn down.
    // The application is then destroyed by hand, because left to the member destructors it would
    // go only after the settling and the resets below.
    ~ScreenHooksTest() override {
        TLScreenHooks::install(std::move(previous_));
        TLSessionResets::clear();
        app_.reset();
        tltest::settle();
        TLNetAPIClient::resetSharedClient();
        TLConfig::resetSharedConfig();
    }

    // Valid only while app_ lives, as the application owns the delegate.
    os::ViewController* rootScreen() const { return delegate_->window()->rootViewController(); }
    // Writes the login straight into the shared configuration, with no request to a server.
    void logIn() {
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("7");
        TLConfig::sharedConfig()->setUserData(user);
        TLConfig::sharedConfig()->setUserToken(QStringLiteral("token-7"));
    }

    std::vector<std::string> calls;
    os::ViewController* loginHost = nullptr;

private:
    TLScreenHooks previous_;
    // A plain pointer to an object that app_ owns. It must be declared before app_, whose
    // initialiser wraps it in the owning pointer.
    tltest::KeyWindowDelegate* delegate_ = new tltest::KeyWindowDelegate;
    std::unique_ptr<os::Application> app_ =
        std::make_unique<os::Application>(std::unique_ptr<os::ApplicationDelegate>(delegate_));
};

TEST_F(ScreenHooksTest, AFailingSchoolCheckShowsItsTextThroughTheHUDHook) {
    TLTools::requestSchoolSiteData(kUnreachableSchool, false, rootScreen());
    // Loading is shown during the call itself, while the failure arrives later, so this is checked
    // before any waiting.
    ASSERT_EQ(calls, std::vector<std::string>{"loading"});
    ASSERT_TRUE(tltest::waitUntil([&] { return calls.size() >= 2; }, 30000));
    // The full list is compared, so a separate "dismiss" between the two calls would fail the
    // test.
    EXPECT_EQ(calls, (std::vector<std::string>{"loading", "error 未搜索到网校信息"}));
}

TEST_F(ScreenHooksTest, TheLoginGateAsksTheHookToPresentTheLoginPage) {
    // With false the gate only answers whether a login is needed. With true it gives the same
    // answer and also presents the page.
    EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(false));
    EXPECT_TRUE(calls.empty());

    EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(true));
    EXPECT_EQ(calls, std::vector<std::string>{"login page"});
    EXPECT_EQ(loginHost, rootScreen());

    logIn();
    EXPECT_FALSE(TLTools::shouldLoginFirstByPresentingView(true));
    // The list is not cleared after the first presentation, so one entry means that the gate added
    // none once the user was logged in.
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ScreenHooksTest, LogoutRunsTheRegisteredResetsBeforeUserLogoutIsPosted) {
    std::vector<std::string> events;
    TLSessionResets::registerReset(QStringLiteral("first"), [&] { events.push_back("first reset"); });
    TLSessionResets::registerReset(QStringLiteral("second"), [&] { events.push_back("second reset"); });
    // Registering again replaces the reset and keeps its place.
    TLSessionResets::registerReset(QStringLiteral("first"), [&] { events.push_back("first reset again"); });
    // The observer captures a local list, so it is removed again before the test ends.
    const os::NotificationCenter::Token token = os::NotificationCenter::defaultCenter().addObserver(
        TLTools::kUserLogoutNotification, [&](const os::Notification&) {
            events.push_back("UserLogout");
            // Asked from inside the notification: the login must already be gone when observers
            // hear of the logout.
            EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(false));
        });
    logIn();
    TLTools::userLogoutActionWithUserData(TLConfig::sharedConfig()->userData(),
                                          TLConfig::sharedConfig()->userToken());
    os::NotificationCenter::defaultCenter().removeObserver(token);
    // "first" was registered again after "second" but still runs ahead of it, and its earlier
    // block does not run at all.
    EXPECT_EQ(events, (std::vector<std::string>{"first reset again", "second reset", "UserLogout"}));
}

TEST_F(ScreenHooksTest, TheCacheResetRunsTheRegisteredResetsAndOnlyWithReset) {
    int resets = 0;
    TLSessionResets::registerReset(QStringLiteral("im"), [&] { ++resets; });
    TLTools::clearExistCacheWithReset(false);
    EXPECT_EQ(resets, 0);
    TLTools::clearExistCacheWithReset(true);
    // Exactly one run: the call with false added none and the call with true ran the reset once.
    EXPECT_EQ(resets, 1);
}

TEST_F(ScreenHooksTest, WithoutHooksNothingIsShownAndNoRootTabIsMade) {
    // Installing an empty set hands back the doubles, so any call that still reached them would
    // show up in the list checked at the end.
    const TLScreenHooks doubles = TLScreenHooks::install({});
    EXPECT_EQ(TLScreens::makeRootTab(true, std::nullopt), nullptr);
    TLScreens::showLoading();
    TLScreens::showErrorMessage(QStringLiteral("gone"));
    // The answer depends on the login state alone, so it stays true although no page can be
    // presented.
    EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(true));
    EXPECT_EQ(rootScreen()->presentedViewController(), nullptr);
    TLScreenHooks::install(doubles);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
