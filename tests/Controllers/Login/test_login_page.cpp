// The login page's layout, form rules, usage events and the screens it
// pushes or closes to.
#include "Controllers/Enter/TLEnterViewController.h"
#include "os/net/Reachability.h"
#include "os/ui/Appearance.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationItem.h"
#include "tests/Controllers/Login/login_test_support.h"

namespace {

using logintest::LoginPageTest;

// Deriving an empty class gives these cases a suite name of their own while the set-up stays in
// LoginPageTest.
class LoginPage : public LoginPageTest {};

// Reads the page right after it is presented, before any input, so the texts, colours, sizes and
// button state are the ones the page starts with.
TEST_F(LoginPage, IsSetUpAsItsLayoutSays) {
    ASSERT_NE(present(), nullptr);
    EXPECT_EQ(page_->title(), QString::fromUtf8("登录"));
    // A control that exists could still be missing from the screen, so each one must also report
    // the test's window, which it does only as part of the shown view tree.
    for (os::View* outlet : std::initializer_list<os::View*>{
             page_->nameTextField(), page_->passwordTextField(), page_->loginButton(), page_->registButton(),
             page_->forgetPasswordButton(), page_->chooseSchoolButton(), page_->qrButton(), page_->qqLoginButton(),
             page_->weiboLoginButton()}) {
        ASSERT_NE(outlet, nullptr);
        EXPECT_EQ(outlet->window(), window());
    }
    EXPECT_EQ(page_->nameTextField()->placeholder(), QString::fromUtf8("手机号/邮箱号/用户名"));
    EXPECT_EQ(page_->passwordTextField()->placeholder(), QString::fromUtf8("请输入密码"));
    EXPECT_EQ(page_->nameTextField()->attributedPlaceholder().attributesAt(0).foregroundColor,
              std::optional<QColor>(os::rgb(216, 216, 216)));
    EXPECT_TRUE(page_->passwordTextField()->secureTextEntry());

    // Four hairlines of one device pixel (the screen is 2x).
    for (const os::LayoutConstraintPtr& line :
         {page_->nameLineHeightConstraint(), page_->passwordLineHeightConstraint(),
          page_->separateLineHeightConstraintL(), page_->separateLineHeightConstraintR()}) {
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->active());
        EXPECT_DOUBLE_EQ(line->constant(), 0.5);
        // A constraint's constant reaches the view's frame only with a layout pass, so the pass is
        // forced before the height is read. Both are checked: the constant for the rule, the frame
        // for its result.
        page_->view()->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(line->firstItem()->frame().height(), 0.5);
    }

    // A white bar without its bottom line, grey items and an untinted close item.
    os::NavigationBar* bar = navigation_->navigationBar();
    EXPECT_EQ(bar->barTintColor(), os::white());
    EXPECT_EQ(bar->tintColor(), os::rgb(113, 119, 125));
    EXPECT_TRUE(bar->shadowHidden());
    os::BarButtonItem* close = page_->navigationItem()->leftBarButtonItem();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->image().name(), QStringLiteral("close"));
    EXPECT_EQ(close->image().renderingMode(), os::Image::RenderingMode::AlwaysOriginal);
    EXPECT_NE(bar->viewForItem(close), nullptr);

    EXPECT_FALSE(page_->shouldAutorotate());
    EXPECT_EQ(page_->supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskPortrait));
    // The fields start empty: the button waits for both.
    EXPECT_FALSE(page_->loginButton()->enabled());
}

