#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"

#include <QString>
#include <QVariantMap>

// The pay centre's answer to paying an order.
class TLPaymentInfoData : public TLModel<TLPaymentInfoData> {
public:
    QString Id;           // JSON "id"
    QString status;       // "paid" once the payment is complete
    QString paymentHtml;  // the school's web payment page, for cash

    static TLModelSchema buildModelSchema();

    using PaymentCallback = tl_catalog::RecordCallback<TLPaymentInfoData>;
    // sharedClientV4, REST POST "pay_center" with `params`: the whole reply.
    static void requestPayForOder(const QVariantMap& params, const QString& token, PaymentCallback callback = {});
};
