#pragma once

#include "Models/TLBaseModel.h"

#include <QString>

// A study or course notification as the IM delivers it: the kind and its
// texts under "custom.body", the time it was made under "custom".
class TLMessageData : public TLModel<TLMessageData> {
public:
    QString content;
    qint64 createdTime = 0;  // seconds since 1970
    QString type;            // the kind, such as "lesson.start"
    QString title;
    QString lessonType;      // such as "video"
    QString questionTitle;
    qint64 questionCreatedTime = 0;  // seconds since 1970
    qint64 learnStartTime = 0;       // seconds since 1970

    static TLModelSchema buildModelSchema();
};

// A course's notification: the same record under its own class.
class TLCourseMessage : public TLModel<TLCourseMessage, TLMessageData> {
public:
    static TLModelSchema buildModelSchema();
};
