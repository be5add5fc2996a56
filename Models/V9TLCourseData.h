#pragma once

#include "Models/TLCourseDataCore.h"
#include "Models/TLTeacherData.h"

// A course of the second screen generation: its teachers map as
// V9TLTeacherData (flat avatar keys of the older mobile API).
class V9TLCourseData : public TLCourseDataCore<V9TLCourseData, V9TLTeacherData> {
public:
    static TLModelSchema buildModelSchema();
};

extern template class TLCourseDataCore<V9TLCourseData, V9TLTeacherData>;
