#pragma once

#include "Controllers/Order/TLOrderInfoData.h"
#include "Models/TLCouponsData.h"
#include "os/ui/ViewController.h"

#include <QString>

#include <memory>

// The pay screen: the amount to pay for an order's target, with the coupon
// the buyer chose.
//
// Placeholder: keeps what it is opened with until the account pages land
// the screen that creates and pays the order.
class TLPayViewController : public os::ViewController {
    Q_OBJECT
public:
    static TLPayViewController* initWithOrderInfoData(std::shared_ptr<TLOrderInfoData> orderInfoData,
                                                      std::shared_ptr<TLCouponsData> couponsData,
                                                      const QString& realPay);

    const std::shared_ptr<TLOrderInfoData>& orderInfoData() const { return m_orderInfoData; }
    const std::shared_ptr<TLCouponsData>& couponsData() const { return m_couponsData; }
    const QString& realPay() const { return m_realPay; }

private:
    TLPayViewController(std::shared_ptr<TLOrderInfoData> orderInfoData, std::shared_ptr<TLCouponsData> couponsData,
                        const QString& realPay);

    std::shared_ptr<TLOrderInfoData> m_orderInfoData;
    std::shared_ptr<TLCouponsData> m_couponsData;
    QString m_realPay;
};
