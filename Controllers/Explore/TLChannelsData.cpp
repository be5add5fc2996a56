/*
 * Ties channel records to their JSON: the schema names the key behind each field, and the request
 * passes its reply through mapListReply, which turns the list into records for the caller's
 * callback.
 */
#include "Controllers/Explore/TLChannelsData.h"

#include "Helpers/TLNetAPIClient.h"

TLModelSchema TLChannelsData::buildModelSchema() {
    using S = TLChannelsData;
    // Schools send the count and the category as numbers or as texts.
    const TLConversion textOrNumber = TLConversion::textFromNumberOrText();
    // The two fields given textOrNumber are QStrings, so a JSON number has to be turned into text
    // to fit them.
    return TLSchemaBuilder<S>(QStringLiteral("TLChannelsData"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::type>(QStringLiteral("type"))
        .field<&S::orderType>(QStringLiteral("orderType"))
        .field<&S::showCount>(QStringLiteral("showCount"), textOrNumber)
        .field<&S::categoryId>(QStringLiteral("categoryId"), textOrNumber)
        .field<&S::data>(QStringLiteral("data"))
        .build();
}

void TLChannelsData::requestChannelsDatasCallback(ListCallback callback) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        QStringLiteral("app/channels"), QString(), QVariantMap(), TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLChannelsData>(TLListReplyShape::BareList, std::move(callback)));
}
