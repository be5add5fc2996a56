#include "Models/V9TLMemberData.h"

TLModelSchema V9TLMemberData::buildModelSchema() {
    using S = V9TLMemberData;
    return TLSchemaBuilder<S>(QStringLiteral("V9TLMemberData"))
        .field<&S::memberIdentifier>(QStringLiteral("memberIdentifier"), QStringLiteral("id"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::isVisible>(QStringLiteral("isVisible"))
        .field<&S::courseId>(QStringLiteral("courseId"))
        .field<&S::seq>(QStringLiteral("seq"))
        .field<&S::levelId>(QStringLiteral("levelId"))
        .field<&S::userId>(QStringLiteral("userId"))
        .field<&S::remark>(QStringLiteral("remark"))
        .field<&S::orderId>(QStringLiteral("orderId"))
        .field<&S::locked>(QStringLiteral("locked"))
        .field<&S::noteNum>(QStringLiteral("noteNum"))
        .field<&S::noteLastUpdateTime>(QStringLiteral("noteLastUpdateTime"))
        .field<&S::isLearned>(QStringLiteral("isLearned"))
        .field<&S::learnedNum>(QStringLiteral("learnedNum"))
        .field<&S::deadline>(QStringLiteral("deadline"), TLConversion::textFromNumberOrText())
        .field<&S::role>(QStringLiteral("role"), TLConversion::listFromText())
        .field<&S::classroomId>(QStringLiteral("classroomId"))
        .field<&S::credit>(QStringLiteral("credit"))
        .field<&S::deadlineNotified>(QStringLiteral("deadlineNotified"))
        .field<&S::finishedTime>(QStringLiteral("finishedTime"))
        .field<&S::joinedType>(QStringLiteral("joinedType"))
        .field<&S::lastLearnTime>(QStringLiteral("lastLearnTime"))
        .field<&S::updatedTime>(QStringLiteral("updatedTime"))
        .build();
}
