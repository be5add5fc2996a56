#pragma once

#include "Controllers/Common/TLPageRouter.h"

#include <QString>

#include <functional>
#include <memory>

class TLCouponsData;
class TLOrderInfoData;

// The pay screen.
struct PayRoutes : TLPageRouter::Table<PayRoutes> {
    // The pay screen of an order: its information, the chosen coupon (or
    // none) and the total to pay as text.
    std::function<os::ViewController*(std::shared_ptr<TLOrderInfoData> orderInfo, std::shared_ptr<TLCouponsData> coupon,
                                      const QString& realPay)>
        makePayPage;

    // Pushes the pay screen onto `navigation` (animated).
    static void pushPayPage(os::NavigationController* navigation, std::shared_ptr<TLOrderInfoData> orderInfo,
                            std::shared_ptr<TLCouponsData> coupon, const QString& realPay);
};
