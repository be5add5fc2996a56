/*
 * Instantiates the shared course code for this class and names its schema.
 */
#include "Models/V9TLCourseData.h"

#include "Models/TLCourseDataCore.inl"

// The header declares this instantiation extern, so code that includes it relies on this one when
// linking.
template class TLCourseDataCore<V9TLCourseData, V9TLTeacherData>;

TLModelSchema V9TLCourseData::buildModelSchema() {
    return courseSchema(QStringLiteral("V9TLCourseData"));
}
