/*
 * Maps a school site from a reply that holds it under "site", and requests one from a school's
 * mobile API address. A bare site object is wrapped under that key first, so both sources are read
 * through the same schema paths.
 */
#include "Models/TLSiteData.h"

#include "Models/TLSiteRequest.h"

TLModelSchema TLSiteData::buildModelSchema() {
    using S = TLSiteData;
    return TLSchemaBuilder<S>(QStringLiteral("TLSiteData"))
        .field<&S::name>(QStringLiteral("name"), QStringLiteral("site.name"))
        .field<&S::url>(QStringLiteral("url"), QStringLiteral("site.url"))
        .field<&S::host>(QStringLiteral("host"), QStringLiteral("site.host"))
        .field<&S::logo>(QStringLiteral("logo"), QStringLiteral("site.logo"))
        .field<&S::splashs>(QStringLiteral("splashs"), QStringLiteral("site.splashs"))
        .field<&S::apiVersionRange>(QStringLiteral("apiVersionRange"), QStringLiteral("site.apiVersionRange"))
        .stored<&S::systemVersion>(QStringLiteral("systemVersion"))
        .build();
}

std::shared_ptr<TLSiteData> TLSiteData::modelFromSiteObject(const QJsonValue& object,
                                                            std::optional<os::Error>* error) {
    // An absent site is no mapping error: the result is null and `error` keeps what the caller had
    // in it.
    if (object.isUndefined() || object.isNull())
        return nullptr;
    return modelFromJSON(QJsonObject{{QStringLiteral("site"), object}}, error);
}

void TLSiteData::requestSiteDataByHost(const QString& host, Callback callback) {
    // The path is appended to the host's own: "/mapi" and "/mapi/" both give
    // "/mapi/School/getSchoolSite".
    const QUrl url = TLURLByAppendingPathComponent(QUrl(host), QStringLiteral("School/getSchoolSite"));
    TLSendSiteRequest(os::net::Method::Post, url, {}, [callback = std::move(callback)](const TLSiteReply& reply) {
        if (!callback)
            return;
        TLMappedRecord<TLSiteData> mapped = TLMapSiteRecordReply<TLSiteData>(reply);
        callback(std::move(mapped.model), std::move(mapped.error));
    });
}