// Presents the page twice, first without WeChat and then with it, and checks both the button
// itself and the way the remaining buttons share the row.
TEST_F(LoginPage, WeChatButtonOnlyWhenWeChatIsInstalled) {
    // The app's opaque bars: the page gets the screen below the bar.
    os::AppearanceScope appearance;
    os::Appearance::shared().navigationBar.translucent = false;
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "not installed");
        // The flag has to be set before present(), so that the page built in this turn sees it.
        social_.wechat.installed = installed;
        ASSERT_NE(present(), nullptr);
        toolstest::drainEvents();
        if (installed) {
            ASSERT_NE(page_->wechatLoginButton(), nullptr);
            EXPECT_EQ(page_->wechatLoginButton()->superview(), page_->view());
        } else {
            EXPECT_EQ(page_->wechatLoginButton(), nullptr);
        }
        // No other view of the page shows WeChat's picture.
        int wechatPictures = 0;
        // A std::function is used because the lambda calls itself by name for the subviews, which
        // it can do only through a variable it captures by reference. The walk covers the whole
        // tree, so a copy of the button nested in another view is counted too.
        std::function<void(os::View*)> count = [&](os::View* view) {
            if (auto* button = qobject_cast<os::Button*>(view);
                button && button->imageForState(os::ControlStateNormal).name() == QStringLiteral("login_wechat"))
                ++wechatPictures;
            for (os::View* sub : view->subviews())
                count(sub);
        };
        count(page_->view());
        // With WeChat installed the one hit is the button already checked above. Without it, zero
        // shows that no leftover button with that picture stays on the page.
        EXPECT_EQ(wechatPictures, installed ? 1 : 0);

        // The row's buttons are spread evenly over the form's width, on the screen.
        QList<os::Button*> row{page_->qrButton(), page_->qqLoginButton()};
        if (installed)
            row.append(page_->wechatLoginButton());
        row.append(page_->weiboLoginButton());
        const os::Rect form = page_->nameTextField()->frame();
        // The last button has to start 44 points before the form's right edge, so 44 comes off
        // before the rest is divided by the gaps between buttons. In a form 344 wide, three
        // buttons step by 300 / 2 = 150 and four by 300 / 3 = 100.
        const double step = (form.width() - 44) / double(row.size() - 1);
        for (qsizetype i = 0; i < row.size(); ++i) {
            const os::Rect frame = row[i]->frame();
            EXPECT_DOUBLE_EQ(frame.x(), form.x() + step * double(i));
            EXPECT_DOUBLE_EQ(frame.y(), row.front()->frame().y());
            // A frame is relative to the superview, which starts below the opaque bar, so it is
            // converted to window coordinates before it is compared with the edges of the visible
            // area.
            const os::Rect onScreen = row[i]->convertRectToView(row[i]->bounds(), window());
            EXPECT_GE(onScreen.y(), 64);
            EXPECT_LE(onScreen.y() + onScreen.height(), 667);
        }
        // The form starts below the navigation bar.
        EXPECT_GE(page_->nameTextField()->convertRectToView(page_->nameTextField()->bounds(), window()).y(), 64);
        // Takes the page down again, so that the next turn presents a new one on a free root
        // screen. The events are drained to let the dismissal finish first.
        rootScreen()->dismissViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

// The login button and the Return key by the fields' contents.
TEST_F(LoginPage, LoginButtonAndReturnKeyFollowBothFields) {
    struct Row {
        const char* name;
        const char* account;
        const char* password;
        // True when neither field is empty. It decides the button's state, its opacity and whether
        // Return in the password field starts a login.
        bool filled;
    };
    const Row rows[] = {
        {"both empty", "", "", false},
        {"account only", "user3@demo.school", "", false},
        {"password only", "", "demo1234", false},
        {"both", "user3@demo.school", "demo1234", true},
        {"one character each", "a", "p", true},
        {"spaces count as text", " ", " ", true},
    };
    // Without a network the login stops at its first step with its message,
    // which shows whether Return ran it.
    os::net::Reachability::shared().setOverride(os::net::Reachability::Status::NotReachable);
    ASSERT_NE(present(), nullptr);
    os::TextField* name = page_->nameTextField();
    os::TextField* password = page_->passwordTextField();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows with both fields filled leave a message on screen. It is removed in both places
        // a HUD can come from, or the next row would find it and take it for its own.
        TLHUDView::resetSharedInstance();
        os::ProgressHUD::hideHUDForView(window(), false);
        // Fill both first, so that emptying a field is an edit too.
        erase(name);
        erase(password);
        type(name, QStringLiteral("x"));
        type(password, QStringLiteral("y"));
        // At this point both fields hold a letter, which is the state that turns the button on.
        // Rows with an empty field therefore also prove that the button goes off again: "account
        // only" runs the password through "y" and back to nothing.
        erase(name);
        erase(password);
        type(name, QString::fromUtf8(row.account));
        type(password, QString::fromUtf8(row.password));
        EXPECT_EQ(page_->loginButton()->enabled(), row.filled);
        // The colour stays the same and only its opacity follows the state, 1.0 when the button
        // can be pressed and 0.6 when it can't.
        EXPECT_EQ(page_->loginButton()->backgroundColor(), os::rgb(255, 114, 0, row.filled ? 1.0 : 0.6));

        // Return in the account field hands the focus to the password field.
        name->becomeFirstResponder();
        EXPECT_TRUE(page_->textFieldShouldReturn(name));
        EXPECT_TRUE(password->isFirstResponder());
        // This holds for the filled rows too: Return in the account field moves the focus but
        // never starts the login, even when it could succeed in starting.
        EXPECT_EQ(shownHUD(), nullptr);

        // Return in the password field logs in only with both fields filled.
        password->pressReturn();
        // A filled row gets as far as the network check and shows its message. For the others the
        // text must be empty, as Return has to stop before that check.
        EXPECT_EQ(shownHUDText(), row.filled ? QString::fromUtf8("网络不可用！") : QString());
        EXPECT_TRUE(page_->textFieldShouldReturn(password));
    }
    // Another field gets NO.
    os::TextField other;
    EXPECT_FALSE(page_->textFieldShouldReturn(&other));
    // The network check comes before the request, so even the filled rows must not have reached
    // the server.
    EXPECT_TRUE(server_.requestsTo("POST", "/mapi_v2/User/login").empty());
}

