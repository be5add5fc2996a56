#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLCouponsData.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

// The school's order information for one target: what it costs and the
// coupons the order accepts.
//
// Placeholder: the fields the order confirmation reads and the pay screen
// needs, until the account pages land their record.
class TLOrderInfoData : public TLModel<TLOrderInfoData> {
public:
    QString targetType;
    QString targetId;
    QList<std::shared_ptr<TLCouponsData>> availableCoupons;  // in the server's order

    static TLModelSchema buildModelSchema();

    using OrderInfoCallback = tl_catalog::RecordCallback<TLOrderInfoData>;
    // sharedClientV4, REST POST "order_info" with `params`: the whole reply.
    static void requestOrderInfoParams(const QVariantMap& params, const QString& token,
                                       OrderInfoCallback callback = {});
};
