#pragma once

// Set-up of the start-up and life-cycle tests: a private data root, the demo
// school as the school built into the app and as the maker's statistics, a
// push cloud of its own, a fixed device, a reachable network, the manual clock,
// animations off, a recording usage-statistics service, and an application
// whose delegate is the app's AppDelegate, launched by the test.

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Web/TLURLProtocol.h"
#include "Helpers/TLBuiltinSchool.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLMakerStatistics.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLSiteData.h"
#include "Models/TLSiteRequest.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLMessageManager.h"
#include "app/AppDelegate.h"
#include "os/foundation/DeviceIdentity.h"
#include "os/foundation/UsageStatistics.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/Reachability.h"
#include "os/net/URLCache.h"
#include "os/ui/Animation.h"
#include "os/ui/Appearance.h"
#include "os/ui/Application.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/StatusBar.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"
#include "tests/Helpers/tools_test_fixture.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace apptest {

using toolstest::drainEvents;
using toolstest::PostedNotifications;
using toolstest::settle;

class AppTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.isRunning());
        ASSERT_TRUE(pushCloud_.isRunning());
        resetServices();
        os::UserDefaults& defaults = os::UserDefaults::standard();
        defaults.setValue(TLNetAPIClient::kPushCloudBaseURLKey, pushCloud_.urlString(QStringLiteral("v2/")));
        defaults.setValue(kTLMakerStatisticsBaseURLKey, server_.urlString());
        defaults.setValue(kTLMakerOpenAPIBaseURLKey, server_.urlString());
        defaults.setValue(kTLMakerSiteBaseURLKey, server_.urlString());
        defaults.synchronize();
        TLNetAPIClient::resetPushCloudClient();
        previousBuiltinSchool_ = TLBuiltinSchoolURL();
        TLSetBuiltinSchoolURL(server_.url());
        os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWiFi);
    }
    void TearDown() override {
        // What the test started ends within it, not in the next test.
        settle();
        quit();
        os::net::Reachability::shared().setOverride(std::nullopt);
        TLSetBuiltinSchoolURL(previousBuiltinSchool_);
        os::net::URLCache::setShared(nullptr);
        os::StatusBar::shared().reset();
        TLURLProtocol::unregisterClass();
        resetServices();
    }

    static void resetServices() {
        TLHUDView::resetSharedInstance();
        TLConfig::resetSharedConfig();
        TLNetAPIClient::resetSharedClient();
        TLNetAPIClient::resetPushCloudClient();
        TLMessageManager::resetManager();
    }

    QString schoolAPIBase() const { return server_.urlString(QStringLiteral("mapi_v2")); }

    // What an earlier launch left: the demo school entered, a user logged in.
    void storeSchool(bool loggedIn = true) {
        TLConfig* config = TLConfig::sharedConfig();
        config->isFirstTimeOpen();
        config->setIsFirstTimeOpen(false);
        config->setApiBaseURLString(schoolAPIBase());
        auto site = std::make_shared<TLSiteData>();
        site->name = QStringLiteral("Tolvane Demo School");
        site->url = QUrl(schoolAPIBase());
        site->host = server_.urlString().chopped(1);
        site->systemVersion = QStringLiteral("8.3.12");
        config->setSiteData(site);
        if (loggedIn) {
            auto user = std::make_shared<TLUserData>();
            user->userIdentifier = QStringLiteral("9");
            user->nickname = QString::fromUtf8("老用户");
            config->setUserData(user);
            config->setUserToken(QStringLiteral("old-token"));
        }
        // The next launch reads the store afresh.
        TLConfig::resetSharedConfig();
    }

    // A new application with the app's delegate, launched.
    void launch() {
        quit();
        delegate_ = new AppDelegate;
        app_ = std::make_unique<os::Application>(std::unique_ptr<os::ApplicationDelegate>(delegate_));
        app_->finishLaunching();
    }
    // The application ends (the delegate and its window go with it).
    void quit() {
        TLHUDView::resetSharedInstance();
        app_.reset();
        delegate_ = nullptr;
        drainEvents();
    }

    os::Window* window() const { return delegate_ ? delegate_->window() : nullptr; }
    os::ViewController* rootScreen() const { return window() ? window()->rootViewController() : nullptr; }
    QString hudText() const {
        os::ProgressHUD* hud = window() ? os::ProgressHUD::HUDForView(window()) : nullptr;
        return hud ? hud->labelText() : QString();
    }

    // The paths of the requests the demo school received, in order.
    std::vector<std::string> requestLog() const {
        std::vector<std::string> log;
        for (const demo::RecordedRequest& request : server_.requests())
            log.push_back(request.method + " " + request.path);
        return log;
    }
    bool waitForRequest(const char* method, const char* path, size_t count = 1) const {
        return tltest::waitUntil([&] { return server_.requestsTo(method, path).size() >= count; }, 10000);
    }

    tltest::DemoServer server_;
    tltest::DemoServer pushCloud_;  // the maker's push cloud
    tltest::ManualClockScope clock_;
    os::AnimationsEnabledScope animationsOff_{false};
    os::AppearanceScope appearance_;
    os::FixedDeviceIdentity device_{QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), QStringLiteral("iPhone9,1"),
                                    QStringLiteral("10.3")};
    os::RecordingUsageStatistics statistics_;
    os::ScopedCurrentInstance<os::UsageStatistics> statisticsScope_{statistics_};
    QUrl previousBuiltinSchool_;
    AppDelegate* delegate_ = nullptr;
    std::unique_ptr<os::Application> app_;
};

// Where `first` comes before `second` in `log` (both present).
inline bool comesBefore(const std::vector<std::string>& log, const std::string& first, const std::string& second) {
    auto a = std::find(log.begin(), log.end(), first);
    auto b = std::find(log.begin(), log.end(), second);
    return a != log.end() && b != log.end() && a < b;
}

}  // namespace apptest
