/*
 * Carries the order information, the coupon and the amount from the factory into the page
 * unchanged. The coupon is null when none applies, and the amount stays text, so nothing is parsed
 * or rounded again here.
 */
#include "Controllers/Order/TLPayViewController.h"

TLPayViewController::TLPayViewController(std::shared_ptr<TLOrderInfoData> orderInfoData,
                                         std::shared_ptr<TLCouponsData> couponsData, const QString& realPay)
    : m_orderInfoData(std::move(orderInfoData)), m_couponsData(std::move(couponsData)), m_realPay(realPay) {
    setTitle(QStringLiteral("支付"));
}

TLPayViewController* TLPayViewController::initWithOrderInfoData(std::shared_ptr<TLOrderInfoData> orderInfoData,
                                                                std::shared_ptr<TLCouponsData> couponsData,
                                                                const QString& realPay) {
    return new TLPayViewController(std::move(orderInfoData), std::move(couponsData), realPay);
}
