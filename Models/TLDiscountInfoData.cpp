/*
 * Looks up a single discount by its identifier and maps the whole reply into a model, with
 * mapWholeReply joining the schema to the caller's callback.
 */
#include "Models/TLDiscountInfoData.h"

#include "Helpers/TLNetAPIClient.h"

TLModelSchema TLDiscountInfoData::buildModelSchema() {
    using S = TLDiscountInfoData;
    return TLSchemaBuilder<S>(QStringLiteral("TLDiscountInfoData"))
        .field<&S::discountId>(QStringLiteral("discountId"), QStringLiteral("id"))
        .field<&S::name>(QStringLiteral("name"))
        .field<&S::type>(QStringLiteral("type"))
        .field<&S::startTime>(QStringLiteral("startTime"))
        .field<&S::endTime>(QStringLiteral("endTime"))
        .field<&S::itemType>(QStringLiteral("itemType"))
        .field<&S::itemCount>(QStringLiteral("itemCount"))
        .field<&S::globalDiscount>(QStringLiteral("globalDiscount"))
        .field<&S::status>(QStringLiteral("status"))
        .build();
}

void TLDiscountInfoData::requestDicscountInfoDataByDiscountId(const QString& discountId, DiscountCallback callBack) {
    // The identifier is the only input: "12" asks for plugins/discount/discounts/12, with an empty
    // token and an empty parameter map. The callback is moved into the reply handler, so it must
    // not be used here afterwards.
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"plugins/discount/discounts/%1", {discountId}), QString(), QVariantMap(),
        TLNetAPIClient::GET, tl_catalog::mapWholeReply<TLDiscountInfoData>(std::move(callBack)));
}
