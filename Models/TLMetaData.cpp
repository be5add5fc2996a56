/*
 * Fetches the maker's update record and turns the JSON reply into a model, reading "version" and
 * "url" into differently named fields.
 */
#include "Models/TLMetaData.h"

#include "Models/TLSiteRequest.h"

TLModelSchema TLMetaData::buildModelSchema() {
    using S = TLMetaData;
    return TLSchemaBuilder<S>(QStringLiteral("TLMetaData"))
        .field<&S::updateVersion>(QStringLiteral("updateVersion"), QStringLiteral("version"))
        .field<&S::updateMode>(QStringLiteral("updateMode"))
        .field<&S::updateUrl>(QStringLiteral("updateUrl"), QStringLiteral("url"))
        .field<&S::updateInfo>(QStringLiteral("updateInfo"))
        .build();
}

void TLMetaData::requestMetaDataWithBlock(Callback callback) {
    const QUrl url = TLMakerSiteBaseURL().resolved(QUrl(QStringLiteral("version/tolvane-iphone")));
    TLSendSiteRequest(os::net::Method::Get, url, {}, [callback = std::move(callback)](const TLSiteReply& reply) {
        if (!callback)
            return;
        TLMappedRecord<TLMetaData> mapped = TLMapSiteRecordReply<TLMetaData>(reply);
        // Moving an optional leaves it engaged, so the test of mapped.error gives the same answer
        // whichever argument is built first.
        callback(mapped.error ? nullptr : std::move(mapped.model), std::move(mapped.error));
    });
}
