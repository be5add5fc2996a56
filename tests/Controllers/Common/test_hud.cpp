/*
 * Tests the shared object that shows toasts, a loading spinner and login alerts over the app's
 * windows. A message takes the place of whatever HUD is up, stays for a time worked out from its
 * text length, and then runs the caller's block once. The loading spinner stays until it is
 * dismissed or a message replaces it. The login-expired text takes another path: in most forms it
 * brings an alert that leads to the login page. The fixture resets shared state around each test
 * and drives time with a manual clock, with animations off unless a test turns them on.
 */
#include "Controllers/Common/TLHUDView.h"

#include "Controllers/Login/TLMLoginViewController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLUserData.h"
#include "app/AppScreenHooks.h"
#include "os/foundation/Error.h"
#include "os/ui/ActivityIndicator.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The guard is tested against this exact text; the tests below show that its first part alone does
// not count.
const QString kExpired = QStringLiteral("登录信息失效或已在别处登录，请重新登录");

using tltest::drainEvents;

// Lists every HUD directly under the view, including one that is already hiding. shownHUD skips
// those, so this list is what proves real removal from the window.
QList<os::ProgressHUD*> hudsIn(os::View* view) {
    QList<os::ProgressHUD*> huds;
    for (os::View* subview : view->subviews()) {
        if (auto* hud = qobject_cast<os::ProgressHUD*>(subview))
            huds.append(hud);
    }
    return huds;
}

// Gives each test a key window with a root controller. The app's screen hooks are installed as
// well, and config and HUD are shared singletons, so they are reset before and after to keep one
// test's login or toast out of the next.
class HUDTest : public tltest::DataRootTest {
protected:
    HUDTest() {
        installAppScreenHooks();
        TLConfig::resetSharedConfig();
        TLHUDView::resetSharedInstance();
        window = std::make_unique<os::Window>();
        root = new os::ViewController;
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    ~HUDTest() override {
        // The window goes first, with its views and controllers, and queued events are drained
        // before the singletons are reset, so that late work does not meet a fresh instance.
        window.reset();
        drainEvents();
        TLHUDView::resetSharedInstance();
        TLConfig::resetSharedConfig();
    }

    // The HUD shown on the window now (not hidden yet), null when none.
    os::ProgressHUD* shownHUD() const { return os::ProgressHUD::HUDForView(window.get()); }

    // Sets both user data and token. The token matters for the expired-login tests: without one
    // the user counts as a visitor and gets another text.
    void logIn() {
        TLConfig::sharedConfig()->setUserData(std::make_shared<TLUserData>());
        TLConfig::sharedConfig()->setUserToken(QStringLiteral("token-1"));
    }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animationsOff{false};
    std::unique_ptr<os::Window> window;
    os::ViewController* root = nullptr;
    TLHUDView* hud = TLHUDView::sharedInstance();
};

TEST(HUDDuration, LengthTimesSixHundredthsPlusHalfASecondWithinOneAndFive) {
    // Seconds are 0.06 x length + 0.5, held between 1 and 5: 10 characters give 1.1, 50 give 3.5.
    // Length counts UTF-16 units, so the 8 emoji, two units each, count as 16 and give 0.96 + 0.5
    // = 1.46.
    struct Case {
        QString text;
        double seconds;
    };
    const Case cases[] = {
        {QString(), 1.0},
        {QStringLiteral(""), 1.0},
        {QStringLiteral("a"), 1.0},                         // 0.56 raised to the minimum
        {QStringLiteral("0123456789"), 1.1},
        {QStringLiteral("网络不可用"), 1.0},                 // 5 units: 0.8
        {QString(20, QChar('x')), 1.7},
        {QString(50, QChar(0x6587)), 3.5},
        {QString(100, QChar('x')), 5.0},                    // 6.5 capped
        {QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"), 1.46},
    };
    TLHUDView* hud = TLHUDView::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Compared with a tolerance, since sums such as 0.06 x 10 + 0.5 are not exact in binary.
        EXPECT_NEAR(hud->displayDurationForString(c.text), c.seconds, 1e-6);
    }
}

TEST_F(HUDTest, TextToastIsConfiguredAndGoesAfterItsDuration) {
    int dismissed = 0;
    // Ten characters last 1.1 seconds, which the steps to 1.09 and 1.11 below enclose.
    hud->showText(QStringLiteral("0123456789"), [&] { ++dismissed; });
    os::ProgressHUD* shown = shownHUD();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->mode(), os::ProgressHUD::Mode::Text);
    EXPECT_EQ(shown->labelText(), QStringLiteral("0123456789"));
    EXPECT_DOUBLE_EQ(shown->margin(), 15);
    EXPECT_DOUBLE_EQ(shown->horizontalMargin(), 25);
    EXPECT_EQ(shown->offset(), os::Point(0, -84));
    EXPECT_EQ(shown->minSize(), os::Size(45, 45));
    EXPECT_DOUBLE_EQ(os::pointSize(shown->labelFont()), 15);
    EXPECT_EQ(shown->labelFont().weight(), os::systemFont(15, os::FontWeight::Medium).weight());
    // Zero lines means no limit, so a long message wraps and is not cut off.
    EXPECT_EQ(shown->labelNumberOfLines(), 0);
    EXPECT_EQ(shown->contentColor(), os::white());
    EXPECT_EQ(shown->bezelColor(), os::black(0.8));
    EXPECT_EQ(shown->bezelStyle(), os::ProgressHUD::BezelStyle::Solid);
    EXPECT_EQ(shown->delegate(), hud);
    EXPECT_EQ(hud->hud(), nullptr);  // a message is not the loading HUD

