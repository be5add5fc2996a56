/*
 * Fetches one homework result over REST and turns the JSON reply into typed records. Each model
 * builds a schema that ties reply keys to its fields, and the result's schema nests the judged
 * questions under its items key. The request then runs that mapping on the reply and hands over
 * either a filled record or null. Since nearly all values are kept as text, the status checks in
 * the header are plain string comparisons.
 */
#include "Controllers/Exam/TLHomeworkResult.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"

TLModelSchema TLHomeworkItem::buildModelSchema() {
    using S = TLHomeworkItem;
    // The same conversion serves every field here, so an id sent as the number 12 and one sent as
    // the text "12" both end up as a QString.
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLHomeworkItem"))
        .field<&S::Id>(QStringLiteral("Id"), QStringLiteral("id"), text)
        .field<&S::itemId>(QStringLiteral("itemId"), text)
        .field<&S::homeworkId>(QStringLiteral("homeworkId"), text)
        .field<&S::homeworkResultId>(QStringLiteral("homeworkResultId"), text)
        .field<&S::questionId>(QStringLiteral("questionId"), text)
        .field<&S::status>(QStringLiteral("status"), text)
        .field<&S::teacherSay>(QStringLiteral("teacherSay"), text)
        .field<&S::questionType>(QStringLiteral("questionType"), text)
        .field<&S::questionParentId>(QStringLiteral("questionParentId"), text)
        .build();
}

TLModelSchema TLHomeworkResult::buildModelSchema() {
    using S = TLHomeworkResult;
    const TLConversion text = TLConversion::textFromNumberOrText();
    // Where two names are given, the first is the model's own and the second is the key in the
    // reply. The items field takes no text conversion because its value is a list of nested
    // records.
    return TLSchemaBuilder<S>(QStringLiteral("TLHomeworkResult"))
        .field<&S::Id>(QStringLiteral("Id"), QStringLiteral("id"), text)
        .field<&S::homeworkId>(QStringLiteral("homeworkId"), text)
        .field<&S::courseId>(QStringLiteral("courseId"), text)
        .field<&S::lessonId>(QStringLiteral("lessonId"), text)
        .field<&S::userId>(QStringLiteral("userId"), text)
        .field<&S::teacherSay>(QStringLiteral("teacherSay"), text)
        .field<&S::rightItemCount>(QStringLiteral("rightItemCount"), text)
        .field<&S::status>(QStringLiteral("status"), text)
        .field<&S::checkTeacherId>(QStringLiteral("checkTeacherId"), text)
        .field<&S::checkedTime>(QStringLiteral("checkedTime"), text)
        .field<&S::usedTime>(QStringLiteral("usedTime"), text)
        .field<&S::updatedTime>(QStringLiteral("updatedTime"), text)
        .field<&S::createdTime>(QStringLiteral("createdTime"), text)
        .field<&S::items>(QStringLiteral("items"))
        .field<&S::passedStatus>(QStringLiteral("passedStatus"), text)
        .build();
}

void TLHomeworkResult::requestHomeworkResultWithLessonId(const QString& lessonId,
                                                         TLHomeworkResultCallback callback,
                                                         TLHEFailureCallback failure) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"homework_results/%1", {lessonId}), TLConfig::sharedConfig()->userToken(),
        QVariantMap(), TLNetAPIClient::GET,
        [callback = std::move(callback), failure = std::move(failure)](QJsonValue result,
                                                                       std::optional<os::Error> error) {
            // Mapping is tried only when the request itself succeeded, so at most one of the two
            // errors describes the failure, and loadFailure is given both to choose from.
            std::optional<os::Error> mappingError;
            std::shared_ptr<TLHomeworkResult> record = error ? nullptr : modelFromJSON(result, &mappingError);
            // Either function may be empty, and calling an empty std::function throws, hence the
            // tests.
            if (callback)
                callback(record);
            if (!record && failure)
                failure(tl_exam::loadFailure(error, mappingError));
        });
}

void TLHomeworkResult::requestHomeworkResultWithLessonId(const QString& lessonId, TLHomeworkResultCallback callback) {
    // The empty braces stand for a failure callback that is not set, so a caller of this form
    // learns of a failure only through the null record.
    requestHomeworkResultWithLessonId(lessonId, std::move(callback), {});
}
