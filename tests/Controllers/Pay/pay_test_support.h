#pragma once
// The pay screen on a navigation stack in the app's window, against the
// demo school's orders and pay centre.
#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Pay/TLPayViewController.h"
#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "os/foundation/UserDefaults.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/NavigationController.h"
#include "tests/Helpers/tools_test_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace paytest {

// An order information record as the school sends it.
inline std::shared_ptr<TLOrderInfoData> orderInfo(const QJsonObject& json) {
    std::optional<os::Error> error;
    auto info = TLOrderInfoData::modelFromJSON(json, &error);
    EXPECT_FALSE(error.has_value());
    return info;
}

// Target course 2 of the demo school, coin or cash, with a balance.
inline QJsonObject orderJson(bool coin, const QString& cash = QStringLiteral("1000.00"),
                             const QString& cashRate = QStringLiteral("10")) {
    return QJsonObject{{"targetType", "course"},  {"targetId", "2"},
                       {"totalPrice", "199.00"},  {"title", "摄影构图精讲"},
                       {"cashRate", cashRate},    {"coinName", "金币"},
                       {"fullCoinPayable", coin}, {"account", QJsonObject{{"id", "7"}, {"userId", "3"}, {"cash", cash}}}};
}

class PayPageTest : public toolstest::ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        navigation_ = new os::NavigationController(new os::ViewController);
        window()->setRootViewController(navigation_);
        window()->makeKeyAndVisible();
    }
    // Pushes a pay screen for the record.
    TLPayViewController* open(std::shared_ptr<TLOrderInfoData> info, std::shared_ptr<TLCouponsData> coupon,
                              const QString& realPay) {
        page_ = TLPayViewController::initWithOrderInfoData(std::move(info), std::move(coupon), realPay);
        navigation_->pushViewController(page_, false);
        page_->loadViewIfNeeded();
        toolstest::drainEvents();
        return page_;
    }
    void logIn() {
        auto user = std::make_shared<TLUserData>();
        user->userIdentifier = QStringLiteral("3");
        TLConfig::sharedConfig()->setUserData(user);
        TLConfig::sharedConfig()->setUserToken(QStringLiteral("demo-user-3-token"));
    }
    QString shownHUDText() const { return shownHUD() ? shownHUD()->labelText() : QString(); }
    // Lets the HUD's message run out.
    void dismissHUD() {
        const QString text = shownHUDText();
        clock_.advanceSeconds(TLHUDView::sharedInstance()->displayDurationForString(text) + 1);
        toolstest::drainEvents();
    }
    // Taps the pay button and waits until the payment's requests ended.
    void pay() {
        ASSERT_TRUE(page_->confirmButton()->enabled());
        ASSERT_NE(os::synth::tap(page_->confirmButton()), nullptr);
        ASSERT_TRUE(tltest::waitUntil([&] { return !page_->isPaying(); }, 10000));
        toolstest::drainEvents();
    }
public:
    demo::OrderService& orders() { return server_.orderService(); }

protected:

    QPointer<os::NavigationController> navigation_;
    QPointer<TLPayViewController> page_;
};

}  // namespace paytest