    clock.advanceSeconds(1.09);
    EXPECT_EQ(shownHUD(), shown);
    EXPECT_EQ(dismissed, 0);
    clock.advanceSeconds(0.02);
    EXPECT_EQ(shownHUD(), nullptr);
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(hudsIn(window.get()).isEmpty());  // removed from the window
    // The block belongs to one showing and must not run again, however much time passes.
    clock.advanceSeconds(10);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(HUDTest, LoadingShowsOneSpinnerAndOneDismissHidesIt) {
    TLHUDView::showLoading();
    os::ProgressHUD* loading = hud->hud();
    ASSERT_NE(loading, nullptr);
    // A second request keeps the HUD that is up. Requests are not counted either: after two of
    // them a single dismiss is enough.
    TLHUDView::showLoading();
    EXPECT_EQ(hud->hud(), loading);
    EXPECT_EQ(hudsIn(window.get()).size(), 1);
    EXPECT_EQ(loading->mode(), os::ProgressHUD::Mode::Indeterminate);
    EXPECT_TRUE(loading->labelText().isEmpty());
    EXPECT_TRUE(loading->removeFromSuperViewOnHide());
    ASSERT_NE(loading->indicatorView(), nullptr);
    // Loading stays until dismissed, whatever the time.
    clock.advanceSeconds(60);
    EXPECT_EQ(shownHUD(), loading);

    TLHUDView::dismiss();
    EXPECT_EQ(hud->hud(), nullptr);
    EXPECT_EQ(shownHUD(), nullptr);
    EXPECT_TRUE(hudsIn(window.get()).isEmpty());
    // A dismiss too many must not leave a debt that would swallow the next spinner.
    TLHUDView::dismiss();  // nothing left to dismiss
    TLHUDView::showLoading();
    EXPECT_NE(hud->hud(), nullptr);
}

TEST_F(HUDTest, AToastReplacesTheSpinnerAtOnceAndALaterDismissDoesNothing) {
    TLHUDView::showLoading();
    // QPointer turns null when the HUD is deleted. The check below accepts either a deleted HUD or
    // one that has finished, as both mean that the spinner is gone.
    QPointer<os::ProgressHUD> loading(hud->hud());
    int dismissed = 0;
    hud->showText(QStringLiteral("加载失败"), [&] { ++dismissed; });
    EXPECT_EQ(hud->hud(), nullptr);
    EXPECT_TRUE(loading.isNull() || loading->hasFinished());
    os::ProgressHUD* toast = shownHUD();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->labelText(), QStringLiteral("加载失败"));
    EXPECT_EQ(hudsIn(window.get()).size(), 1);
    // dismiss is meant for the spinner only. Code that shows an error and then ends its loading
    // must not take the error away with it.
    TLHUDView::dismiss();
    EXPECT_EQ(shownHUD(), toast);
    EXPECT_EQ(dismissed, 0);
}

