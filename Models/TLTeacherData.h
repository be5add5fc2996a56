#pragma once

#include "Models/TLUserData.h"

// A teacher as the REST API sends it: a flat user object whose avatars are
// nested under "avatar" ("small", "medium", "large").
class TLTeacherData : public TLModel<TLTeacherData, TLUserData> {
public:
    static TLModelSchema buildModelSchema();
};

// A teacher of the older mobile API: a flat user object with flat avatar keys.
class V9TLTeacherData : public TLModel<V9TLTeacherData, TLUserData> {
public:
    static TLModelSchema buildModelSchema();
};
