#pragma once

// The school entry screen on the app's window against the demo school:
// the screen as the root of a navigation container (or pushed from the
// login page), the usage statistics recorded, and helpers to read its
// mode, its tables and the HUD.

#include "Controllers/Enter/TLEnterViewController.h"
#include "Controllers/Enter/TLSchoolHistoryCell.h"
#include "Controllers/Enter/TLSchoolSearchResultCell.h"
#include "Controllers/Enter/TLSearchBar.h"
#include "Controllers/Login/TLMLoginViewController.h"
#include "Controllers/Main/TLTabViewController.h"
#include "Helpers/TLSchoolHistory.h"
#include "Models/TLSchoolResultData.h"
#include "Models/TLSiteData.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TextField.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <QDateTime>
#include <QVariantList>

namespace entertest {

using toolstest::str;

class EnterTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        originalRoot_ = rootScreen();
    }
    void TearDown() override {
        screen_ = nullptr;
        ToolsTest::TearDown();
    }

    // The screen as the root of the window's navigation container.
    TLEnterViewController* showAsRoot() {
        screen_ = new TLEnterViewController;
        auto* navigation = new os::NavigationController(screen_);
        window()->setRootViewController(navigation);
        originalRoot_ = navigation;
        screen_->loadViewIfNeeded();
        toolstest::drainEvents();
        return screen_;
    }

    // The login page in the window's navigation container, and the entry
    // screen its choose-school action pushes.
    TLEnterViewController* showFromLoginPage() {
        login_ = new TLMLoginViewController;
        auto* navigation = new os::NavigationController(login_);
        window()->setRootViewController(navigation);
        originalRoot_ = navigation;
        login_->chooseSchoolButtonClick();
        screen_ = qobject_cast<TLEnterViewController*>(navigation->topViewController());
        if (screen_)
            screen_->loadViewIfNeeded();
        toolstest::drainEvents();
        return screen_;
    }

    os::NavigationController* navigation() const {
        return qobject_cast<os::NavigationController*>(originalRoot_.data());
    }

    // History entries as the school switching records them, newest first.
    static void storeHistory(const QStringList& names, const QString& url) {
        QVariantList entries;
        for (const QString& name : names) {
            entries.append(QVariantMap{{QStringLiteral("name"), name},
                                       {QStringLiteral("url"), url},
                                       {QStringLiteral("loginTime"), QDateTime::currentDateTimeUtc()},
                                       {QStringLiteral("loginName"), QString::fromUtf8("未登录")}});
        }
        TLTools::archiveDataToDefaults(entries, TLTools::kSitesListKey);
    }

    // Search mode through the middle search field's tap target.
    void enterSearchMode() {
        ASSERT_NE(os::synth::tap(screen_->searchButton()), nullptr);
        toolstest::drainEvents();
    }
    // Types into the top search bar as the keyboard does.
    void type(const QString& text) {
        os::TextField* field = screen_->topSearchBar()->textField();
        if (!field->isEditing())
            field->becomeFirstResponder();
        field->insertText(text);
    }
    void pressSearchKey() { screen_->topSearchBar()->textField()->pressReturn(); }

    // Whether the window's root is now a school's tab controller.
    bool schoolEntered() const { return qobject_cast<os::TabBarController*>(rootScreen()) != nullptr; }
    bool waitForSchoolEntered() {
        return tltest::waitUntil([&] { return schoolEntered(); }, 10000);
    }
    QString shownHUDText() const { return shownHUD() ? shownHUD()->labelText() : QString(); }
    // The icon of the HUD's message ("error", "info", "success"), empty for text and status.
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

    // Site-level requests the demo school received (the directory and systeminfo).
    std::vector<demo::RecordedRequest> directoryRequests() const { return requestsTo("GET", "/api/v1/schools"); }
    std::vector<demo::RecordedRequest> systeminfoRequests() const { return requestsTo("GET", "/systeminfo"); }

    os::RecordingUsageStatistics statistics_;
    os::ScopedCurrentInstance<os::UsageStatistics> statisticsScope_{statistics_};
    TLEnterViewController* screen_ = nullptr;
    TLMLoginViewController* login_ = nullptr;
    QPointer<os::ViewController> originalRoot_;
};

}  // namespace entertest