TEST_F(HUDTest, ANewMessageRunsThePreviousBlockWhenThePreviousGoesAndLaterOnlyItsOwn) {
    QStringList ran;
    hud->showText(QStringLiteral("第一条"), [&] { ran << "first"; });
    clock.advanceSeconds(0.5);
    // The first message still had half a second to go. Replacing it ends it early, and its block
    // runs right then and is not lost.
    hud->showSuccessMessage(QStringLiteral("第二条"), [&] { ran << "second"; });
    EXPECT_EQ(ran, QStringList{"first"});
    EXPECT_EQ(hudsIn(window.get()).size(), 1);
    clock.advanceSeconds(5);
    // The second message runs its own block only; "first" would stand twice if the old one had
    // been kept.
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
    // The stored block is cleared after it ran, so nothing captured by it is held on to.
    EXPECT_FALSE(hud->hasDismissBlock());
    EXPECT_FALSE(static_cast<bool>(hud->dismissBlock()));
}

TEST_F(HUDTest, AMessageFadingOutIsEndedByTheNextAndItsFadeRunsNoLaterBlock) {
    // With animations on, hiding takes time, and a HUD can be past its duration but still on the
    // window.
    os::AnimationsEnabledScope animationsOn(true);
    QStringList ran;
    hud->showText(QStringLiteral("第一条"), [&] { ran << "first"; });
    clock.advanceSeconds(0.3);                            // shown
    // The clock is now at 1.1 seconds. Three characters give 0.68, raised to 1, so the fade is 0.1
    // seconds old, and the block waits for its end.
    clock.advanceSeconds(1.0 - 0.3 + 0.1);                // its duration passed: fading out
    EXPECT_TRUE(ran.isEmpty());
    hud->showText(QStringLiteral("第二条"), [&] { ran << "second"; });
    EXPECT_EQ(ran, QStringList{"first"});                 // the fading one went at once
    // If the end of the old fade still reported back, it would find the second message's block and
    // run it too early.
    clock.advanceSeconds(0.5);                            // when its fade would have ended
    EXPECT_EQ(ran, QStringList{"first"});
    ASSERT_NE(shownHUD(), nullptr);
    EXPECT_EQ(shownHUD()->labelText(), QStringLiteral("第二条"));
    clock.advanceSeconds(2);
    EXPECT_EQ(ran, (QStringList{"first", "second"}));
}

