// The account entry page of registration, recovery and phone binding: its
// set-up, the account checks and where each account leads, the school's
// picture check and the offer to log in with a taken number.
#include "os/ui/Image.h"
#include "tests/Controllers/Login/signup_test_support.h"

namespace {

using signuptest::qs;
using signuptest::SignUpService;
using toolstest::str;

// Drives the account entry page against a fake school server and follows each account to its
// request and its next page. A test pushes the page with a type (0 registers, 1 recovers, 2
// binds), enters an account and then looks at the top of the page stack, the HUD or the alert and
// the recorded requests. The type decides which addresses are asked and which account formats
// pass, and binding also carries an outside user whose token goes along. Tests with several rows
// share one server and one page stack, so they tidy up between rows.
class EnterAccount : public signuptest::SignUpTest {};

TEST_F(EnterAccount, SetUpPerType) {
    struct Row {
        int type;
        const char* title;
        os::KeyboardType keyboard;
        const char* placeholder;
    };
    // Only recovery takes an e-mail address as well as a number, hence its other keyboard and
    // placeholder.
    const Row rows[] = {
        {0, "账号注册", os::KeyboardType::NumberPad, "请输入手机号"},
        {1, "找回密码", os::KeyboardType::EmailAddress, "请输入手机号或邮箱号"},
        {2, "完善信息", os::KeyboardType::NumberPad, "请输入手机号"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        TLEnterAccountController* entry = pushEntry(row.type);
        EXPECT_EQ(entry->titleLabel()->text(), qs(row.title));
        EXPECT_EQ(entry->accountTextField()->keyboardType(), row.keyboard);
        EXPECT_EQ(entry->accountTextField()->placeholder(), qs(row.placeholder));
        EXPECT_EQ(entry->accountTextField()->clearButtonMode(), os::TextFieldViewMode::WhileEditing);
        EXPECT_TRUE(entry->accountTextField()->isFirstResponder());
        EXPECT_FALSE(entry->nextButton()->enabled());
        EXPECT_EQ(entry->nextButton()->alpha(), 0.6);
        EXPECT_TRUE(entry->verificationView()->isHidden());
        EXPECT_EQ(entry->verificationTF()->keyboardType(), os::KeyboardType::EmailAddress);
        // The resting place of the button while the picture check is hidden; showing the check
        // moves it to 83.
        EXPECT_EQ(entry->nextButtonTopLayout()->constant(), TLEnterAccountController::kNextButtonTop);
        EXPECT_EQ(entry->supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskPortrait));
        EXPECT_EQ(navigation_->navigationBar()->tintColor(), os::rgb(113, 119, 125));
        // One character is enough here. The format is judged when the button is tapped, not while
        // typing.
        type(entry->accountTextField(), QStringLiteral("1"));
        EXPECT_TRUE(entry->nextButton()->enabled());
        EXPECT_EQ(entry->nextButton()->alpha(), 1.0);
        erase(entry->accountTextField());
        EXPECT_FALSE(entry->nextButton()->enabled());
        // Leaves the login page alone on the stack for the next row.
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(EnterAccount, EachAccountLeadsToItsRequestAndPage) {
    // What a row should lead to: SmsSend and SmsCodes each make one request to their own address
    // and open the code page, EmailPage opens its page without a request, and WrongFormat stays
    // with a message.
    enum class Outcome { SmsSend, SmsCodes, EmailPage, WrongFormat };
    struct Row {
        int type;
        const char* account;
        Outcome outcome;
    };
    // The same e-mail address passes for type 1 and is refused for 0 and 2. 12812345678 has eleven
    // digits like the valid number but another prefix, and 1381234567 is one digit short.
    const Row rows[] = {
        {0, "13812345678", Outcome::SmsSend},
        {1, "someone@demo.com", Outcome::EmailPage},
        {1, "13812345678", Outcome::SmsCodes},
        {2, "13812345678", Outcome::SmsCodes},
        {0, "someone@demo.com", Outcome::WrongFormat},
        {2, "someone@demo.com", Outcome::WrongFormat},
        {0, "12812345678", Outcome::WrongFormat},
        {1, "12812345678", Outcome::WrongFormat},
        {2, "1381234567", Outcome::WrongFormat},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " " + row.account);
        // The counts below are per row, including the check for no request at all.
        server_.clearRequests();
        const qsizetype eventsBefore = statistics_.eventNames().size();
        // Only binding hands over a user; its token is expected in the request and the user itself
        // on the code page.
        TLEnterAccountController* entry = pushEntry(row.type, row.type == 2 ? outsideUser() : nullptr);
        enter(entry, qs(row.account));
        switch (row.outcome) {
        case Outcome::SmsSend: {
            ASSERT_TRUE(tltest::waitUntil([&] { return topAs<TLPhonePasswordController>() != nullptr; }, 10000));
            ASSERT_EQ(smsSendRequests().size(), 1u);
            EXPECT_EQ(smsSendRequests()[0].formValue("phoneNumber"), row.account);
            EXPECT_FALSE(smsSendRequests()[0].hasHeader("token"));
            EXPECT_TRUE(smsCodesRequests().empty());
            EXPECT_EQ(statistics_.eventNames().mid(eventsBefore), (QStringList{QStringLiteral("retrieveTheVerificationCode")}));
            TLPhonePasswordController* code = topAs<TLPhonePasswordController>();
            EXPECT_EQ(code->type(), 0u);
            EXPECT_EQ(code->phoneNumber(), qs(row.account));
            // Registration gets no verified token, so the code page starts with an empty one.
            EXPECT_TRUE(code->verifiedToken().isEmpty());
            break;
        }
        case Outcome::SmsCodes: {
            ASSERT_TRUE(tltest::waitUntil([&] { return topAs<TLPhonePasswordController>() != nullptr; }, 10000));
            ASSERT_EQ(smsCodesRequests().size(), 1u);
            const demo::RecordedRequest request = smsCodesRequests()[0];
            // One address serves both flows, and this field tells the school which kind of SMS is
            // wanted.
            EXPECT_EQ(request.formValue("type"), row.type == 1 ? "sms_change_password" : "sms_bind");
            EXPECT_EQ(request.formValue("mobile"), row.account);
            // Passes when the header is absent as well as when it is there without "vnd".
            EXPECT_FALSE(request.hasHeader("Accept") && request.header("Accept").find("vnd") != std::string::npos);
            EXPECT_EQ(request.header("Auth-Token"), row.type == 2 ? "outside-user-token" : "");
            // This is the first request, so there is no token from an earlier reply to send.
            EXPECT_EQ(request.formValue("verified_token"), "");
            EXPECT_TRUE(smsSendRequests().empty());
            TLPhonePasswordController* code = topAs<TLPhonePasswordController>();
            EXPECT_EQ(code->type(), unsigned(row.type));
            // The token comes from the reply and is passed on; the code page needs it to confirm
            // the new password.
            EXPECT_EQ(code->verifiedToken(), QStringLiteral("sms-%1").arg(qs(row.account)));
            EXPECT_EQ(code->userData() != nullptr, row.type == 2);
            break;
        }
        case Outcome::EmailPage: {
            // No waiting: nothing is asked of the server, so the page is already open when the tap
            // returns.
            TLEmailPasswordController* email = topAs<TLEmailPasswordController>();
            ASSERT_NE(email, nullptr);
            EXPECT_EQ(email->email(), qs(row.account));
            EXPECT_FALSE(entry->view()->viewWithTag(TLHUDView::kNativeLoadingTag));
            break;
        }
        case Outcome::WrongFormat: {
            EXPECT_EQ(shownHUDText(), QStringLiteral("你输入的帐号格式有误"));
            EXPECT_EQ(topOfStack(), entry);
            // The loading indicator goes with the message.
            EXPECT_TRUE(entry->view()->viewWithTag(TLHUDView::kNativeLoadingTag));
            letMessageGo(shownHUDText());
            EXPECT_FALSE(entry->view()->viewWithTag(TLHUDView::kNativeLoadingTag));
            break;
        }
        }
        // Lets a late request arrive before the rows without one check the count.
        toolstest::settle();
        if (row.outcome == Outcome::WrongFormat || row.outcome == Outcome::EmailPage) {
            EXPECT_EQ(server_.requestCount(), 0u);
        } else {
            // The page below the code page must not keep its loading indicator, or it would still
            // be there when the user comes back.
            EXPECT_FALSE(entry->view()->viewWithTag(TLHUDView::kNativeLoadingTag));
        }
        navigation_->popToRootViewControllerAnimated(false);
        toolstest::drainEvents();
    }
}

TEST_F(EnterAccount, ThePictureCheckComesFirstWhenTheSchoolAsks) {
    TLEnterAccountController* entry = pushEntry(TLEnterAccountController::PasswordRecovery);
    // For this number the fake school answers with a picture to solve instead of sending the SMS.
    enter(entry, qs(SignUpService::kLimitedMobile));
    ASSERT_TRUE(tltest::waitUntil([&] { return !entry->verificationView()->isHidden(); }, 10000));
    // The token arrives together with the picture and has to go back with the typed code.
    EXPECT_EQ(entry->verifiedToken(), qs(SignUpService::kLimitedToken));
    EXPECT_EQ(entry->nextButtonTopLayout()->constant(), 83);
    EXPECT_FALSE(entry->verificationImage()->image().isNull());
    EXPECT_EQ(entry->verificationImage()->image().pixels().width(), 60);
    EXPECT_TRUE(entry->verificationTF()->isFirstResponder());
    // The number is still filled in, but with the check showing a picture code is needed too.
    EXPECT_FALSE(entry->nextButton()->enabled());
    EXPECT_EQ(topOfStack(), entry);

    // A new picture: no picture fields, even with a code typed.
    type(entry->verificationTF(), QStringLiteral("1"));
    EXPECT_TRUE(entry->nextButton()->enabled());
    // Asked for while a code is typed, to show that the old code is not sent along.
    entry->changeVerificationImage();
    ASSERT_TRUE(tltest::waitUntil([&] { return smsCodesRequests().size() == 2; }, 10000));
    EXPECT_FALSE(smsCodesRequests()[1].formValue("img_code").size());
    // The raw body is searched because an empty form value would not tell a missing field from an
    // empty one.
    EXPECT_EQ(smsCodesRequests()[1].body.find("verified_token"), std::string::npos);
    // The typed code belonged to the old picture, so it is cleared once the new one is there, and
    // the button is disabled with it.
    ASSERT_TRUE(tltest::waitUntil([&] { return entry->verificationTF()->text().isEmpty(); }, 10000));
    EXPECT_FALSE(entry->nextButton()->enabled());

    // With the code: the school sends the SMS code and the code page opens.
    type(entry->verificationTF(), qs(SignUpService::kPictureCode));
    ASSERT_TRUE(entry->nextButton()->enabled());
    os::synth::tap(entry->nextButton());
    ASSERT_TRUE(tltest::waitUntil([&] { return topAs<TLPhonePasswordController>() != nullptr; }, 10000));
    const demo::RecordedRequest last = smsCodesRequests().back();
    EXPECT_EQ(last.formValue("verified_token"), SignUpService::kLimitedToken);
    EXPECT_EQ(last.formValue("img_code"), SignUpService::kPictureCode);

    // Back on the entry page the spent picture is replaced.
    const size_t before = smsCodesRequests().size();
    // Going back is enough to trigger the request; nothing is tapped. The solved code is not sent
    // again, so the school answers with a fresh picture.
    navigation_->popViewControllerAnimated(false);
    ASSERT_TRUE(tltest::waitUntil([&] { return smsCodesRequests().size() == before + 1; }, 10000));
    EXPECT_EQ(smsCodesRequests().back().body.find("img_code"), std::string::npos);
}

TEST_F(EnterAccount, ATakenNumberOffersTheLogin) {
    struct Row {
        int type;
        const char* path;
    };
    // Registration and binding learn at different addresses that the number is taken, yet lead to
    // the same alert.
    const Row rows[] = {{0, "/mapi_v2/User/smsSend"}, {2, "/api/sms_codes"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        TLEnterAccountController* entry = pushEntry(row.type, row.type == 2 ? outsideUser() : nullptr);
        enter(entry, qs(demo::Accounts::kStudentMobile));
        ASSERT_TRUE(tltest::waitUntil([&] { return alert() != nullptr; }, 10000));
        EXPECT_EQ(requestsTo("POST", row.path).size(), 1u);
        EXPECT_TRUE(alert()->alertTitle().isEmpty());
        EXPECT_EQ(alert()->message(), QStringLiteral("当前账号已被注册，请直接登录"));
        ASSERT_EQ(alert()->actions().size(), 2);
        EXPECT_EQ(alert()->actions()[0].title, QStringLiteral("取消"));
        EXPECT_EQ(alert()->actions()[1].title, QStringLiteral("登录"));
        // The loading indicator has to go before the alert, since cancelling returns the user to
        // this page.
        EXPECT_FALSE(entry->view()->viewWithTag(TLHUDView::kNativeLoadingTag));

        // "取消": the page stays.
        alert()->tapAction(0);
        ASSERT_TRUE(tltest::waitUntil([&] { return alert() == nullptr; }, 10000));
        EXPECT_EQ(topOfStack(), entry);

        // "登录": back on the login page with the number.
        os::synth::tap(entry->nextButton());
        ASSERT_TRUE(tltest::waitUntil([&] { return alert() != nullptr; }, 10000));
        alert()->tapAction(1);
        ASSERT_TRUE(tltest::waitUntil([&] { return topOfStack() == page_.data(); }, 10000));
        // The number is carried over and the cursor waits in the password field, so only the
        // password is left to type. The entry page is off the stack, which lets the next row push
        // its own.
        EXPECT_EQ(page_->nameTextField()->text(), qs(demo::Accounts::kStudentMobile));
        EXPECT_TRUE(page_->passwordTextField()->isFirstResponder());
        server_.clearRequests();
    }
}

}  // namespace
