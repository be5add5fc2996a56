/*
 * Builds the schema with the shared bundleSchema, adding just the record's name.
 */
#include "Models/V9TLCourseAllData.h"

TLModelSchema V9TLCourseAllData::buildModelSchema() {
    return bundleSchema(QStringLiteral("V9TLCourseAllData"));
}
