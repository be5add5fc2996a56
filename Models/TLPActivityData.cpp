/*
 * Maps an activity's JSON onto the record and translates its completion rule between server text
 * and number. One table serves both directions: the schema reads "finishType" through it, and
 * finishTypeJSONText goes back from the number to the text. A new entry in the table therefore
 * takes effect both ways.
 */
#include "Models/TLPActivityData.h"

#include "Models/TLEnumerationText.h"

// The table is built on the first call and then shared, so the returned reference stays valid.
// FinishTypeNone has no entry, which is why its text comes out as "unknown".
const QHash<QString, qint64>& TLPActivityData::finishTypeTable() {
    static const QHash<QString, qint64> table = {
        {QStringLiteral("time"), FinishTypeTime},
        {QStringLiteral("end"), FinishTypeEnd},
        {QStringLiteral("submit"), FinishTypeSubmit},
        {QStringLiteral("score"), FinishTypeScore},
    };
    return table;
}

QString TLPActivityData::finishTypeJSONText() const { return TLEnumerationText(finishTypeTable(), finishType); }

TLModelSchema TLPActivityData::buildModelSchema() {
    using S = TLPActivityData;
    // Where two names are given, the second is the JSON key: "id" fills identifier and "length"
    // fills activityLength.
    return TLSchemaBuilder<S>(QStringLiteral("TLPActivityData"))
        .field<&S::content>(QStringLiteral("content"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::endTime>(QStringLiteral("endTime"))
        .field<&S::ext>(QStringLiteral("ext"))
        .field<&S::fromCourseId>(QStringLiteral("fromCourseId"))
        .field<&S::fromCourseSetId>(QStringLiteral("fromCourseSetId"))
        .field<&S::fromUserId>(QStringLiteral("fromUserId"))
        .field<&S::identifier>(QStringLiteral("identifier"), QStringLiteral("id"))
        .field<&S::activityLength>(QStringLiteral("activityLength"), QStringLiteral("length"))
        .field<&S::mediaId>(QStringLiteral("mediaId"))
        .field<&S::mediaType>(QStringLiteral("mediaType"))
        .field<&S::startTime>(QStringLiteral("startTime"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::updatedTime>(QStringLiteral("updatedTime"))
        .field<&S::replayStatus>(QStringLiteral("replayStatus"))
        .field<&S::remark>(QStringLiteral("remark"))
        .field<&S::finishType>(QStringLiteral("finishType"),
                               TLConversion::enumeration(finishTypeTable(), FinishTypeNone))
        .field<&S::finishDetail>(QStringLiteral("finishDetail"))
        .build();
}