TEST_F(HUDTest, MessageFormsShowTheirIndicatorOrIcon) {
    // One row per message form. An empty icon name stands for the forms that show a spinner.
    struct Case {
        const char* name;
        std::function<void(TLHUDView*)> show;
        os::ProgressHUD::Mode mode;
        QString icon;
    };
    const Case cases[] = {
        {"status", [](TLHUDView* h) { h->showWithStatus(QStringLiteral("正在上传")); },
         os::ProgressHUD::Mode::Indeterminate, QString()},
        {"info", [](TLHUDView* h) { h->showInfoMessage(QStringLiteral("正在上传")); },
         os::ProgressHUD::Mode::CustomView, QStringLiteral("info")},
        {"success", [](TLHUDView* h) { h->showSuccessMessage(QStringLiteral("正在上传")); },
         os::ProgressHUD::Mode::CustomView, QStringLiteral("success")},
        {"error", [](TLHUDView* h) { h->showErrorMessage(QStringLiteral("正在上传")); },
         os::ProgressHUD::Mode::CustomView, QStringLiteral("error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show(hud);
        os::ProgressHUD* shown = shownHUD();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->mode(), c.mode);
        EXPECT_EQ(shown->labelText(), QStringLiteral("正在上传"));
        // Forms with a spinner or an icon use a side margin of 15, where the plain text toast has
        // 25.
        EXPECT_DOUBLE_EQ(shown->horizontalMargin(), 15);
        if (c.icon.isEmpty()) {
            EXPECT_NE(shown->indicatorView(), nullptr);
        } else {
            auto* icon = qobject_cast<os::ImageView*>(shown->customView());
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->image().name(), c.icon);
            // A template image takes its colour from the tint, so the white set on the icon view
            // shows whatever colour the picture itself has.
            EXPECT_TRUE(icon->image().isTemplate());
            EXPECT_FALSE(icon->image().isNull());
            EXPECT_EQ(icon->tintColor(), os::white());
        }
        // Every form goes after the text's duration (5 units: 1 s).
        clock.advanceSeconds(1.01);
        EXPECT_EQ(shownHUD(), nullptr);
    }
}

TEST_F(HUDTest, CustomViewGoesInTheBezel) {
    auto* badge = new os::View(os::Rect(0, 0, 30, 30));
    hud->customView(badge, QStringLiteral("已收藏"));
    os::ProgressHUD* shown = shownHUD();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->customView(), badge);
    // The view is moved into the HUD's bezel, so the caller's badge becomes part of the toast.
    EXPECT_EQ(badge->superview(), shown->bezelView());
    EXPECT_EQ(shown->mode(), os::ProgressHUD::Mode::CustomView);
    EXPECT_EQ(shown->labelText(), QStringLiteral("已收藏"));
}

TEST_F(HUDTest, ErrorsShowTheirMessageElseTheirDescription) {
    // The "message" entry of the error's user info is preferred. An error without one, like the
    // plain one below, falls back to its localized description.
    hud->showError(os::Error(QStringLiteral("TLServer"), 3, {{"message", QStringLiteral("课程不存在")}}));
    ASSERT_NE(shownHUD(), nullptr);
    EXPECT_EQ(shownHUD()->labelText(), QStringLiteral("课程不存在"));
    EXPECT_EQ(shownHUD()->mode(), os::ProgressHUD::Mode::Text);
    const os::Error plain(os::kURLErrorDomain, -1001, {{os::kLocalizedDescriptionKey, QStringLiteral("请求超时")}});
    // No time passes between the two calls, so the second error also has to replace the first
    // toast.
    hud->showError(plain);
    EXPECT_EQ(shownHUD()->labelText(), plain.localizedDescription());
    EXPECT_EQ(shownHUD()->labelText(), QStringLiteral("请求超时"));
}

