#include "Models/TLMetaData.h"

#include "Models/TLListReply.h"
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
        if (reply.transportError) {
            callback(nullptr, reply.transportError);
            return;
        }
        std::optional<os::Error> error = reply.replyOrParseError();
        auto meta = TLMapRecordReply<TLMetaData>(reply.json, error);
        callback(error ? nullptr : meta, error);
    });
}
