/*
 * Hands PayRoutes a makePayPage function that builds the pay screen, so callers can get one as a
 * plain os::ViewController without including its class.
 */
#include "Controllers/Pay/PayRoutes.h"

#include "Controllers/Common/routes/PayRoutes.h"
#include "Controllers/Pay/TLPayViewController.h"

void installPayRoutes() {
    PayRoutes routes;
    routes.makePayPage = [](std::shared_ptr<TLOrderInfoData> orderInfo, std::shared_ptr<TLCouponsData> coupon,
                            const QString& realPay) -> os::ViewController* {
        return TLPayViewController::initWithOrderInfoData(std::move(orderInfo), std::move(coupon), realPay);
    };
    PayRoutes::install(std::move(routes));
}
