/*
 * Maps the VIP levels of a school and requests either all of them or a single one. Both requests
 * go through the shared V4 client; the list is mapped in a handler here, the single level by the
 * shared catalog helper.
 */
#include "Models/TLVipLevelData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"

// Two fields are named differently from their keys: "id" fills vipLevelIdentifier and
// "description" fills vipLevelDescription. Prices and the sequence stay text, so sorting by them
// needs a conversion first.
TLModelSchema TLVipLevelData::buildModelSchema() {
    using S = TLVipLevelData;
    return TLSchemaBuilder<S>(QStringLiteral("TLVipLevelData"))
        .field<&S::icon>(QStringLiteral("icon"))
        .field<&S::monthPrice>(QStringLiteral("monthPrice"))
        .field<&S::enabled>(QStringLiteral("enabled"))
        .field<&S::vipLevelIdentifier>(QStringLiteral("vipLevelIdentifier"), QStringLiteral("id"))
        .field<&S::yearPrice>(QStringLiteral("yearPrice"))
        .field<&S::picture>(QStringLiteral("picture"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::vipLevelDescription>(QStringLiteral("vipLevelDescription"), QStringLiteral("description"))
        .field<&S::freeLearned>(QStringLiteral("freeLearned"))
        .field<&S::name>(QStringLiteral("name"))
        .field<&S::seq>(QStringLiteral("seq"))
        .field<&S::maxRate>(QStringLiteral("maxRate"))
        .build();
}

void TLVipLevelData::requestVipLevels(ListCallback callback) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        QStringLiteral("plugins/vip/vip_levels"), QString(), QVariantMap(), TLNetAPIClient::GET,
        [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
            if (!callback)
                return;
            // The variable that brought the request's error also takes the one from mapping, so
            // the callback has a single error to check.
            auto levels = modelsFromJSONArray(result, &error);
            // A missing list becomes an empty one. Only the error tells a failure from a school
            // without levels.
            callback(levels.value_or(QList<std::shared_ptr<TLVipLevelData>>()), error);
        });
}

// A levelId of "3" requests "plugins/vip/vip_levels/3". The whole reply is read as the level, with
// no wrapper around it.
void TLVipLevelData::requesetVipLevelWithlevelD(const QString& levelId, Callback callback) {
    TLNetAPIClient::sharedClientV4()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"plugins/vip/vip_levels/%1", {levelId}), QString(), QVariantMap(),
        TLNetAPIClient::GET,
        tl_catalog::mapWholeReply<TLVipLevelData>(std::move(callback)));
}
