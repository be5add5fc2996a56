#pragma once

#include "Models/TLCourseDataCore.h"
#include "Models/TLUserData.h"

// A course of the first screen generation: its teachers map as TLUserData.
class TLCourseData : public TLCourseDataCore<TLCourseData, TLUserData> {
public:
    static TLModelSchema buildModelSchema();
};

extern template class TLCourseDataCore<TLCourseData, TLUserData>;
