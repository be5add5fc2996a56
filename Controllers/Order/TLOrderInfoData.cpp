/*
 * Ties the JSON keys of the order information to the record's members through a schema, and posts
 * the caller's parameters and token to order_info, where an adapter turns the whole reply into one
 * record for the callback.
 */
#include "Controllers/Order/TLOrderInfoData.h"

#include "Helpers/TLNetAPIClient.h"

TLModelSchema TLOrderInfoData::buildModelSchema() {
    using S = TLOrderInfoData;
    return TLSchemaBuilder<S>(QStringLiteral("TLOrderInfoData"))
        .field<&S::targetType>(QStringLiteral("targetType"))
        .field<&S::targetId>(QStringLiteral("targetId"))
        .field<&S::availableCoupons>(QStringLiteral("availableCoupons"))
        .build();
}

void TLOrderInfoData::requestOrderInfoParams(const QVariantMap& params, const QString& token,
                                             OrderInfoCallback callback) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        QStringLiteral("order_info"), token, params, TLNetAPIClient::POST,
        tl_catalog::mapWholeReply<TLOrderInfoData>(std::move(callback)));
}