TEST_F(HUDTest, LoginExpiredTextBecomesAnAlertThatLogsOut) {
    // Each form that passes the guard is tried in turn on the same window, so every round must put
    // back what it changed.
    const std::vector<std::pair<const char*, std::function<void(TLHUDView*)>>> forms = {
        {"text", [](TLHUDView* h) { h->showText(kExpired); }},
        {"status", [](TLHUDView* h) { h->showWithStatus(kExpired); }},
        {"info", [](TLHUDView* h) { h->showInfoMessage(kExpired); }},
        {"error", [](TLHUDView* h) { h->showErrorMessage(kExpired); }},
        {"custom", [](TLHUDView* h) { h->customView(new os::View(os::Rect(0, 0, 10, 10)), kExpired); }},
        {"error object", [](TLHUDView* h) { h->showError(os::Error("TLServer", 5, {{"message", kExpired}})); }},
    };
    for (const auto& [name, show] : forms) {
        SCOPED_TRACE(name);
        // Needed in every round, as tapping the alert's button logs the user out.
        logIn();
        // A spinner is up when the text arrives, as after a failed request. The guard has to take
        // it down, or it would stay over the alert.
        TLHUDView::showLoading();
        show(hud);
        EXPECT_EQ(hud->hud(), nullptr);  // the loading HUD went
        EXPECT_EQ(shownHUD(), nullptr);  // and no toast came
        // qobject_cast gives null for another class as well as for a null pointer, so the ASSERT
        // below covers both a wrong controller and none.
        auto* alert = qobject_cast<os::AlertController*>(root->presentedViewController());
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->alertTitle().isEmpty());
        EXPECT_EQ(alert->message(), kExpired);
        ASSERT_EQ(alert->actions().size(), 1);
        EXPECT_EQ(alert->actions().first().title, QStringLiteral("确定"));
        EXPECT_FALSE(TLTools::shouldLoginFirstByPresentingView(false));  // still logged in until the tap

        // Logging out and showing the login page both hang on this tap; the alert alone changes no
        // account data.
        alert->tapAction(0);
        // The login page comes up in its navigation container.
        auto* login = qobject_cast<os::NavigationController*>(root->presentedViewController());
        ASSERT_NE(login, nullptr);
        EXPECT_NE(qobject_cast<TLMLoginViewController*>(login->topViewController()), nullptr);
        // Root can present the next alert only once the login page is gone.
        root->dismissViewControllerAnimated(false);
        EXPECT_EQ(TLConfig::sharedConfig()->userData(), nullptr);
        EXPECT_TRUE(TLConfig::sharedConfig()->userToken().isEmpty());
        EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(false));
        // Lets work queued by the dismissal finish before the next round starts.
        drainEvents();
    }
}

// A visitor never logged in: no login expired, so nothing says so.
TEST_F(HUDTest, AVisitorIsAskedToLogInNotToldALoginExpired) {
    // Makes sure that the fixture really starts without a token, as the outcome turns on that
    // alone.
    ASSERT_TRUE(TLConfig::sharedConfig()->userToken().isEmpty());
    hud->showError(os::Error("TLServer", 5, {{"message", kExpired}}));
    EXPECT_EQ(shownHUD(), nullptr);
    auto* alert = qobject_cast<os::AlertController*>(root->presentedViewController());
    ASSERT_NE(alert, nullptr);
    // The same server text comes in, but the alert asks the user to log in. The button again leads
    // to the login page.
    EXPECT_EQ(alert->message(), QStringLiteral("请先登录"));
    ASSERT_EQ(alert->actions().size(), 1);
    alert->tapAction(0);
    auto* login = qobject_cast<os::NavigationController*>(root->presentedViewController());
    ASSERT_NE(login, nullptr);
    EXPECT_NE(qobject_cast<TLMLoginViewController*>(login->topViewController()), nullptr);
    root->dismissViewControllerAnimated(false);
    drainEvents();
}

// The guard does more than answer: when the text matches it also presents the alert. Calling it
// for a mere test of the text has that side effect.
TEST_F(HUDTest, TheGuardAnswersOnlyForTheLoginExpiredText) {
    // The beginning of the text is not enough, and neither a near match nor a null string may
    // bring up the alert.
    EXPECT_FALSE(hud->isLoginInfoInvalid(QStringLiteral("登录信息失效")));
    EXPECT_FALSE(hud->isLoginInfoInvalid(QString()));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(hud->isLoginInfoInvalid(kExpired));
    EXPECT_NE(root->presentedViewController(), nullptr);
}

// The success form does not consult the guard, so this text appears as an ordinary toast there.
TEST_F(HUDTest, SuccessMessagesShowEvenTheLoginExpiredText) {
    hud->showSuccessMessage(kExpired);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    ASSERT_NE(shownHUD(), nullptr);
    EXPECT_EQ(shownHUD()->labelText(), kExpired);
}

