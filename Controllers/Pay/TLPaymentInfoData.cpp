/*
 * Maps the reply of "pay_center" onto the record's text fields and sends the request for it;
 * mapWholeReply turns the reply into the record the callback receives.
 */
#include "Controllers/Pay/TLPaymentInfoData.h"

#include "Helpers/TLNetAPIClient.h"

TLModelSchema TLPaymentInfoData::buildModelSchema() {
    using S = TLPaymentInfoData;
    // Shared by id and status, which may come as numbers: an id of 42 becomes "42".
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLPaymentInfoData"))
        .field<&S::Id>(QStringLiteral("Id"), QStringLiteral("id"), text)
        .field<&S::status>(QStringLiteral("status"), text)
        .field<&S::paymentHtml>(QStringLiteral("paymentHtml"), TLConversion::textOnly())
        .build();
}

void TLPaymentInfoData::requestPayForOder(const QVariantMap& params, const QString& token, PaymentCallback callback) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        QStringLiteral("pay_center"), token, params, TLNetAPIClient::POST,
        tl_catalog::mapWholeReply<TLPaymentInfoData>(std::move(callback)));
}
