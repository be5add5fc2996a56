#pragma once

// The login page as the login gate presents it over the app's window,
// against the demo school (the entered school, in the school history) and
// a loopback push cloud: usage statistics recorded, the social platforms'
// apps scripted, and helpers to type, read the HUD and the session.

#include "Controllers/Login/TLEnterAccountController.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Controllers/Login/TLQRCodeViewController.h"
#include "tests/Controllers/Login/social_test_support.h"
#include "Controllers/Login/TLSocialSDK.h"
#include "Helpers/TLSchoolHistory.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/ImageView.h"
#include "os/ui/NavigationController.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TextField.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <QPointer>

namespace logintest {

using toolstest::PostedNotifications;
using toolstest::str;

// The demo student of the demo school.
inline const QString kStudentEmail = QStringLiteral("user3@demo.school");
inline const QString kStudentPassword = QStringLiteral("demo1234");
inline const QString kStudentToken = QStringLiteral("demo-user-3-token");
inline const QString kStudentNickname = QString::fromUtf8("张小北");

class LoginPageTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        // The demo school is the entered school: its host keys the
        // encrypted password, and the history lists it.
        auto site = std::make_shared<TLSiteData>();
        site->name = QStringLiteral("Tolvane Demo School");
        site->url = QUrl(schoolAPIBase());
        TLConfig::sharedConfig()->setSiteData(site);
        TLSchoolHistory::record(site, TLSchoolHistory::notLoggedInName());
        os::StatusBar::shared().reset();
    }
    void TearDown() override {
        os::StatusBar::shared().reset();
        ToolsTest::TearDown();
    }

    // The page as the login gate presents it, its view loaded and on screen.
    TLMLoginViewController* present() {
        EXPECT_TRUE(TLTools::shouldLoginFirstByPresentingView(true));
        toolstest::drainEvents();
        navigation_ = qobject_cast<os::NavigationController*>(rootScreen()->presentedViewController());
        page_ = navigation_ ? qobject_cast<TLMLoginViewController*>(navigation_->topViewController()) : nullptr;
        if (page_)
            page_->loadViewIfNeeded();
        return page_;
    }
    // Whether a login page is still presented over the root screen.
    bool pageShown() const { return rootScreen()->presentedViewController() != nullptr; }
    os::ViewController* topOfStack() const { return navigation_ ? navigation_->topViewController() : nullptr; }

    // Typing and deleting as the keyboard does (each edit is reported).
    static void type(os::TextField* field, const QString& text) {
        if (!field->isEditing())
            field->becomeFirstResponder();
        for (const QChar c : text)
            field->insertText(QString(c));
    }
    static void erase(os::TextField* field) {
        if (!field->isEditing())
            field->becomeFirstResponder();
        while (!field->text().isEmpty())
            field->deleteBackward();
    }
    void fillIn(const QString& account, const QString& password) {
        type(page_->nameTextField(), account);
        type(page_->passwordTextField(), password);
    }
    void tapLogin() { ASSERT_NE(os::synth::tap(page_->loginButton()), nullptr); }

    // The HUD's message now (empty when none) and its icon ("error", "info",
    // "success"; empty for plain text).
    QString shownHUDText() const { return shownHUD() ? shownHUD()->labelText() : QString(); }
    QString shownHUDIcon() const {
        os::ProgressHUD* hud = shownHUD();
        if (!hud || hud->mode() != os::ProgressHUD::Mode::CustomView)
            return {};
        auto* icon = qobject_cast<os::ImageView*>(hud->customView());
        return icon ? icon->image().name() : QString();
    }
    bool waitForHUDText(const QString& text) {
        return tltest::waitUntil([&] { return shownHUDText() == text; }, 10000);
    }
    // Lets a shown message run out.
    void letMessageGo(const QString& text) {
        clock_.advanceSeconds(TLHUDView::sharedInstance()->displayDurationForString(text) + 1);
        toolstest::drainEvents();
    }
    bool nativeLoadingShown() const {
        return page_ && page_->view()->viewWithTag(TLHUDView::kNativeLoadingTag) != nullptr;
    }

    // Nothing of a login reached the configuration.
    static bool nothingStored() {
        TLConfig* config = TLConfig::sharedConfig();
        return config->userToken().isEmpty() && config->userData() == nullptr &&
               !os::UserDefaults::standard().contains(QStringLiteral("userToken"));
    }
    static QString historyLoginName() {
        const QVariantList history = TLSchoolHistory::entries();
        return history.isEmpty() ? QString() : history.first().toMap().value(QStringLiteral("loginName")).toString();
    }

    os::RecordingUsageStatistics statistics_;
    os::ScopedCurrentInstance<os::UsageStatistics> statisticsScope_{statistics_};
    socialtest::SocialFakes social_{server_.urlString()};
    QPointer<os::NavigationController> navigation_;
    QPointer<TLMLoginViewController> page_;
};

}  // namespace logintest
