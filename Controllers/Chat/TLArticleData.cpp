/*
 * Maps an article reply to records and requests lists of them. The schema ties members to reply
 * keys, and the request passes its reply through a shared adapter that turns it into records and a
 * total before calling back.
 */
#include "Controllers/Chat/TLArticleData.h"

TLModelSchema TLArticleData::buildModelSchema() {
    using S = TLArticleData;
    // One conversion serves every field, so an id that arrives as the number 12 and one that
    // arrives as the text "12" end up as the same string.
    const TLConversion text = TLConversion::textFromNumberOrText();
    // With two names the second is the key in the reply, so `articelId` is read from "id"; with
    // one name, member and key are the same.
    return TLSchemaBuilder<S>(QStringLiteral("TLArticleData"))
        .field<&S::articelId>(QStringLiteral("articelId"), QStringLiteral("id"), text)
        .field<&S::categoryId>(QStringLiteral("categoryId"), text)
        .field<&S::title>(QStringLiteral("title"), text)
        .field<&S::body>(QStringLiteral("body"), text)
        .field<&S::thumb>(QStringLiteral("thumb"), text)
        .field<&S::originalThumb>(QStringLiteral("originalThumb"), text)
        .field<&S::picture>(QStringLiteral("picture"), text)
        .field<&S::source>(QStringLiteral("source"), text)
        .field<&S::sourceUrl>(QStringLiteral("sourceUrl"), text)
        .field<&S::status>(QStringLiteral("status"), text)
        .field<&S::featured>(QStringLiteral("featured"), text)
        .field<&S::promoted>(QStringLiteral("promoted"), text)
        .field<&S::sticky>(QStringLiteral("sticky"), text)
        .field<&S::hits>(QStringLiteral("hits"), text)
        .field<&S::postNum>(QStringLiteral("postNum"), text)
        .field<&S::upsNum>(QStringLiteral("upsNum"), text)
        .field<&S::userId>(QStringLiteral("userId"), text)
        .field<&S::publishedTime>(QStringLiteral("publishedTime"), text)
        .field<&S::createdTime>(QStringLiteral("createdTime"), text)
        .field<&S::updatedTime>(QStringLiteral("updatedTime"), text)
        .build();
}

void TLArticleData::requestArticlesByUser(const QString& userToken, const QVariantMap& params, ListCallback callback) {
    // The parameters go out unchanged, so paging is up to the caller. The callback is moved into
    // the reply adapter and must not be used here afterwards.
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("articles"), userToken, params, TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLArticleData>(TLListReplyShape::ResourcesAndTotal, std::move(callback)));
}
