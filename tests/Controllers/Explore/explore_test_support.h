#pragma once

// Shared set-up of the explore page tests: the tools fixture (demo school,
// configuration, manual clock, animations off, an application window),
// recorded usage events, web pages and the advertisement as doubles, and
// helpers that serve the explore replies.

#include "os/foundation/CurrentInstance.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/NavigationController.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

namespace exploretest {

using toolstest::str;

// A pushed web page double: it keeps the address it was opened with.
class WebPageDouble : public os::ViewController {
public:
    explicit WebPageDouble(QString address) : address(std::move(address)) {}
    QString address;
};

inline std::string json(const QJsonValue& value) {
    return (value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject()))
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// A course-set record of a channel column.
inline QJsonObject courseSet(const QString& id, const QString& title, const QString& price = QStringLiteral("9.00")) {
    return QJsonObject{{"id", id},
                       {"title", title},
                       {"studentNum", "12"},
                       {"minCoursePrice", price},
                       {"price", price},
                       {"cover", QJsonObject{{"large", "http://127.0.0.1:9/cover-" + id + ".png"}}}};
}

inline QJsonObject channel(const QString& title, const QString& type, const QJsonArray& data,
                           const QJsonValue& categoryId = QStringLiteral("3")) {
    return QJsonObject{{"title", title},   {"type", type},       {"orderType", "hot"},
                       {"showCount", 4},   {"categoryId", categoryId}, {"data", data}};
}

inline QJsonObject banner(const QString& action, const QString& params, const QString& url = {}) {
    return QJsonObject{{"url", url.isEmpty() ? QStringLiteral("http://127.0.0.1:9/poster.png") : url},
                       {"action", action},
                       {"params", params}};
}

class ExploreTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        tltest::PageRoutes routes = tltest::PageRoutes::installed();
        routes.makeWebPage = [](const QString& address) -> os::ViewController* { return new WebPageDouble(address); };
        savedRoutes_ = tltest::PageRoutes::install(std::move(routes));
    }
    void TearDown() override {
        server_.releaseHeld();
        ToolsTest::TearDown();
        tltest::PageRoutes::install(savedRoutes_);
    }

    // `page` as the root of a navigation controller in the app's window,
    // loaded (no reply has been taken in yet).
    os::NavigationController* show(os::ViewController* page) {
        auto* navigation = new os::NavigationController(page);
        window()->setRootViewController(navigation);
        page->loadViewIfNeeded();
        return navigation;
    }
    // The navigation's root page appears again (after the settings changed).
    static void reappear(os::NavigationController* navigation) {
        navigation->pushViewController(new os::ViewController, false);
        navigation->popViewControllerAnimated(false);
        tltest::drainEvents();
    }
    static os::ViewController* topOf(os::NavigationController* navigation) {
        return navigation->topViewController();
    }

    void serveChannels(const QJsonArray& channels, bool held = false) {
        const demo::Reply reply = demo::Reply::json(200, json(channels));
        server_.setReply("GET", "/api/app/channels", held ? demo::Reply::held(reply) : reply);
    }
    void serveBanners(const QJsonArray& banners, bool held = false) {
        const demo::Reply reply = demo::Reply::json(200, json(banners));
        server_.setReply("POST", "/mapi_v2/School/getSchoolBanner", held ? demo::Reply::held(reply) : reply);
    }
    void failChannels() { server_.setReply("GET", "/api/app/channels", 500, "{}"); }
    void failBanners() { server_.setReply("POST", "/mapi_v2/School/getSchoolBanner", 500, "{}"); }
    bool waitForRequest(const char* method, const char* path, size_t count = 1) {
        return waitForRequests(server_, method, path, count);
    }

    os::RecordingUsageStatistics statistics_;
    os::ScopedCurrentInstance<os::UsageStatistics> statisticsScope_{statistics_};
    tltest::PageRoutes savedRoutes_;
};

}  // namespace exploretest
