/*
 * Searches schools by keyword and maps the reply into records with a total. Failures of transport,
 * parsing and mapping each end in one callback with an empty list, the total 0 and the error.
 */
#include "Models/TLSchoolResultData.h"

#include "Models/TLListReply.h"
#include "Models/TLSiteRequest.h"

TLModelSchema TLSchoolResultData::buildModelSchema() {
    using S = TLSchoolResultData;
    return TLSchemaBuilder<S>(QStringLiteral("TLSchoolResultData"))
        .field<&S::edition>(QStringLiteral("edition"))
        .field<&S::level>(QStringLiteral("level"))
        .field<&S::siteName>(QStringLiteral("siteName"))
        .field<&S::siteUrl>(QStringLiteral("siteUrl"))
        .field<&S::licenseDomains>(QStringLiteral("licenseDomains"))
        .field<&S::licenseIps>(QStringLiteral("licenseIps"))
        .build();
}

// The caller must escape the keyword, because a raw "&" would end it and start another query
// parameter. The base address has to end in a slash, as the path is appended without one.
void TLSchoolResultData::searchSchoolDataWithKeyWord(const QString& keyword, ListCallback callbcak) {
    // The keyword is already escaped: it joins the address as it is.
    const QUrl url(TLMakerOpenAPIBaseURL().toString(QUrl::FullyEncoded) +
                       QStringLiteral("api/v1/schools?keyword=") + keyword,
                   QUrl::TolerantMode);
    TLSendSiteRequest(os::net::Method::Get, url, {}, [callback = std::move(callbcak)](const TLSiteReply& reply) {
        if (!callback)
            return;
        // Both checks come before reply.json is read, and transport goes first.
        if (reply.transportError) {
            callback({}, 0, reply.transportError);
            return;
        }
        if (reply.parseError) {
            callback({}, 0, reply.parseError);
            return;
        }
        auto mapped = TLMapListReply<TLSchoolResultData>(reply.json, TLListReplyShape::ResourcesAndTotal,
                                                         reply.replyError);
        if (!mapped.models) {
            callback({}, 0, mapped.error);
            return;
        }
        // An error may come beside a filled list, so callers should check both.
        callback(*mapped.models, mapped.total, mapped.error);
    });
}
