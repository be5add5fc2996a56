#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLCouponsData.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

// The buyer's coin account in the order information.
class TLCashData : public TLModel<TLCashData> {
public:
    QString Id;      // JSON "id"
    QString userId;
    QString cash;    // the coin balance

    static TLModelSchema buildModelSchema();
};

// The school's order information for one target: what it costs, the
// coupons the order accepts and what the buyer may pay in coin.
class TLOrderInfoData : public TLModel<TLOrderInfoData> {
public:
    QString targetType;  // "course" or "classroom"
    QString targetId;
    QString totalPrice;  // a JSON number becomes its text
    QString title;
    std::shared_ptr<TLCashData> account;
    // Flags come as numbers, booleans or texts ("1", "true", "yes").
    bool hasPayPassword = false;
    QString verifiedMobile;
    QString cashRate;    // coins per unit of cash; a JSON number becomes its text
    QString priceType;
    QList<std::shared_ptr<TLCouponsData>> availableCoupons;  // in the server's order
    bool fullCoinPayable = false;
    QString coinName;

    static TLModelSchema buildModelSchema();

    using OrderInfoCallback = tl_catalog::RecordCallback<TLOrderInfoData>;
    // sharedClientV4, REST POST "order_info" with `params`: the whole reply.
    static void requestOrderInfoParams(const QVariantMap& params, const QString& token,
                                       OrderInfoCallback callback = {});
};
