/*
 * Describes the payment details of an order and a cash record, and requests the former by a POST
 * to "order_info". Flags pass through a converter of their own, and several fields accept a number
 * as well as a text.
 */
#include "Models/TLOrderInfoData.h"

#include "Helpers/TLNetAPIClient.h"
#include "os/foundation/NumberConversion.h"

namespace {

// A number or boolean as its text, then read as the platform reads a flag
// from text: "yes"/"true" (any case) or a non-zero leading integer.
bool convertTextFlag(const QJsonValue& raw, bool& flag) {
    // A null, list or object leaves this empty, so neither letter test below can hold.
    QString text;
    if (raw.isDouble() || raw.isBool())
        text = TLConversion::numberText(raw);
    else if (raw.isString())
        text = raw.toString().trimmed();
    const QChar first = text.isEmpty() ? QChar() : text.at(0).toLower();
    // Only the first letter counts: " Yes " is trimmed to "Yes" and is true by its 'y', while "0"
    // matches no letter and is left to the integer reading.
    flag = first == u'y' || first == u't' || os::integerValueOfText(text) != 0;
    // No input is refused, so a flag cannot fail the record. A missing member does not get here at
    // all, and the field keeps its default.
    return true;
}

}  // namespace

TLModelSchema TLCashData::buildModelSchema() {
    using S = TLCashData;
    // One conversion is shared by the three fields, so an id or amount sent as a number is kept as
    // text.
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLCashData"))
        .field<&S::Id>(QStringLiteral("Id"), QStringLiteral("id"), text)
        .field<&S::userId>(QStringLiteral("userId"), text)
        .field<&S::cash>(QStringLiteral("cash"), text)
        .build();
}

TLModelSchema TLOrderInfoData::buildModelSchema() {
    using S = TLOrderInfoData;
    // Given only to the ids, amounts and mobile number below; fields without it use the default
    // conversion.
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLOrderInfoData"))
        .field<&S::targetType>(QStringLiteral("targetType"))
        .field<&S::targetId>(QStringLiteral("targetId"), text)
        .field<&S::totalPrice>(QStringLiteral("totalPrice"), text)
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::account>(QStringLiteral("account"))
        .custom<&S::hasPayPassword>(QStringLiteral("hasPayPassword"), QStringLiteral("hasPayPassword"),
                                    &convertTextFlag)
        .field<&S::verifiedMobile>(QStringLiteral("verifiedMobile"), text)
        .field<&S::cashRate>(QStringLiteral("cashRate"), text)
        .field<&S::priceType>(QStringLiteral("priceType"))
        .field<&S::availableCoupons>(QStringLiteral("availableCoupons"))
        .custom<&S::fullCoinPayable>(QStringLiteral("fullCoinPayable"), QStringLiteral("fullCoinPayable"),
                                     &convertTextFlag)
        .field<&S::coinName>(QStringLiteral("coinName"))
        .build();
}

void TLOrderInfoData::requestOrderInfoParams(const QVariantMap& params, const QString& token,
                                             OrderInfoCallback callback) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        QStringLiteral("order_info"), token, params, TLNetAPIClient::POST,
        tl_catalog::mapWholeReply<TLOrderInfoData>(std::move(callback)));
}
