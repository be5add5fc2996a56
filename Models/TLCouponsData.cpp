/*
 * Maps coupon replies to records and fetches the user's coupons. The request names this class as
 * the record type, so each coupon is read through the schema built here.
 */
#include "Models/TLCouponsData.h"

#include "Helpers/TLNetAPIClient.h"

TLModelSchema TLCouponsData::buildModelSchema() {
    using S = TLCouponsData;
    // `fullDiscountPrice` is a number; `rate` and `deadline` stay text and must be parsed before
    // use.
    return TLSchemaBuilder<S>(QStringLiteral("TLCouponsData"))
        .field<&S::code>(QStringLiteral("code"))
        .field<&S::type>(QStringLiteral("type"))
        .field<&S::status>(QStringLiteral("status"))
        .field<&S::rate>(QStringLiteral("rate"))
        .field<&S::userId>(QStringLiteral("userId"))
        .field<&S::deadline>(QStringLiteral("deadline"))
        .field<&S::targetType>(QStringLiteral("targetType"))
        .field<&S::targetId>(QStringLiteral("targetId"))
        .field<&S::fullDiscountPrice>(QStringLiteral("fullDiscountPrice"))
        .build();
}

void TLCouponsData::requestCouponsDataWithToken(const QString& token, CouponsCallback callback) {
    // BareList: the reply itself is the list, with no total to pass on.
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        QStringLiteral("plugins/coupon/coupons"), token, QVariantMap(), TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLCouponsData>(TLListReplyShape::BareList, std::move(callback)));
}
