#pragma once

// Registration, recovery and phone binding on the login screen's stack
// against the demo school's SMS codes (demo/SignUpService.h).

#include "Controllers/Common/UIButton+Extension.h"
#include "Controllers/Login/TLEmailPasswordController.h"
#include "Controllers/Login/TLPhonePasswordController.h"
#include "demo/PasswordField.h"
#include "os/ui/AlertController.h"
#include "tests/Controllers/Login/login_test_support.h"

namespace signuptest {

using demo::SignUpService;
using toolstest::str;

inline QString qs(const char* text) { return QString::fromUtf8(text); }

class SignUpTest : public logintest::LoginPageTest {
protected:
    void SetUp() override {
        LoginPageTest::SetUp();
        ASSERT_NE(present(), nullptr);
    }

    // The entry page of a flow, pushed as the login page pushes it.
    TLEnterAccountController* pushEntry(int type, std::shared_ptr<TLUserData> user = nullptr) {
        TLEnterAccountController* entry = TLEnterAccountController::initWithType(type);
        if (user)
            entry->setUserData(std::move(user));
        navigation_->pushViewController(entry, false);
        entry->loadViewIfNeeded();
        toolstest::drainEvents();
        return entry;
    }
    // A page pushed on the login stack as the flow would push it.
    template <class Page>
    Page* pushPage(Page* page) {
        navigation_->pushViewController(page, false);
        page->loadViewIfNeeded();
        toolstest::drainEvents();
        return page;
    }
    template <class Page>
    Page* topAs() const {
        return qobject_cast<Page*>(topOfStack());
    }
    // Types the account and taps next.
    void enter(TLEnterAccountController* entry, const QString& account) {
        erase(entry->accountTextField());
        type(entry->accountTextField(), account);
        ASSERT_TRUE(entry->nextButton()->enabled());
        ASSERT_NE(os::synth::tap(entry->nextButton()), nullptr);
    }
    os::AlertController* alert() const { return alertOn(navigation_); }
    // The outside-platform user that still needs a verified mobile.
    static std::shared_ptr<TLUserData> outsideUser() {
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("8");
        user->nickname = QStringLiteral("微信用户");
        user->token = QStringLiteral("outside-user-token");
        return user;
    }
    std::vector<demo::RecordedRequest> smsCodesRequests() const { return requestsTo("POST", "/api/sms_codes"); }
    std::vector<demo::RecordedRequest> smsSendRequests() const { return requestsTo("POST", "/mapi_v2/User/smsSend"); }
};

}  // namespace signuptest
