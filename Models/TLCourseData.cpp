/*
 * Compiles the shared course code for the first generation and names its schema.
 */
#include "Models/TLCourseData.h"

#include "Models/TLCourseDataCore.inl"

// Pairs with the header's extern declaration, which stops other files from instantiating these
// members themselves.
template class TLCourseDataCore<TLCourseData, TLUserData>;

TLModelSchema TLCourseData::buildModelSchema() {
    return courseSchema(QStringLiteral("TLCourseData"));
}
