#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonValue>
#include <QString>

// The current user's membership of a course or classroom as the older
// mobile API sends it (second screen generation).
class V9TLMemberData : public TLModel<V9TLMemberData> {
public:
    QString memberIdentifier;
    QString createdTime;
    QString isVisible;
    QString courseId;
    QString seq;
    QString levelId;
    QString userId;
    QString remark;
    QString orderId;
    QString locked;
    QString noteNum;
    QString noteLastUpdateTime;
    QString isLearned;
    QString learnedNum;
    QJsonValue deadline;  // a number becomes its text; any other value stays as sent
    QJsonValue role;      // a single text becomes a one-element list
    QString classroomId;
    QString credit;
    QString deadlineNotified;
    QString finishedTime;
    QString joinedType;
    QString lastLearnTime;
    QString updatedTime;

    static TLModelSchema buildModelSchema();
};
