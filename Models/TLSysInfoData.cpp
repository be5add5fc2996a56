/*
 * Fetches a school site's systeminfo reply and maps it onto a record. The request turns every
 * outcome, including a missing site address, into one call of the callback, if there is one.
 */
#include "Models/TLSysInfoData.h"

#include "Models/TLSiteRequest.h"

TLModelSchema TLSysInfoData::buildModelSchema() {
    using S = TLSysInfoData;
    return TLSchemaBuilder<S>(QStringLiteral("TLSysInfoData"))
        .field<&S::version>(QStringLiteral("version"))
        .field<&S::name>(QStringLiteral("name"))
        .field<&S::mobileApiVersion>(QStringLiteral("mobileApiVersion"))
        .field<&S::mobileApiUrl>(QStringLiteral("mobileApiUrl"))
        .build();
}

void TLSysInfoData::requestSysInfoDataBySite(const QString& site, Callback callback) {
    // This error reaches the callback synchronously, before the method returns.
    if (site.isEmpty()) {
        if (callback)
            callback(nullptr, os::Error(os::kCocoaErrorDomain, 404,
                                        {{QStringLiteral("code"), 404},
                                         {QStringLiteral("message"), QStringLiteral("No school address")}}));
        return;
    }
    // A site address ending in "/app" asks for "/app/systeminfo"; the version is sent apart, as a
    // query parameter.
    const QUrl url = TLURLByAppendingPathComponent(QUrl(site), QStringLiteral("systeminfo"));
    TLSendSiteRequest(os::net::Method::Get, url, {{QStringLiteral("version"), QStringLiteral("2")}},
                      [callback = std::move(callback)](const TLSiteReply& reply) {
                          if (!callback)
                              return;
                          // An error can come beside a model, so a non-null model alone does not
                          // mean success.
                          TLMappedRecord<TLSysInfoData> mapped = TLMapSiteRecordReply<TLSysInfoData>(reply);
                          callback(std::move(mapped.model), std::move(mapped.error));
                      });
}
