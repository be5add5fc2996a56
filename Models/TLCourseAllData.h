#pragma once

#include "Models/TLCourseAllDataCore.h"
#include "Models/TLCourseData.h"
#include "Models/TLMemberData.h"

// The course page bundle of the first screen generation.
class TLCourseAllData : public TLCourseAllDataCore<TLCourseAllData, TLMemberData, TLCourseData> {
public:
    static TLModelSchema buildModelSchema();
};
