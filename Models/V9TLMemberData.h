#pragma once

#include "Models/TLCatalogReplies.h"
#include "Models/TLMemberDataCore.h"

#include <QVariantMap>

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

    using MemberCallback = tl_catalog::RecordCallback<V9TLMemberData>;
    // Older mobile API POST "Course/getCourseMember" with the token `user`
    // and `parameter` unchanged: the whole reply as a membership.
    static void requestCourseMemberDataByUser(const QString& user, const QVariantMap& parameter,
                                              MemberCallback callback = {});
};
