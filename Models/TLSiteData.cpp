#include "Models/TLSiteData.h"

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
