/*
 * Describes how the notice list reply maps onto its models and sends the request for it. The
 * request passes the caller's callback through a mapper for the whole reply, and the two schemas
 * name the reply's keys for each member.
 */
#include "Controllers/Chat/TLNotificationsData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"

TLModelSchema TLNoticeData::buildModelSchema() {
    using S = TLNoticeData;
    // Shared by the text fields, so an id or time sent as a number or as text ends up as a QString
    // either way.
    const TLConversion text = TLConversion::textFromNumberOrText();
    // Where a second name is given it is the key in the reply, with a dot leading into the nested
    // content object; createdTime and type go by their own name.
    return TLSchemaBuilder<S>(QStringLiteral("TLNoticeData"))
        .field<&S::notiIdentifierid>(QStringLiteral("notiIdentifierid"), QStringLiteral("id"), text)
        .field<&S::createdTime>(QStringLiteral("createdTime"), text)
        .field<&S::type>(QStringLiteral("type"), text)
        .field<&S::myUserId>(QStringLiteral("myUserId"), QStringLiteral("userId"), text)
        .field<&S::avatar>(QStringLiteral("avatar"), QStringLiteral("content.avatar"), TLConversion::address())
        .field<&S::opration>(QStringLiteral("opration"), QStringLiteral("content.opration"), text)
        .field<&S::userId>(QStringLiteral("userId"), QStringLiteral("content.userId"), text)
        .field<&S::userName>(QStringLiteral("userName"), QStringLiteral("content.userName"), text)
        .build();
}

TLModelSchema TLNotificationsData::buildModelSchema() {
    using S = TLNotificationsData;
    return TLSchemaBuilder<S>(QStringLiteral("TLNotificationsData"))
        .field<&S::notisArray>(QStringLiteral("notisArray"), QStringLiteral("data"))
        .field<&S::total>(QStringLiteral("total"), TLConversion::textFromNumberOrText())
        .build();
}

void TLNotificationsData::requestFriendsDataByParameters(const QVariantMap& params, const QString& userToken,
                                                         TLNotificationsCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("me/notifications"), userToken, params, TLNetAPIClient::GET,
        tl_catalog::mapWholeReply<TLNotificationsData>(std::move(callback)));
}
