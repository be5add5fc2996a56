// The SMS code page and the e-mail password page: the count-down, the
// password rule, registration by the school's version, the new password of
// recovery and binding, a throttled re-send and the e-mail link.
#include "Helpers/TLConfig.h"
#include "os/foundation/Version.h"
#include "tests/Controllers/Login/signup_test_support.h"
#include "tests/support/LogCapture.h"

namespace {

using signuptest::qs;
using signuptest::SignUpService;
using toolstest::PostedNotifications;
using toolstest::str;

// Default number of openCodePage. Registration, recovery and binding below all succeed with it,
// unlike SignUpService::kLimitedMobile, whose re-send is throttled.
const QString kNewNumber = QStringLiteral("13812345678");
// Shown by both pages when the length is wrong: 4 and 21 characters bring it up, 5 and 20 do not.
const QString kPasswordRule = QStringLiteral("密码是由5-20位数字、字母、符号组成");

// Opens the code page directly instead of going through the entry page, so no SMS request precedes
// a test and the request counts start at zero. Tests fill the two fields, tap the confirm button,
// then compare what the server recorded with the page stack, the HUD and the stored login. The
// count-down runs on the test clock, so it moves when tick() is called, while server replies take
// real time and are waited for.
class CodePage : public signuptest::SignUpTest {
protected:
    // Stands in for the entry page's hand-over: registration (0) gets an empty verified token,
    // recovery (1) and binding (2) get "sms-" plus the number, the same token the entry tests
    // expect from the SMS codes reply. The user is set before the push, so the page already has it
    // when it appears; only binding passes one.
    TLPhonePasswordController* openCodePage(unsigned type, const QString& number = kNewNumber,
                                            std::shared_ptr<TLUserData> user = nullptr) {
        TLPhonePasswordController* code = TLPhonePasswordController::initWithPhoneNumber(
            number, type == 0 ? QString() : QStringLiteral("sms-%1").arg(number), type);
        code->setUserData(std::move(user));
        return pushPage(code);
    }
    // Typing appends to what a field holds, so both fields are emptied first. Going through type()
    // rather than setting the text also lets the page update its confirm button.
    void fill(TLPhonePasswordController* code, const QString& smsCode, const QString& password) {
        erase(code->checkTextField());
        erase(code->passwordTextField());
        type(code->checkTextField(), smsCode);
        type(code->passwordTextField(), password);
    }
    // The running count-down is an attributed title and takes precedence; the plain title is the
    // fallback when there is none.
    static QString checkTitle(TLPhonePasswordController* code) {
        const std::optional<os::AttributedString> title = code->checkButton()->currentAttributedTitle();
        return title ? title->string() : code->checkButton()->currentTitle();
    }
    // Moves the clock by a single second and then runs the events this made due, so each call
    // shows one step of the count-down.
    void tick() {
        clock_.advanceSeconds(1);
        toolstest::drainEvents();
    }
    // Recovery and binding share this address; what tells them apart is the Auth-Token header,
    // which only binding sends.
    std::vector<demo::RecordedRequest> passwordRequests() const { return requestsTo("POST", "/api/users/password"); }
};

TEST_F(CodePage, SetUpAndTheConfirmButtonsState) {
    // Indexed by the flow number: 0 registers, 1 recovers, 2 binds.
    const QString titles[] = {QStringLiteral("账号注册"), QStringLiteral("找回密码"), QStringLiteral("完善信息")};
    for (unsigned flow = 0; flow < 3; ++flow) {
        SCOPED_TRACE(flow);
        TLPhonePasswordController* code = openCodePage(flow);
        EXPECT_EQ(code->titleLabel()->text(), titles[flow]);
        EXPECT_EQ(code->phoneNumberLabel()->text(), QStringLiteral("验证码已经发送到：%1").arg(kNewNumber));
        EXPECT_EQ(code->checkTextField()->keyboardType(), os::KeyboardType::NumberPad);
        EXPECT_TRUE(code->checkTextField()->isFirstResponder());
        EXPECT_EQ(code->passwordTextField()->keyboardType(), os::KeyboardType::EmailAddress);
        EXPECT_TRUE(code->passwordTextField()->secureTextEntry());
        EXPECT_FALSE(code->confirmButton()->enabled());
        EXPECT_EQ(code->confirmButton()->alpha(), 0.6);
        // One filled field is not enough; the button waits for both.
        type(code->checkTextField(), QStringLiteral("1"));
        EXPECT_FALSE(code->confirmButton()->enabled());
        // A single character enables the button although it breaks the password rule. The length
        // is checked on the tap, not while typing.
        type(code->passwordTextField(), QStringLiteral("a"));
        EXPECT_TRUE(code->confirmButton()->enabled());
        EXPECT_EQ(code->confirmButton()->alpha(), 1.0);
        // Each flow needs a page of its own, so the old one is removed and its pending events run
        // before the next is pushed.
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(CodePage, TheEyeShowsThePasswordAndIsCounted) {
    TLPhonePasswordController* code = openCodePage(1);
    // Events may already have been counted before this point, so the comparison below looks at the
    // new ones alone.
    const qsizetype before = statistics_.eventNames().size();
    os::synth::tap(code->secretButton());
    EXPECT_FALSE(code->passwordTextField()->secureTextEntry());
    os::synth::tap(code->secretButton());
    EXPECT_TRUE(code->passwordTextField()->secureTextEntry());
    EXPECT_EQ(statistics_.eventNames().mid(before),
              (QStringList{QStringLiteral("setThePasswordForTheEyeButton"),
                           QStringLiteral("setThePasswordForTheEyeButton")}));
}

// The first tick shows 120, not 119, so tick n shows 121 - n: tick 120 shows 1 and tick 121 gives
// the button back. Changing when the count starts shifts every number here.
TEST_F(CodePage, TheResendButtonCountsDownFrom120) {
    TLPhonePasswordController* code = openCodePage(0);
    // The count-down starts with the page; no tap is needed.
    ASSERT_TRUE(code->countdownTimer());
    tick();
    EXPECT_EQ(checkTitle(code), QStringLiteral("120s后重新获取"));
    EXPECT_FALSE(code->checkButton()->userInteractionEnabled());
    const os::AttributedString title = *code->checkButton()->currentAttributedTitle();
    // The number and the words after it have different colours. The first character is the digit 1
    // and the last belongs to the words, so these two positions cover both.
    EXPECT_EQ(title.attributesAt(0).foregroundColor, os::rgb(255, 170, 0));
    EXPECT_EQ(title.attributesAt(title.length() - 1).foregroundColor, os::rgb(189, 194, 198));
    // With the tick above this makes 120, which leaves 121 - 120 = 1 on the button.
    for (int i = 0; i < 119; ++i)
        tick();
    EXPECT_EQ(checkTitle(code), QStringLiteral("1s后重新获取"));
    EXPECT_FALSE(code->checkButton()->userInteractionEnabled());
    tick();
    EXPECT_EQ(checkTitle(code), QStringLiteral("重新获取验证码"));
    EXPECT_TRUE(code->checkButton()->userInteractionEnabled());

    // A re-sent code starts it again.
    const std::shared_ptr<os::Timer> first = code->countdownTimer();
    os::synth::tap(code->checkButton());
    ASSERT_TRUE(tltest::waitUntil([&] { return code->countdownTimer() != first; }, 10000));
    // The page was opened without a request, so the one recorded here is the re-send.
    ASSERT_EQ(smsSendRequests().size(), 1u);
    EXPECT_EQ(smsSendRequests()[0].formValue("phoneNumber"), str(kNewNumber));
    tick();
    EXPECT_EQ(checkTitle(code), QStringLiteral("120s后重新获取"));

    // Leaving the page stops it.
    EXPECT_EQ(UIButtonExtension::runningCountDowns(), 1);
    navigation_->popViewControllerAnimated(false);
    toolstest::drainEvents();
    EXPECT_EQ(UIButtonExtension::runningCountDowns(), 0);
}

TEST_F(CodePage, PasswordsOfFiveToTwentyCharactersOnly) {
    // Both edges of the rule, each with its nearest refused neighbour.
    const std::pair<int, bool> rows[] = {{4, false}, {5, true}, {20, true}, {21, false}};
    // Requests expected so far, raised by accepted rows only: 0 after length 4, 1 after 5, 2 after
    // 20 and still 2 after 21.
    size_t sent = 0;
    for (const auto& [length, accepted] : rows) {
        SCOPED_TRACE(length);
        TLPhonePasswordController* code = openCodePage(1);
        fill(code, qs(SignUpService::kSmsCode), QString(length, QLatin1Char('p')));
        // Even a password of 4 or 21 characters leaves the button enabled, so the refusal has to
        // come from the tap.
        ASSERT_TRUE(code->confirmButton()->enabled());
        // Confirms that the tap landed on the button itself; otherwise a refused row could find no
        // request simply because nothing was pressed.
        ASSERT_EQ(os::synth::tap(code->confirmButton()), code->confirmButton());
        if (accepted) {
            ASSERT_TRUE(tltest::waitUntil([&] { return passwordRequests().size() == sent + 1; }, 10000));
            ++sent;
            ASSERT_TRUE(tltest::waitUntil([&] { return topOfStack() == page_.data(); }, 10000));
            // The message has to be gone before the next row, which reads the HUD right after its
            // tap.
            letMessageGo(QStringLiteral("密码修改成功"));
        } else {
            // Read without waiting, since the rule is checked on the page and no reply is
            // involved.
            EXPECT_EQ(shownHUDText(), kPasswordRule);
            // Gives a wrongly sent request time to arrive before its absence is checked.
            toolstest::settle();
            EXPECT_EQ(passwordRequests().size(), sent);
            EXPECT_EQ(topOfStack(), code);
            letMessageGo(kPasswordRule);
        }
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(CodePage, RegistrationSendsThePasswordTheSchoolsVersionReads) {
    struct Row {
        const char* name;
        const char* version;  // null: none stored
        bool encrypted;
    };
    // Passwords go out encrypted from 7.3.6 on, and also when no version is stored. 7.10.0 guards
    // against comparing versions as text, where "7.10.0" sorts before "7.3.6" and would be taken
    // for an older school.
    const Row rows[] = {
        {"7.3.5", "7.3.5", false}, {"7.3.6", "7.3.6", true}, {"7.10.0", "7.10.0", true}, {"none", nullptr, true}};
    const QString password = QStringLiteral("s3cret-pass");
    size_t sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // From the second row on the login of the row before has closed the screen, so a new one
        // is presented.
        if (!page_) {
            ASSERT_NE(present(), nullptr);
        }
        if (row.version) {
            os::UserDefaults::standard().setValue(TLTools::kSiteVersionKey, qs(row.version));
        } else {
            // The version stored by the previous row would otherwise still be there.
            os::UserDefaults::standard().remove(TLTools::kSiteVersionKey);
        }
        // Made before the tap so that no notification is missed, and anew in each row so that an
        // earlier login does not count.
        PostedNotifications logins(TLTools::kUserLoginNotification);
        tltest::LogCapture log;
        TLPhonePasswordController* code = openCodePage(0);
        fill(code, qs(SignUpService::kSmsCode), password);
        os::synth::tap(code->confirmButton());
        // The server's record is not cleared between rows, so row n waits for n requests and the
        // last one is its own.
        ASSERT_TRUE(waitForRequests(server_, "POST", "/mapi_v2/User/regist", ++sent));
        const demo::RecordedRequest request = requestsTo("POST", "/mapi_v2/User/regist").back();
        EXPECT_EQ(request.formValue("phone"), str(kNewNumber));
        EXPECT_EQ(request.formValue("smsCode"), SignUpService::kSmsCode);
        EXPECT_EQ(request.formValue("regiseteredway"), "ios");
        std::string encrypted;
        // Exactly one of the two password fields is filled, depending on the version. The
        // encrypted one is decrypted here, which shows that it holds the typed password and not
        // just some text.
        if (row.encrypted) {
            EXPECT_EQ(request.formValue("password"), "");
            encrypted = request.formValue("encrypt_password");
            EXPECT_EQ(demo::decryptPasswordField(encrypted, "127.0.0.1"), str(password));
        } else {
            EXPECT_EQ(request.formValue("password"), str(password));
            EXPECT_EQ(request.formValue("encrypt_password"), "");
        }
        // Logged in as the new user; the login screen closed.
        ASSERT_TRUE(tltest::waitUntil([&] { return !logins.posted.empty() && !pageShown(); }, 10000));
        EXPECT_EQ(TLConfig::sharedConfig()->userToken(), QStringLiteral("demo-user-5-token"));
        ASSERT_TRUE(TLConfig::sharedConfig()->userData());
        EXPECT_EQ(TLConfig::sharedConfig()->userData()->userIdentifier, QStringLiteral("5"));
        // Neither form of the password reached a log line.
        for (const QString& line : log.captured()) {
            EXPECT_FALSE(line.contains(password)) << str(line);
            // Every string contains the empty one, so without this check the plain rows would fail
            // on any log line.
            if (!encrypted.empty()) {
                EXPECT_FALSE(line.contains(QString::fromStdString(encrypted))) << str(line);
            }
        }
        // The next row has to start signed out and with a fresh login screen; clearing page_ is
        // what makes it present one.
        TLTools::userLogoutActionWithUserData(TLConfig::sharedConfig()->userData(), QStringLiteral("demo-user-5-token"));
        toolstest::settle();
        page_ = nullptr;
    }
}

TEST_F(CodePage, ANewPasswordReturnsToTheLoginPageWithTheNumber) {
    TLPhonePasswordController* code = openCodePage(1);
    fill(code, qs(SignUpService::kSmsCode), QStringLiteral("newpass1"));
    os::synth::tap(code->confirmButton());
    ASSERT_TRUE(tltest::waitUntil([&] { return topOfStack() == page_.data(); }, 10000));
    const demo::RecordedRequest request = passwordRequests().back();
    // Recovery is done by someone who is not signed in. The verified token and the SMS code vouch
    // for the request instead.
    EXPECT_FALSE(request.hasHeader("Auth-Token"));
    EXPECT_EQ(request.formValue("sms_code"), SignUpService::kSmsCode);
    EXPECT_EQ(request.formValue("verified_token"), "sms-" + str(kNewNumber));
    EXPECT_EQ(request.formValue("type"), "sms");
    EXPECT_EQ(request.formValue("mobile"), str(kNewNumber));
    EXPECT_EQ(demo::decryptPasswordField(request.formValue("password"), "127.0.0.1"), "newpass1");
    EXPECT_EQ(shownHUDText(), QStringLiteral("密码修改成功"));
    // The user still has to log in: the number is filled in, the cursor waits in the password
    // field and no login has been stored.
    EXPECT_EQ(page_->nameTextField()->text(), kNewNumber);
    EXPECT_TRUE(page_->passwordTextField()->isFirstResponder());
    EXPECT_TRUE(nothingStored());
}

// The outside user already brings a token. It authorises the password request and then becomes the
// stored login together with the user data, which is why no login request is expected.
TEST_F(CodePage, BindingLogsTheOutsideUserInWithoutALoginRequest) {
    PostedNotifications logins(TLTools::kUserLoginNotification);
    std::shared_ptr<TLUserData> user = outsideUser();
    TLPhonePasswordController* code = openCodePage(2, kNewNumber, user);
    fill(code, qs(SignUpService::kSmsCode), QStringLiteral("newpass1"));
    os::synth::tap(code->confirmButton());
    ASSERT_TRUE(tltest::waitUntil([&] { return !logins.posted.empty() && !pageShown(); }, 10000));
    EXPECT_EQ(passwordRequests().back().header("Auth-Token"), "outside-user-token");
    EXPECT_TRUE(requestsTo("POST", "/mapi_v2/User/login").empty());
    EXPECT_EQ(TLConfig::sharedConfig()->userToken(), QStringLiteral("outside-user-token"));
    ASSERT_TRUE(TLConfig::sharedConfig()->userData());
    EXPECT_EQ(TLConfig::sharedConfig()->userData()->userIdentifier, QStringLiteral("8"));
}

TEST_F(CodePage, AFailedRequestKeepsThePageAsItWas) {
    TLPhonePasswordController* code = openCodePage(1);
    // Any code other than kSmsCode would do; the password is valid, so the request does go out and
    // the school refuses it.
    fill(code, QStringLiteral("000000"), QStringLiteral("newpass1"));
    os::synth::tap(code->confirmButton());
    ASSERT_TRUE(waitForHUDText(QStringLiteral("验证码错误")));
    EXPECT_EQ(topOfStack(), code);
    // The typed code stays for correction and the loading indicator is gone, so the user can try
    // again at once.
    EXPECT_EQ(code->checkTextField()->text(), QStringLiteral("000000"));
    EXPECT_FALSE(code->view()->viewWithTag(TLHUDView::kNativeLoadingTag));
}

TEST_F(CodePage, AThrottledResendGoesBackToTheEntryPage) {
    // Placed under the code page so that going back one step ends here and not on the login page.
    TLEnterAccountController* entry = pushEntry(TLEnterAccountController::PasswordRecovery);
    TLPhonePasswordController* code = openCodePage(1, qs(SignUpService::kLimitedMobile));
    // The bound is inclusive because the button is released one tick after "1s": a count from 120
    // takes 121 ticks.
    for (int i = 0; i <= int(TLPhonePasswordController::kCountDownSeconds); ++i)
        tick();
    ASSERT_TRUE(code->checkButton()->userInteractionEnabled());
    os::synth::tap(code->checkButton());
    ASSERT_TRUE(waitForHUDText(QStringLiteral("操作过于频繁，请重新获取")));
    const demo::RecordedRequest request = smsCodesRequests().back();
    EXPECT_EQ(request.formValue("type"), "sms_change_password");
    // The code page has no picture to show, so it sends no picture code and can only send the user
    // back.
    EXPECT_EQ(request.formValue("img_code"), "");
    // The page and its token stay unchanged while the message is up; the step back follows once
    // the message has gone.
    EXPECT_EQ(topOfStack(), code);
    EXPECT_EQ(code->verifiedToken(), QStringLiteral("sms-%1").arg(qs(SignUpService::kLimitedMobile)));
    letMessageGo(QStringLiteral("操作过于频繁，请重新获取"));
    ASSERT_TRUE(tltest::waitUntil([&] { return topOfStack() == entry; }, 10000));
}

// Needs no helpers beyond the shared fixture; the separate name groups the e-mail page's tests.
class EmailPage : public signuptest::SignUpTest {};

TEST_F(EmailPage, TheLinkAlertLeadsBackToTheLoginPage) {
    TLEmailPasswordController* email = pushPage(TLEmailPasswordController::initWithEmail(qs(demo::Accounts::kStudentEmail)));
    EXPECT_EQ(email->passwordTextField()->placeholder(), QStringLiteral("请设置密码"));
    EXPECT_TRUE(email->passwordTextField()->secureTextEntry());
    EXPECT_TRUE(email->passwordTextField()->isFirstResponder());
    EXPECT_FALSE(email->confirmButton()->enabled());
    // Four characters enable the button but are one short of the rule, so the tap brings the
    // message and no request.
    type(email->passwordTextField(), QStringLiteral("abcd"));
    EXPECT_TRUE(email->confirmButton()->enabled());
    os::synth::tap(email->confirmButton());
    EXPECT_EQ(shownHUDText(), kPasswordRule);
    toolstest::settle();
    EXPECT_TRUE(requestsTo("POST", "/api/emails").empty());
    letMessageGo(kPasswordRule);

    // The refused text was kept, so one more character makes "abcde", the shortest password the
    // rule accepts. The decrypted field below confirms it.
    type(email->passwordTextField(), QStringLiteral("e"));
    os::synth::tap(email->confirmButton());
    ASSERT_TRUE(tltest::waitUntil([&] { return alert() != nullptr; }, 10000));
    const demo::RecordedRequest request = requestsTo("POST", "/api/emails").back();
    EXPECT_EQ(request.formValue("email"), demo::Accounts::kStudentEmail);
    EXPECT_EQ(demo::decryptPasswordField(request.formValue("password"), "127.0.0.1"), "abcde");
    EXPECT_TRUE(alert()->alertTitle().isEmpty());
    EXPECT_EQ(alert()->message(), QStringLiteral("验证链接已发送到%1").arg(qs(demo::Accounts::kStudentEmail)));
    ASSERT_EQ(alert()->actions().size(), 1);
    EXPECT_EQ(alert()->actions()[0].title, QStringLiteral("确定"));
    // Confirming the alert, its one action, is what leads back to the login page with the address
    // filled in.
    alert()->tapAction(0);
    ASSERT_TRUE(tltest::waitUntil([&] { return topOfStack() == page_.data(); }, 10000));
    EXPECT_EQ(page_->nameTextField()->text(), qs(demo::Accounts::kStudentEmail));
}

// An address the school does not know brings its message on the HUD in place of the alert, and the
// user stays on the page.
TEST_F(EmailPage, AnotherCodeShowsTheSchoolsMessage) {
    TLEmailPasswordController* email = pushPage(TLEmailPasswordController::initWithEmail(QStringLiteral("nobody@demo.school")));
    type(email->passwordTextField(), QStringLiteral("abcde"));
    os::synth::tap(email->confirmButton());
    ASSERT_TRUE(waitForHUDText(qs(SignUpService::kUnknownEmailMessage)));
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(topOfStack(), email);
    EXPECT_FALSE(email->view()->viewWithTag(TLHUDView::kNativeLoadingTag));
}

}  // namespace
