#pragma once

#include "Models/TLCourseAllDataCore.h"
#include "Models/V9TLCourseData.h"
#include "Models/V9TLMemberData.h"

// The course page bundle of the second screen generation.
class V9TLCourseAllData : public TLCourseAllDataCore<V9TLCourseAllData, V9TLMemberData, V9TLCourseData> {
public:
    static TLModelSchema buildModelSchema();
};