// Runs one table row per control: tap it, compare the recorded events, then look at the navigation
// stack. Every row gets a newly presented page, so a screen pushed by one row can't be counted in
// the next.
TEST_F(LoginPage, EachActionCountsItsEventAndOpensItsScreen) {
    struct Row {
        const char* name;
        // A function and not a stored view, because the controls exist only once the row's page
        // has been presented. Both member functions and lambdas fit, as each takes the page and
        // returns a view.
        std::function<os::View*(TLMLoginViewController*)> control;
        const char* event;
        const char* pushed;  // class of the screen pushed, none for outside logins
        int accountType;     // the account-entry screen's type, -1 for another screen
    };
    const Row rows[] = {
        {"QR", &TLMLoginViewController::qrButton, "login_scan", "TLQRCodeViewController", -1},
        {"school", &TLMLoginViewController::chooseSchoolButton, "login_selectSchool", "TLEnterViewController", -1},
        {"recovery", [](TLMLoginViewController* p) -> os::View* { return p->forgetPasswordButton(); },
         "login_forgotPassword", "TLEnterAccountController", 1},
        {"registration", [](TLMLoginViewController* p) -> os::View* { return p->registButton(); },
         "login_registerAccount", "TLEnterAccountController", 0},
        {"QQ", &TLMLoginViewController::qqLoginButton, "login_qqLogin", nullptr, -1},
        {"WeChat", &TLMLoginViewController::wechatLoginButton, "login_weixinLogin", nullptr, -1},
        {"Weibo", &TLMLoginViewController::weiboLoginButton, "login_weibLogin", nullptr, -1},
    };
    // Without this the page has no WeChat button and the WeChat row would stop at the null check.
    social_.wechat.installed = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The recorder is replaced before the page appears, and the whole list is compared below.
        // An event counted by merely showing the page, or a second one for the same tap, would
        // therefore fail the row.
        statistics_ = os::RecordingUsageStatistics();
        ASSERT_NE(present(), nullptr);
        os::View* control = row.control(page_);
        ASSERT_NE(control, nullptr);
        ASSERT_NE(os::synth::tap(control), nullptr);
        toolstest::drainEvents();
        EXPECT_EQ(statistics_.eventNames(), QStringList{QString::fromLatin1(row.event)});
        if (row.pushed) {
            ASSERT_EQ(navigation_->viewControllers().size(), 2);
            // The meta-object names the object's actual class, so a screen of a derived or a
            // different class doesn't pass.
            EXPECT_STREQ(topOfStack()->metaObject()->className(), row.pushed);
            if (row.accountType >= 0) {
                auto* entry = qobject_cast<TLEnterAccountController*>(topOfStack());
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->type(), row.accountType);
                // Recovery and registration differ only by the type here; neither is given user
                // data on the way in.
                EXPECT_EQ(entry->userData(), nullptr);
            }
        } else {
            // Outside logins push nothing, so the login page remains the only screen on the stack.
            EXPECT_EQ(navigation_->viewControllers().size(), 1);
        }
        // Dismissing from the root screen removes the whole navigation stack, including a screen
        // the row has pushed.
        rootScreen()->dismissViewControllerAnimated(false);
        toolstest::drainEvents();
    }
    // Each outside login asked its own platform.
    EXPECT_EQ(social_.qq.authorizations, (QList<QStringList>{{"get_simple_userinfo"}}));
    // These lists have been filling over the whole loop. One entry each means that a platform was
    // asked by its own row and by none of the others.
    EXPECT_EQ(social_.wechat.authRequests.size(), 1);
    EXPECT_EQ(social_.weibo.authRequests, QStringList{socialtest::kWeiboRedirect + QStringLiteral(" all")});
    // The account login itself counts nothing.
    statistics_ = os::RecordingUsageStatistics();
    ASSERT_NE(present(), nullptr);
    // The refusal keeps the login from succeeding, so only the attempt itself is under test.
    server_.setReply("POST", "/mapi_v2/User/login", 200, R"({"error": {"code": 1, "message": "no"}})");
    fillIn(QStringLiteral("a"), QStringLiteral("b"));
    tapLogin();
    // An empty event list proves something only after the login has really run, so the request has
    // to arrive before the list is read.
    ASSERT_TRUE(waitForRequests(server_, "POST", "/mapi_v2/User/login"));
    EXPECT_TRUE(statistics_.eventNames().isEmpty());
}

