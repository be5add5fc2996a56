/*
 * Declares how the two notification records map to JSON: each field's own name and, for nearly all
 * of them, the nested path where the IM delivers it.
 */
#include "TolvaneIM/TLMessageData.h"

TLModelSchema TLMessageData::buildModelSchema() {
    using S = TLMessageData;
    // The paths differ in depth: createdTime sits directly under "custom", the others under
    // "custom.body". The title has no second path.
    return TLSchemaBuilder<S>(QStringLiteral("TLMessageData"))
        .field<&S::content>(QStringLiteral("content"), QStringLiteral("custom.body.content"))
        .field<&S::createdTime>(QStringLiteral("createdTime"), QStringLiteral("custom.createdTime"))
        .field<&S::type>(QStringLiteral("type"), QStringLiteral("custom.body.type"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::lessonType>(QStringLiteral("lessonType"), QStringLiteral("custom.body.lessonType"))
        .field<&S::questionTitle>(QStringLiteral("questionTitle"), QStringLiteral("custom.body.questionTitle"))
        .field<&S::questionCreatedTime>(QStringLiteral("questionCreatedTime"),
                                        QStringLiteral("custom.body.questionCreatedTime"))
        .field<&S::learnStartTime>(QStringLiteral("learnStartTime"), QStringLiteral("custom.body.learnStartTime"))
        .build();
}

TLModelSchema TLCourseMessage::buildModelSchema() {
    // Takes over the parent's schema, so a field added to TLMessageData reaches this class without
    // being listed again.
    return TLSchemaBuilder<TLCourseMessage>(QStringLiteral("TLCourseMessage")).inherit(TLMessageData::modelSchema()).build();
}
