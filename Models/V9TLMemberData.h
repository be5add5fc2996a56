#pragma once

#include "Models/TLMemberDataCore.h"

// The second generation keeps a deadline as sent unless it is a number (a
// number becomes its text) and has only the shared fields.
struct TLMemberSecondGeneration {
    using Deadline = QJsonValue;
    static constexpr QJsonValue::Type kRoleBeforeMapping = QJsonValue::Null;

    template <class Self>
    static void addFields(TLSchemaBuilder<Self>&, TLMemberFieldsPlace) {}
};

// The current user's membership of a course or classroom as the older
// mobile API sends it (second screen generation).
class V9TLMemberData : public TLMemberDataCore<V9TLMemberData, TLMemberSecondGeneration> {
public:
    static TLModelSchema buildModelSchema();
};
