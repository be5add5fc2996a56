/*
 * Supplies the records and replies for order tests and a fixture that puts a confirm page on
 * screen. Set-up swaps in a route that builds the real pay page and shows a fresh navigation
 * stack; tear-down restores the earlier routes. A test programs its coupons with offer() before it
 * calls open() or openPlan(), because the page asks for its order information once it loads. The
 * open helpers return after that information, or a HUD message, has appeared.
 */
#pragma once

// The order pages on a navigation stack in the app's window, against the
// demo school: the plan and classroom records they buy, helpers for the
// order-information replies and the HUD.

#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Controllers/Order/TLConfirmOrderViewController.h"
#include "Controllers/Pay/TLPayViewController.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PanelPresenter.h"
#include "tests/Controllers/Common/page_routes_support.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace ordertest {

using toolstest::str;

// The price is kept as text, so tests can pass values such as "abc" and check that the page shows
// the text unchanged.
inline std::shared_ptr<TLCProjectData> plan(const QString& price, const QString& courseId = QStringLiteral("1")) {
    auto project = std::make_shared<TLCProjectData>();
    project->courseId = courseId;
    project->title = QStringLiteral("零基础学摄影 · 标准班");
    project->price = price;
    return project;
}

// Its id, "7", differs from the plan's default "1", so a request that sent the wrong one would
// show.
inline std::shared_ptr<TLCourseInfoData> courseSet() {
    auto info = std::make_shared<TLCourseInfoData>();
    info->courseId = QStringLiteral("7");
    info->title = QStringLiteral("零基础学摄影");
    info->coverLarge = QStringLiteral("http://127.0.0.1:1/files/cover.jpg");
    return info;
}

inline std::shared_ptr<TLClassroomData> classroom() {
    auto room = std::make_shared<TLClassroomData>();
    room->classroomIdentifier = QStringLiteral("1");
    room->title = QStringLiteral("摄影进阶班");
    room->price = QStringLiteral("199.00");
    return room;
}

// For "minus" the rate is an amount taken off the price; for "discount" it is tenths of the price
// to pay, so "8.5" leaves 85 percent. It is text, so a test can also pass one that is no number.
inline QJsonObject coupon(const QString& type, const QString& rate, const QString& code = QStringLiteral("C1"),
                          const QString& targetId = QStringLiteral("0")) {
    return QJsonObject{{"code", code},           {"type", type},
                       {"status", "receive"},    {"rate", rate},
                       {"userId", "3"},          {"deadline", "2027-01-31T23:59:59+08:00"},
                       {"targetType", "course"}, {"targetId", targetId}};
}

// The target is fixed to course 1; only the coupons vary. An empty array gives an order without
// coupons.
inline std::string orderInfoBody(const QJsonArray& coupons) {
    return QJsonDocument(QJsonObject{{"targetType", "course"}, {"targetId", "1"}, {"availableCoupons", coupons}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

class OrderPageTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        // The confirm page reaches the pay screen through the router.
        tltest::PageRoutes routes = tltest::PageRoutes::installed();
        // Only the pay page route is replaced; the rest of the copied set stays as installed.
        routes.makePayPage = [](std::shared_ptr<TLOrderInfoData> orderInfo, std::shared_ptr<TLCouponsData> coupon,
                                const QString& realPay) -> os::ViewController* {
            return TLPayViewController::initWithOrderInfoData(std::move(orderInfo), std::move(coupon), realPay);
        };
        // install() hands back the routes it replaces, and TearDown needs them.
        routesBefore_ = tltest::PageRoutes::install(routes);
        navigation_ = new os::NavigationController(new os::ViewController);
        window()->setRootViewController(navigation_);
        window()->makeKeyAndVisible();
    }
    void TearDown() override {
        // The presenter is shared between tests, so a chooser left open here would still be up in
        // the next one.
        TLModelPresentViewManager::presenter().dismiss(false);
        tltest::PageRoutes::install(routesBefore_);
        ToolsTest::TearDown();
    }

    // Pushes the page and waits for its order information (or its failure).
    TLConfirmOrderViewController* open(TLConfirmOrderViewController* page, size_t requestsBefore = 0) {
        // The QPointer is set before the push, so it turns null if the page leaves and is deleted
        // while the helper waits.
        page_ = page;
        navigation_->pushViewController(page, false);
        page->loadViewIfNeeded();
        // requestsBefore is the number of order requests made earlier in the same test. With 2
        // made, this waits for the third and not for an old one.
        EXPECT_TRUE(waitForRequests(server_, "POST", "/api/order_info", requestsBefore + 1));
        EXPECT_TRUE(tltest::waitUntil([&] { return page_ && (page_->orderInfoData() || !shownHUDText().isEmpty()); },
                                      10000));
        return page;
    }
    TLConfirmOrderViewController* openPlan(const QString& price) {
        return open(TLConfirmOrderViewController::initWithProjectData(plan(price), courseSet()));
    }
    // The programmed order information: these coupons.
    void offer(const QJsonArray& coupons) {
        server_.setReply("POST", "/api/order_info", 200, orderInfoBody(coupons));
    }

    // Empty when no HUD is up, which open() reads as no failure so far.
    QString shownHUDText() const { return shownHUD() ? shownHUD()->labelText() : QString(); }
    std::vector<demo::RecordedRequest> orderInfoRequests() const { return requestsTo("POST", "/api/order_info"); }

    tltest::PageRoutes routesBefore_;
    QPointer<os::NavigationController> navigation_;
    QPointer<TLConfirmOrderViewController> page_;
};

}  // namespace ordertest
