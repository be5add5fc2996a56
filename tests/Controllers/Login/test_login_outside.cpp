// Logins through the social platforms (their apps scripted) bound at the
// demo school, and school entry by QR code from the login page.
#include "os/ui/TabBarController.h"
#include "tests/Controllers/Login/login_test_support.h"
#include "tests/Controllers/Login/qr_scan_support.h"
#include "os/ui/Permissions.h"

namespace {

using logintest::PostedNotifications;
using toolstest::str;

// Checks the ways in that need no typed account. For a platform login the fake app answers, the
// profile goes to the school's bind_login, and the reply, either the school's own or one built by
// bindReply, decides between an error, a finished login and the completion page; a null argument
// to bindReply leaves that field out altogether. For a QR login a fake camera shows a frame to the
// scanner on the login stack, and the address in the code replaces the current school. Both start
// from present(), since the taps go through page_.
std::string bindReply(const char* token, const char* verifiedMobile) {
    std::string user = R"("user": {"id": "4", "nickname": "赵雪")";
    if (verifiedMobile)
        user += std::string(R"(, "verifiedMobile": ")") + verifiedMobile + "\"";
    user += "}";
    return token ? "{" + std::string(R"("token": ")") + token + "\", " + user + "}" : "{" + user + "}";
}

class OutsideLogin : public logintest::LoginPageTest {
protected:
    std::vector<demo::RecordedRequest> bindRequests() const { return requestsTo("POST", "/api/users/bind_login"); }
};

// A login needs a user, a token and a verified mobile together. Without user or token it fails,
// even if the mobile is verified; with both but no mobile the completion page follows. The
// "partial" profile stops earlier, before anything is sent to the school.
TEST_F(OutsideLogin, TheBoundAccountDecides) {
    enum class Outcome { NoData, Failed, LoggedIn, Completion };
    struct Row {
        const char* name;
        const char* code;                    // "partial": the user data lack the avatar
        std::optional<demo::Reply> reply;    // unset: the school's own answer
        Outcome outcome;
    };
    const Row rows[] = {
        {"no user data", "partial", std::nullopt, Outcome::NoData},
        {"no user", "demo-code", demo::Reply::json(200, R"({"error": {"code": 3, "message": "bind failed"}})"),
         Outcome::Failed},
        {"empty reply", "demo-code", demo::Reply::json(200, "{}"), Outcome::Failed},
        {"user without token", "demo-code", demo::Reply::json(200, bindReply(nullptr, "13800000004")), Outcome::Failed},
        {"verified mobile", "demo-code", demo::Reply::json(200, bindReply("bound-token", "13800000004")),
         Outcome::LoggedIn},
        {"no verified mobile", "demo-code", std::nullopt, Outcome::Completion},
    };
    // SocialFakes starts without a WeChat app. It is set before the first present(), so that every
    // row's page comes up with the app installed.
    social_.wechat.installed = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server_.clearRequests();
        // A scripted reply stays until removed. Without this the last row, which wants the
        // school's own answer, would get the "bound-token" reply of the row before it.
        server_.removeReply("POST", "/api/users/bind_login");
        if (row.reply)
            server_.setReply("POST", "/api/users/bind_login", *row.reply);
        PostedNotifications logins(TLTools::kUserLoginNotification);
        ASSERT_NE(present(), nullptr);
        ASSERT_NE(os::synth::tap(page_->wechatLoginButton()), nullptr);
        // Must follow the tap: the answer carries the state of the authorisation that the tap
        // started.
        ASSERT_TRUE(social_.answerWeChat(QString::fromUtf8(row.code)));

        switch (row.outcome) {
        case Outcome::NoData:
            ASSERT_TRUE(waitForHUDText(QString::fromUtf8("获取用户信息失败")));
            toolstest::settle();
            EXPECT_TRUE(bindRequests().empty());
            break;
        case Outcome::Failed:
            ASSERT_TRUE(waitForHUDText(QString::fromUtf8("登录出错")));
            break;
        case Outcome::LoggedIn:
            ASSERT_TRUE(tltest::waitUntil([&] { return !logins.posted.empty(); }, 10000));
            break;
        case Outcome::Completion:
            ASSERT_TRUE(tltest::waitUntil([&] { return navigation_->viewControllers().size() == 2; }, 10000));
            break;
        }
        toolstest::settle();
        if (row.outcome != Outcome::NoData) {
            // The profile went to the school unchanged, without a token.
            ASSERT_EQ(bindRequests().size(), 1u);
            const demo::RecordedRequest bind = bindRequests().front();
            // The whole list is compared, so a missing or an additional field fails as well as a
            // changed value.
            EXPECT_EQ(
                bind.form,
                (demo::NameValueList{
                    {"avatar", "http://127.0.0.1/a.png"}, {"id", "union-42"}, {"name", "雪"}, {"type", "weixinmob"}}));
            EXPECT_FALSE(bind.hasHeader("Auth-Token"));
        }
        // The loading HUD is gone (a message may be showing).
        EXPECT_TRUE(shownHUD() == nullptr || shownHUD()->mode() != os::ProgressHUD::Mode::Indeterminate);

        if (row.outcome == Outcome::LoggedIn) {
            EXPECT_FALSE(pageShown());
            ASSERT_EQ(logins.posted.size(), 1u);
            const auto user = logins.posted.front().object.value<std::shared_ptr<TLUserData>>();
            ASSERT_NE(user, nullptr);
            EXPECT_EQ(user->userIdentifier, QStringLiteral("4"));
            EXPECT_EQ(TLConfig::sharedConfig()->userData(), user);
            EXPECT_EQ(TLConfig::sharedConfig()->userToken(), QStringLiteral("bound-token"));
            EXPECT_EQ(historyLoginName(), QString::fromUtf8("赵雪"));
            EXPECT_EQ(requestsTo("POST", "/api/im/me/push").size(), 1u);
            // The next row starts logged out.
            TLTools::userLogoutActionWithUserData(user, QStringLiteral("bound-token"));
            toolstest::settle();
            // The page has already gone after a login, so the checks and the dismissal below do
            // not apply to this row.
            continue;
        }
        EXPECT_TRUE(pageShown());
        EXPECT_TRUE(nothingStored());
        EXPECT_TRUE(logins.posted.empty());
        if (row.outcome == Outcome::Completion) {
            auto* completion = qobject_cast<TLEnterAccountController*>(topOfStack());
            ASSERT_NE(completion, nullptr);
            EXPECT_EQ(completion->type(), TLEnterAccountController::AccountCompletion);
            ASSERT_NE(completion->userData(), nullptr);
            EXPECT_EQ(completion->userData()->userIdentifier, QStringLiteral("4"));
            // The token travels with the user on the completion page, while nothingStored() above
            // showed that the configuration has no session yet.
            EXPECT_EQ(completion->userData()->token, QStringLiteral("demo-user-4-token"));
        } else {
            EXPECT_EQ(navigation_->viewControllers().size(), 1);
        }
        rootScreen()->dismissViewControllerAnimated(false);
        // Three failing rows in a row show the same text. A message left over from one would end
        // the next row's wait before its reply had come.
        os::ProgressHUD::hideHUDForView(window(), false);
        toolstest::settle();
    }
}