TEST_F(HUDTest, TheLoginExpiredAlertAlsoShowsOverAPresentedScreen) {
    logIn();
    auto* modal = new os::ViewController;
    // Root is now busy presenting, so the alert has to come from the controller on top. The check
    // therefore reads the modal's presented controller and not root's.
    root->presentViewController(modal, false);
    hud->showErrorMessage(kExpired);
    auto* alert = qobject_cast<os::AlertController*>(modal->presentedViewController());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), kExpired);
}

TEST_F(HUDTest, HUDsGoOnTheFrontMostVisibleNormalWindow) {
    // Created after the fixture's window and made visible later, so it lies in front of it at the
    // same normal level.
    os::Window back;
    back.makeKeyAndVisible();
    // This window and the faded one lie further forward, but one fails on its level and the other
    // on its alpha, so both must be passed over.
    os::Window alertLevel;
    alertLevel.setWindowLevel(os::kWindowLevelAlert);
    alertLevel.makeKeyAndVisible();
    os::Window faded;
    faded.setAlpha(0);
    faded.makeKeyAndVisible();
    os::Window hiddenWindow;  // never shown
    // Front-most normal window that is visible with alpha above 0: `back`.
    EXPECT_EQ(TLHUDView::chooseWindow(), &back);
    hud->showText(QStringLiteral("提示"));
    EXPECT_NE(os::ProgressHUD::HUDForView(&back), nullptr);
    EXPECT_EQ(os::ProgressHUD::HUDForView(&alertLevel), nullptr);

    // Hiding the front window makes the choice fall back to the next one that qualifies, the
    // fixture's own.
    back.setHidden(true);
    EXPECT_EQ(TLHUDView::chooseWindow(), window.get());
    // Now no normal window is both visible and opaque enough. The expected value is read from the
    // window system, so the check holds whichever window is key.
    window->setHidden(true);
    // None qualifies: the key window.
    EXPECT_EQ(TLHUDView::chooseWindow(), os::Window::keyWindow());
}

TEST_F(HUDTest, WithoutAnyWindowTheBlockRunsAtOnce) {
    window.reset();
    ASSERT_EQ(TLHUDView::chooseWindow(), nullptr);
    int dismissed = 0;
    // With nowhere to show a toast the message is dropped, but its block still runs before the
    // call returns, so work that waits for the toast goes on.
    hud->showText(QStringLiteral("提示"), [&] { ++dismissed; });
    EXPECT_EQ(dismissed, 1);
    TLHUDView::showLoading();
    // No spinner is recorded either, so a later request is not mistaken for a second one.
    EXPECT_EQ(hud->hud(), nullptr);
}

TEST_F(HUDTest, NativeLoadingFillsTheViewAndGoesAgain) {
    os::View* content = root->view();
    TLHUDView::showNativeLoading(content);
    // The indicator is found by its tag, which is also how the test knows that it has gone.
    auto* indicator = qobject_cast<os::ActivityIndicator*>(content->viewWithTag(4444));
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->style(), os::ActivityIndicatorStyle::Gray);
    EXPECT_EQ(indicator->frame(), content->bounds());
    EXPECT_TRUE(os::isClear(indicator->backgroundColor()));
    // Both flexible flags let the indicator follow the view when that is resized. The cast is
    // there because the mask is compared as an unsigned value.
    EXPECT_EQ(indicator->autoresizingMask(), unsigned(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight));
    EXPECT_TRUE(indicator->isAnimating());
    TLHUDView::dismissNativeLoading(content);
    EXPECT_EQ(content->viewWithTag(4444), nullptr);

    // A view without an indicator, and no view at all, are left alone.
    os::View plain(os::Rect(0, 0, 10, 10));
    // Dismissing must do nothing here, so screens can call it without knowing whether loading was
    // ever shown.
    TLHUDView::dismissNativeLoading(&plain);
    TLHUDView::dismissNativeLoading(nullptr);
    TLHUDView::showNativeLoading(nullptr);
    EXPECT_TRUE(plain.subviews().isEmpty());
}

}  // namespace
