/*
 * Reads an order from JSON, with "id" filling orderId, and creates one by posting the caller's
 * parameters to "orders"; the reply is mapped by the same schema before it reaches the callback.
 */
#include "Models/TLOrderData.h"

#include "Helpers/TLNetAPIClient.h"

TLModelSchema TLOrderData::buildModelSchema() {
    using S = TLOrderData;
    return TLSchemaBuilder<S>(QStringLiteral("TLOrderData"))
        .field<&S::orderId>(QStringLiteral("orderId"), QStringLiteral("id"))
        .field<&S::sn>(QStringLiteral("sn"))
        .field<&S::paymentUrl>(QStringLiteral("paymentUrl"))
        .build();
}

void TLOrderData::requestCreatedOrder(const QVariantMap& params, const QString& token, OrderCallback callback) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        QStringLiteral("orders"), token, params, TLNetAPIClient::POST,
        tl_catalog::mapWholeReply<TLOrderData>(std::move(callback)));
}
