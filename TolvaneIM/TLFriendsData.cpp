/*
 * Describes by a schema how a page of friends is read from JSON, and requests such a page, the
 * reply being mapped to the record before the callback gets it.
 */
#include "TolvaneIM/TLFriendsData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"
#include "TolvaneIM/TLIMUserLists.h"

TLModelSchema TLFriendsData::buildModelSchema() {
    using S = TLFriendsData;
    // The list sits under the key "data", not under its field's name; `total` may come as a number
    // or a text and is kept as text.
    return TLSchemaBuilder<S>(QStringLiteral("TLFriendsData"))
        .custom<&S::friendsArray>(QStringLiteral("friendsArray"), QStringLiteral("data"),
                                  [](const QJsonValue& raw, QList<std::shared_ptr<TLUserData>>& field) {
                                      return TLIMReadUserList(raw, field);
                                  })
        .field<&S::total>(QStringLiteral("total"), TLConversion::textFromNumberOrText())
        .build();
}

void TLFriendsData::requestFriendsDataByParameters(const QVariantMap& params, const QString& user, Callback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(QStringLiteral("me/friends"), user, params,
                                                               TLNetAPIClient::GET,
                                                               tl_catalog::mapWholeReply<TLFriendsData>(std::move(callback)));
}
