#pragma once

// Shared set-up of the TLTools school and session tests: a private data
// root, the demo school as the configured school, the maker's update files
// and statistics, a loopback push cloud, a fixed device, a reachable
// network, the manual clock, and an application whose delegate holds the
// window the school's root tab controller goes into.

#include "Controllers/Common/TLHUDView.h"
#include "app/AppScreenHooks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Helpers/TLMakerStatistics.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLTools.h"
#include "Models/TLSiteRequest.h"
#include "os/foundation/DeviceIdentity.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/UserDefaults.h"
#include "os/net/Reachability.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/Application.h"
#include "os/ui/ImageCache.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"
#include "tests/support/DemoServer.h"
#include "tests/support/EventLoop.h"
#include "tests/support/KeyWindowDelegate.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/TempDataRoot.h"
#include "tests/support/QtText.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace toolstest {

using tltest::str;

// The push tokens the session tests register.
inline const QString kSchoolPushToken = QStringLiteral("school-push-1");
inline const QString kDeviceToken = QStringLiteral("device-abc");

// The application delegate of the tests: it keeps the app's window and the
// notification types the app registered.
class WindowDelegate : public tltest::KeyWindowDelegate {
public:
    void didRegisterUserNotificationSettings(os::Application&, unsigned types) override {
        notificationTypes.push_back(types);
    }
    std::vector<unsigned> notificationTypes;
};

// The notifications of one name posted while it lives.
class PostedNotifications {
public:
    explicit PostedNotifications(const QString& name, std::function<void(const os::Notification&)> onPost = {})
        : token_(os::NotificationCenter::defaultCenter().addObserver(
              name, [this, onPost = std::move(onPost)](const os::Notification& n) {
                  posted.push_back(n);
                  if (onPost)
                      onPost(n);
              })) {}
    ~PostedNotifications() { os::NotificationCenter::defaultCenter().removeObserver(token_); }
    PostedNotifications(const PostedNotifications&) = delete;
    PostedNotifications& operator=(const PostedNotifications&) = delete;

    std::vector<os::Notification> posted;

private:
    os::NotificationCenter::Token token_;
};

using tltest::drainEvents;

// For checks that nothing (more) happens: runs the app until it is at rest.
using tltest::settle;

class ToolsTest : public tltest::DataRootTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.isRunning());
        ASSERT_TRUE(pushCloud_.isRunning());
        installAppScreenHooks();
        TLConfig::resetSharedConfig();
        TLNetAPIClient::resetSharedClient();
        TLHUDView::resetSharedInstance();
        // Images and cached data go to this test's folders, not to the first test's.
        os::ImageCache::resetShared();
        TLDataCache::resetCache();
        os::UserDefaults& defaults = os::UserDefaults::standard();
        defaults.setValue(TLNetAPIClient::kPushCloudBaseURLKey, pushCloud_.urlString(QStringLiteral("v2/")));
        defaults.setValue(kTLMakerStatisticsBaseURLKey, server_.urlString());
        defaults.setValue(kTLMakerOpenAPIBaseURLKey, server_.urlString());
        defaults.setValue(kTLMakerSiteBaseURLKey, server_.urlString());
        defaults.synchronize();
        TLNetAPIClient::resetPushCloudClient();
        TLConfig::sharedConfig()->setApiBaseURLString(schoolAPIBase());
        os::net::Reachability::shared().setOverride(os::net::Reachability::Status::ReachableViaWiFi);
    }
    void TearDown() override {
        // What the test started ends within it, not in the next test.
        settle();
        // Images arriving from now on are not written into a root about to go.
        os::ImageCache::resetShared();
        os::net::Reachability::shared().setOverride(std::nullopt);
        TLHUDView::resetSharedInstance();
        app_.reset();
        drainEvents();
        TLNetAPIClient::resetSharedClient();
        TLNetAPIClient::resetPushCloudClient();
        TLDataCache::resetCache();
        TLConfig::resetSharedConfig();
    }

    QString schoolAPIBase() const { return server_.urlString(QStringLiteral("mapi_v2")); }
    // The maker's push cloud ("<server>/v2/"), a server of its own.
    tltest::DemoServer& pushCloudServer() { return pushCloud_; }
    os::Window* window() const { return delegate_->window(); }
    os::ViewController* rootScreen() const { return window()->rootViewController(); }
    // The HUD shown on the app's window now, null when none.
    os::ProgressHUD* shownHUD() const { return os::ProgressHUD::HUDForView(window()); }
    // The alert `screen` presents, null when none.
    static os::AlertController* alertOn(os::ViewController* screen) {
        return screen ? qobject_cast<os::AlertController*>(screen->presentedViewController()) : nullptr;
    }

    std::vector<demo::RecordedRequest> requestsTo(const char* method, const char* path) const {
        return server_.requestsTo(method, path);
    }
    // Waits for at least `count` requests to the path on `server`.
    static bool waitForRequests(const demo::SchoolServer& server, const char* method, const char* path,
                                size_t count = 1) {
        return tltest::waitUntil([&] { return server.requestsTo(method, path).size() >= count; }, 10000);
    }

    tltest::DemoServer server_;
    tltest::DemoServer pushCloud_;
    tltest::ManualClockScope clock_;
    os::AnimationsEnabledScope animationsOff_{false};
    os::FixedDeviceIdentity device_{QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                                    QStringLiteral("iPhone9,1"), QStringLiteral("10.3")};
    WindowDelegate* delegate_ = new WindowDelegate;
    std::unique_ptr<os::Application> app_ =
        std::make_unique<os::Application>(std::unique_ptr<os::ApplicationDelegate>(delegate_));
};

}  // namespace toolstest