// The second platform is tapped while the first login is still open. A minute on the test's clock
// brings no HUD, no request and no timeout: the login stays pending and the page remains.
TEST_F(OutsideLogin, ALoginThatNeverAnswersLeavesThePageAsItIs) {
    // The platforms' apps never answer.
    ASSERT_NE(present(), nullptr);
    for (os::Button* button : {page_->qqLoginButton(), page_->weiboLoginButton()})
        ASSERT_NE(os::synth::tap(button), nullptr);
    clock_.advanceSeconds(60);
    toolstest::settle();
    EXPECT_EQ(shownHUD(), nullptr);
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(pageShown());
    EXPECT_TRUE(TLSocialSDK::sharedClient()->loginPending());
}

// Opens the scanner from the login page before each test, leaving two controllers on the stack.
// The camera and permission fakes are members, so they are in place before SetUp taps the QR
// button.
class QRLogin : public logintest::LoginPageTest {
protected:
    void SetUp() override {
        LoginPageTest::SetUp();
        // Another school is current: the scanned one replaces it.
        TLConfig::sharedConfig()->setApiBaseURLString(QStringLiteral("http://127.0.0.1:9/mapi_v2"));
        ASSERT_NE(present(), nullptr);
        ASSERT_NE(os::synth::tap(page_->qrButton()), nullptr);
        toolstest::drainEvents();
        scanner_ = qobject_cast<TLQRCodeViewController*>(topOfStack());
        ASSERT_NE(scanner_, nullptr);
        ASSERT_EQ(navigation_->viewControllers().size(), 2);
    }
    // The camera sees the code of `text` inside the scanner's crop frame.
    void scan(const QString& text) {
        ASSERT_TRUE(qrtest::show(cameras_, qrtest::scannerFrame(scanner_, text, folder_.path())));
    }

