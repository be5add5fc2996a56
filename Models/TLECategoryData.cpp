/*
 * Fetches the discovery columns and maps each list entry through the schema, passing the list and
 * its total to the caller's callback.
 */
#include "Models/TLECategoryData.h"

TLModelSchema TLECategoryData::buildModelSchema() {
    using S = TLECategoryData;
    // resourcesIdentifier is the one member read from a differently named key, "id". It is
    // separate from categoryId, which has its own key, so the two must not be swapped.
    return TLSchemaBuilder<S>(QStringLiteral("TLECategoryData"))
        .field<&S::resourcesIdentifier>(QStringLiteral("resourcesIdentifier"), QStringLiteral("id"))
        .field<&S::showCount>(QStringLiteral("showCount"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::categoryId>(QStringLiteral("categoryId"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::updateTime>(QStringLiteral("updateTime"))
        .field<&S::type>(QStringLiteral("type"))
        .field<&S::orderType>(QStringLiteral("orderType"))
        .field<&S::seq>(QStringLiteral("seq"))
        .build();
}

void TLECategoryData::requestCategoryDataWithCallback(CategoriesCallback callback) {
    // ResourcesAndTotal must match the reply, whose list lies under "resources" and not "data".
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("discovery_columns"), QString(), QVariantMap(), TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLECategoryData>(TLListReplyShape::ResourcesAndTotal, std::move(callback)));
}
