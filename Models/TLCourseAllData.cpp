/*
 * Gives the shared course bundle schema this class's own name.
 */
#include "Models/TLCourseAllData.h"

TLModelSchema TLCourseAllData::buildModelSchema() {
    return bundleSchema(QStringLiteral("TLCourseAllData"));
}