TEST_F(LoginPage, CloseDismissesWithoutALogin) {
    // The style is set before the page appears, because that is when the page remembers it. It is
    // then changed to Default below, so that finding LightContent after the close shows it was
    // restored and not just left alone.
    os::StatusBar::shared().setStyle(os::StatusBarStyle::LightContent);
    ASSERT_NE(present(), nullptr);
    EXPECT_EQ(page_->previousStatusBarStyle(), os::StatusBarStyle::LightContent);
    fillIn(logintest::kStudentEmail, logintest::kStudentPassword);
    os::StatusBar::shared().setStyle(os::StatusBarStyle::Default);

    // The collector has to exist before the close, or a login notification sent during the
    // dismissal would go unnoticed.
    PostedNotifications logins(TLTools::kUserLoginNotification);
    os::BarButtonItem* close = page_->navigationItem()->leftBarButtonItem();
    ASSERT_NE(close, nullptr);
    ASSERT_NE(os::synth::tap(navigation_->navigationBar()->viewForItem(close)), nullptr);
    toolstest::settle();
    EXPECT_FALSE(pageShown());
    EXPECT_EQ(page_, nullptr);  // released with its stack
    EXPECT_EQ(os::StatusBar::shared().style(), os::StatusBarStyle::LightContent);
    EXPECT_TRUE(logins.posted.empty());
    EXPECT_TRUE(nothingStored());
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(LoginPage, AHandedBackAccountFillsTheFieldAndFocusesThePassword) {
    ASSERT_NE(present(), nullptr);
    // Registration hands an account back over its own screen.
    ASSERT_NE(os::synth::tap(page_->registButton()), nullptr);
    toolstest::drainEvents();
    ASSERT_NE(qobject_cast<TLEnterAccountController*>(topOfStack()), nullptr);
    // The account is set while the registration screen still covers the page. The field and the
    // focus are checked after the pop, when the page has come back on screen.
    page_->setAccountString(QStringLiteral("13800000003"));
    navigation_->popToViewController(page_, true);
    toolstest::drainEvents();

    EXPECT_EQ(page_->accountString(), QStringLiteral("13800000003"));
    EXPECT_EQ(page_->nameTextField()->text(), QStringLiteral("13800000003"));
    EXPECT_TRUE(page_->passwordTextField()->isFirstResponder());
    // The button's state is left as the last edit made it.
    EXPECT_FALSE(page_->loginButton()->enabled());
    // One typed character is enough: the edit looks at both fields again, and the account is
    // already there, so the button turns on.
    type(page_->passwordTextField(), QStringLiteral("d"));
    EXPECT_TRUE(page_->loginButton()->enabled());
}

TEST_F(LoginPage, EditingEndsOnABackgroundTouchAndWhenThePageGoesAway) {
    ASSERT_NE(present(), nullptr);
    type(page_->nameTextField(), QStringLiteral("a"));
    ASSERT_TRUE(page_->nameTextField()->isFirstResponder());
    // A touch on the page's background, away from its controls.
    ASSERT_EQ(os::synth::tap(page_->view(), os::Point(5, 450)), page_->view());
    EXPECT_FALSE(page_->nameTextField()->isFirstResponder());
    EXPECT_EQ(os::Keyboard::firstResponder(), nullptr);

    type(page_->passwordTextField(), QStringLiteral("b"));
    ASSERT_TRUE(page_->passwordTextField()->isFirstResponder());
    // Here the focus is lost for another reason: the tap pushes the recovery screen and the page
    // leaves the display.
    ASSERT_NE(os::synth::tap(page_->forgetPasswordButton()), nullptr);
    toolstest::drainEvents();
    EXPECT_FALSE(page_->passwordTextField()->isFirstResponder());
}

}  // namespace
