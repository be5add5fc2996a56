/*
 * Pushes the installed pay page for an order, doing nothing without a navigation, order or
 * factory. A null coupon does not stop it.
 */
#include "Controllers/Common/routes/PayRoutes.h"

#include "os/ui/NavigationController.h"

void PayRoutes::pushPayPage(os::NavigationController* navigation, std::shared_ptr<TLOrderInfoData> orderInfo,
                            std::shared_ptr<TLCouponsData> coupon, const QString& realPay) {
    if (navigation && orderInfo && installed().makePayPage)
        navigation->pushViewController(installed().makePayPage(std::move(orderInfo), std::move(coupon), realPay), true);
}