    os::FakeCameraDevices cameras_;
    // Declared after the fake it refers to: members are destroyed in reverse order, so the
    // override ends while the fake still exists. The permissions below follow the same order.
    os::CameraDevicesOverride camerasScope_{cameras_};
    os::FakePermissions permissions_;
    os::PermissionsOverride permissionsScope_{permissions_};
    QTemporaryDir folder_;
    QPointer<TLQRCodeViewController> scanner_;
};

// The root screen becoming a tab bar controller is the sign that the school was entered. The
// code's own query is kept and extended: "token=qr-1" is sent as "token=qr-1&version=2".
TEST_F(QRLogin, ScannedSchoolIsEnteredAndTakesThePageAway) {
    scan(server_.urlString(QStringLiteral("mapi_v2/School/loginSchoolWithSite?token=qr-1")));
    ASSERT_TRUE(tltest::waitUntil([&] { return qobject_cast<os::TabBarController*>(rootScreen()) != nullptr; }, 10000));
    const auto scans = requestsTo("GET", "/mapi_v2/School/loginSchoolWithSite");
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans.front().rawQuery, "token=qr-1&version=2");
    EXPECT_EQ(TLConfig::sharedConfig()->apiBaseURLString(), schoolAPIBase());
    EXPECT_FALSE(TLTools::shouldLoginFirstByPresentingView(false));
    toolstest::settle();
    // page_ is a QPointer, so null means that the page was destroyed and not merely hidden.
    EXPECT_EQ(page_, nullptr);
    EXPECT_EQ(rootScreen()->presentedViewController(), nullptr);
}

// The text is refused without asking any server. Leaving the scanner is tied to the message: it is
// still on top while the error shows, and the login page returns once the display time has passed.
TEST_F(QRLogin, UnusableCodeShowsTheErrorThenLeavesTheScanner) {
    scan(QStringLiteral("not a school code"));
    EXPECT_EQ(shownHUDText(), QString::fromUtf8("二维码信息有误"));
    EXPECT_EQ(shownHUDIcon(), QStringLiteral("error"));
    // The scanner stays while the message shows.
    EXPECT_EQ(topOfStack(), scanner_);
    letMessageGo(QString::fromUtf8("二维码信息有误"));
    EXPECT_EQ(shownHUD(), nullptr);
    EXPECT_EQ(topOfStack(), page_);
    EXPECT_TRUE(pageShown());
    EXPECT_TRUE(server_.requests().empty());
}

// Unlike an unusable code, cancelling goes back to the login page at once and shows no message.
TEST_F(QRLogin, CancelLeavesTheScanner) {
    scanner_->cancleQRCodeReading();
    toolstest::drainEvents();
    EXPECT_EQ(topOfStack(), page_);
    EXPECT_EQ(navigation_->viewControllers().size(), 1);
    EXPECT_EQ(shownHUD(), nullptr);
    EXPECT_TRUE(pageShown());
    EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
