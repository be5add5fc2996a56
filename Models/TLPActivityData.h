#pragma once

#include "Models/TLBaseModel.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

// The learning activity behind a task of a course plan.
class TLPActivityData : public TLModel<TLPActivityData> {
public:
    // `finishType` numbers: what completes the activity.
    enum FinishType : unsigned {
        FinishTypeNone = 0,
        FinishTypeTime = 1,
        FinishTypeEnd = 2,
        FinishTypeSubmit = 3,
        FinishTypeScore = 4,
    };

    QString content;
    QString createdTime;
    QString endTime;
    QJsonObject ext;  // the activity's extra settings
    QString fromCourseId;
    QString fromCourseSetId;
    QString fromUserId;
    QString identifier;
    QString activityLength;
    QString mediaId;
    QString mediaType;
    QString startTime;
    QString title;
    QString updatedTime;
    QString replayStatus;  // a live activity's replay state ("ungenerated" ...)
    QString remark;
    unsigned finishType = FinishTypeNone;
    QString finishDetail;  // for "score": the score to reach

    static TLModelSchema buildModelSchema();

    // Server texts of `finishType` ("time", "end", "submit", "score").
    static const QHash<QString, qint64>& finishTypeTable();
    // `finishType` as the server writes it; "unknown" for a number it has no text for.
    QString finishTypeJSONText() const;
};
