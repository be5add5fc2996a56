#pragma once

// Shared set-up of the course page tests: the demo school as the configured
// school (tests/Helpers/tools_test_fixture.h), a navigation stack on the
// app's window, web pages recorded by their start address instead of
// loaded, and the usage events recorded.

#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Models/TLUserData.h"
#include "os/foundation/CurrentInstance.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PanelPresenter.h"
#include "os/ui/TableView.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <string>

namespace coursetest {

using tltest::str;

// A school web page as the router makes it in these tests: its title is
// the start address.
class RecordedWebPage : public os::ViewController {
public:
    explicit RecordedWebPage(const QString& address) : address(address) { setTitle(address); }
    QString address;
};

class CourseTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        toolstest::ToolsTest::SetUp();
        tltest::PageRoutes routes;
        routes.makeWebPage = [](const QString& address) -> os::ViewController* { return new RecordedWebPage(address); };
        savedRoutes_ = tltest::PageRoutes::install(std::move(routes));
        navigation_ = new os::NavigationController(new os::ViewController);
        window()->setRootViewController(navigation_);
        window()->makeKeyAndVisible();
        toolstest::drainEvents();
    }
    void TearDown() override {
        TLModelPresentViewManager::presenter().dismiss(false);
        tltest::PageRoutes::install(std::move(savedRoutes_));
        toolstest::ToolsTest::TearDown();
    }

    static constexpr const char* kUserToken = "course-user-token";
    void logIn() {
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("41");
        TLConfig::sharedConfig()->setUserData(user);
        TLConfig::sharedConfig()->setUserToken(QString::fromLatin1(kUserToken));
    }

    // Pushes `page` without animation and lets it load.
    template <class Page>
    Page* push(Page* page) {
        navigation_->pushViewController(page, false);
        toolstest::drainEvents();
        return page;
    }
    os::ViewController* topPage() const { return navigation_->topViewController(); }
    // The address of the web page on top, empty when the top is no web page.
    QString topWebAddress() const {
        auto* page = dynamic_cast<RecordedWebPage*>(topPage());
        return page ? page->address : QString();
    }
    QString schoolBase() const { return TLConfig::sharedConfig()->apiBaseURLString(); }

    // A programmed JSON reply of the school.
    void reply(const char* method, const std::string& path, const std::string& json, int status = 200) {
        server_.setReply(method, path, status, json);
    }
    // Waits until `count` requests to the path were answered and applied.
    bool waitForRequest(const char* method, const std::string& path, size_t count = 1) {
        const bool came = waitForRequests(server_, method, path.c_str(), count);
        tltest::settle();
        return came;
    }
    size_t requestCount(const char* method, const std::string& path) const {
        return server_.requestsTo(method, path).size();
    }
    // The text of the HUD message on the window, empty when none.
    QString hudText() const {
        os::ProgressHUD* hud = shownHUD();
        return hud ? hud->labelText() : QString();
    }

    os::NavigationController* navigation_ = nullptr;
    tltest::PageRoutes savedRoutes_;
    os::RecordingUsageStatistics statistics_;
    os::ScopedCurrentInstance<os::UsageStatistics> statisticsScope_{statistics_};
};

}  // namespace coursetest
