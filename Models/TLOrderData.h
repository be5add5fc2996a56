#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"

#include <QString>
#include <QVariantMap>

// An order the school created for a purchase.
class TLOrderData : public TLModel<TLOrderData> {
public:
    QString orderId;  // JSON "id"
    QString sn;       // the order number
    QString paymentUrl;

    static TLModelSchema buildModelSchema();

    using OrderCallback = tl_catalog::RecordCallback<TLOrderData>;
    // sharedClientV4, REST POST "orders" with `params`: the whole reply.
    static void requestCreatedOrder(const QVariantMap& params, const QString& token, OrderCallback callback = {});
};
