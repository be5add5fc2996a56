/*
 * Builds the schema that fills a service's four texts, each from the JSON key of the same name.
 */
#include "Models/TLPServiceData.h"

TLModelSchema TLPServiceData::buildModelSchema() {
    using S = TLPServiceData;
    return TLSchemaBuilder<S>(QStringLiteral("TLPServiceData"))
        .field<&S::code>(QStringLiteral("code"))
        .field<&S::shortName>(QStringLiteral("shortName"))
        .field<&S::fullName>(QStringLiteral("fullName"))
        .field<&S::summary>(QStringLiteral("summary"))
        .build();
}
