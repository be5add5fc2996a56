/*
 * Describes how a poster's three JSON keys fill its fields and fetches the poster list, handing
 * the caller's callback to an adapter that turns the reply into records before calling it.
 */
#include "Models/TLBannerData.h"

TLModelSchema TLBannerData::buildModelSchema() {
    using S = TLBannerData;
    return TLSchemaBuilder<S>(QStringLiteral("TLBannerData"))
        .field<&S::url>(QStringLiteral("url"))
        .field<&S::action>(QStringLiteral("action"))
        .field<&S::params>(QStringLiteral("params"))
        .build();
}

void TLBannerData::requestBannerDataWithCallback(BannersCallback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("School/getSchoolBanner"), QVariantMap(), TLNetAPIClient::POST,
        tl_catalog::mapListReply<TLBannerData>(TLListReplyShape::BareList, std::move(callback)));
}
