#pragma once

// Shared set-up of the thread screen tests: the demo school as the
// configured school (tests/Helpers/tools_test_fixture.h) with its thread
// service, a navigation stack on the app's window, the demo student logged
// in, usage events recorded and the photo browser replaced by a recorder.

#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "demo/Accounts.h"
#include "os/foundation/CurrentInstance.h"
#include "os/foundation/Locale.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PhotoBrowser.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <QTimeZone>

#include <string>

namespace threadtest {

using tltest::str;

// A fixed locale and time zone, restored after the test.
struct LocaleScope {
    LocaleScope(const QLocale& locale, const QTimeZone& zone) {
        os::locale::setCurrent(locale);
        os::locale::setTimeZone(zone);
    }
    ~LocaleScope() {
        os::locale::setCurrent(std::nullopt);
        os::locale::setTimeZone(std::nullopt);
    }
};

class ThreadTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        toolstest::ToolsTest::SetUp();
        navigation_ = new os::NavigationController(new os::ViewController);
        window()->setRootViewController(navigation_);
        window()->makeKeyAndVisible();
        toolstest::drainEvents();
    }

    // The demo student (user 3) as the school knows it.
    void logIn() {
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("3");
        user->nickname = QStringLiteral("张小北");
        user->mediumAvatar = QUrl(server_.urlString(QStringLiteral("files/user/3_medium.jpg")));
        TLConfig::sharedConfig()->setUserData(user);
        TLConfig::sharedConfig()->setUserToken(QString::fromLatin1(demo::Accounts::kStudentToken));
    }

    template <class Page>
    Page* push(Page* page) {
        navigation_->pushViewController(page, false);
        toolstest::drainEvents();
        return page;
    }
    os::ViewController* topPage() const { return navigation_->topViewController(); }

    bool waitForRequest(const char* method, const std::string& path, size_t count = 1) {
        const bool came = waitForRequests(server_, method, path.c_str(), count);
        tltest::settle();
        return came;
    }
    size_t requestCount(const char* method, const std::string& path) const {
        return server_.requestsTo(method, path).size();
    }
    QString hudText() const {
        os::ProgressHUD* hud = shownHUD();
        return hud ? hud->labelText() : QString();
    }
    // Waits for a HUD message (before anything runs the HUD's time out).
    bool waitForHUD(const char* text) const {
        return tltest::waitUntil([&] { return hudText() == QString::fromUtf8(text); }, 10000);
    }
    // Runs the HUD's time out and its dismiss block.
    void finishHUD() {
        clock_.advance(os::seconds(6));
        tltest::settle();
    }
    QStringList events() const {
        QStringList names;
        for (const auto& event : statistics_.events())
            names.append(event.name);
        return names;
    }

    os::NavigationController* navigation_ = nullptr;
    os::RecordingUsageStatistics statistics_;
    os::ScopedCurrentInstance<os::UsageStatistics> statisticsScope_{statistics_};
    os::FakePhotoBrowserPresenter photos_;
    os::PhotoBrowserPresenterOverride photosScope_{photos_};
};

}  // namespace threadtest
