#pragma once

#include "Models/TLBaseModel.h"

#include <QHash>
#include <QString>

// The current user's result for one task of a course plan.
class TLResult : public TLModel<TLResult> {
public:
    // `status` numbers.
    enum Status : unsigned { StatusNone = 0, StatusStart = 1, StatusFinish = 2 };

    QString resultId;
    QString activityId;
    QString courseId;
    QString courseTaskId;
    QString createdTime;
    QString finishedTime;
    unsigned status = StatusNone;
    QString updatedTime;
    QString userId;

    static TLModelSchema buildModelSchema();

    // Server texts of `status` ("start", "finish").
    static const QHash<QString, qint64>& statusTable();
    // `status` as the server writes it; "unknown" for a number it has no text for.
    QString statusJSONText() const;
};
