/*
 * Fetches the school's service accounts and maps them from a bare JSON list. The reply passes
 * through the list mapping to the callback, which receives a list even after a failure.
 */
#include "Models/TLSchoolAppData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLListReply.h"

TLModelSchema TLSchoolAppData::buildModelSchema() {
    using S = TLSchoolAppData;
    return TLSchemaBuilder<S>(QStringLiteral("TLSchoolAppData"))
        .field<&S::appIdentifierid>(QStringLiteral("appIdentifierid"), QStringLiteral("id"))
        .field<&S::code>(QStringLiteral("code"))
        .field<&S::name>(QStringLiteral("name"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::about>(QStringLiteral("about"))
        .field<&S::avatar>(QStringLiteral("avatar"))
        .field<&S::callback>(QStringLiteral("callback"))
        .build();
}

// The empty string in the token's place sends the request without a user; `params` goes along as
// the caller gave it.
void TLSchoolAppData::requestFriendsDataByParameters(const QVariantMap& params, ListCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("mobileschools/apps"), QString(), params, TLNetAPIClient::GET,
        [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
            if (!callback)
                return;
            auto mapped = TLMapListReply<TLSchoolAppData>(result, TLListReplyShape::BareList, std::move(error));
            // A missing list becomes an empty one, so only the error tells a failed request from a
            // school without accounts.
            callback(mapped.models.value_or(QList<std::shared_ptr<TLSchoolAppData>>()), mapped.error);
        });
}
