/*
 * Maps a user's task result and translates its status between server text and number through one
 * shared table. TLPTaskData::isFinished relies on "finish" becoming StatusFinish here.
 */
#include "Models/TLResult.h"

#include "Models/TLEnumerationText.h"

// StatusNone is left out of the table, so statusJSONText gives "unknown" for it.
const QHash<QString, qint64>& TLResult::statusTable() {
    static const QHash<QString, qint64> table = {
        {QStringLiteral("start"), StatusStart},
        {QStringLiteral("finish"), StatusFinish},
    };
    return table;
}

QString TLResult::statusJSONText() const { return TLEnumerationText(statusTable(), status); }

TLModelSchema TLResult::buildModelSchema() {
    using S = TLResult;
    // StatusNone is also the fallback number handed to the status conversion; the server's "id"
    // fills resultId.
    return TLSchemaBuilder<S>(QStringLiteral("TLResult"))
        .field<&S::resultId>(QStringLiteral("resultId"), QStringLiteral("id"))
        .field<&S::activityId>(QStringLiteral("activityId"))
        .field<&S::courseId>(QStringLiteral("courseId"))
        .field<&S::courseTaskId>(QStringLiteral("courseTaskId"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::finishedTime>(QStringLiteral("finishedTime"))
        .field<&S::status>(QStringLiteral("status"), TLConversion::enumeration(statusTable(), StatusNone))
        .field<&S::updatedTime>(QStringLiteral("updatedTime"))
        .field<&S::userId>(QStringLiteral("userId"))
        .build();
}
