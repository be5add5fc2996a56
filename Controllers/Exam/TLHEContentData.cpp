/*
 * Maps the JSON of a homework or exercise onto model records and fetches such a record by id. Each
 * schema pairs record fields with their JSON keys. The records nest: a content record holds
 * questions, and a question can hold sub-questions and the user's result. The public requests
 * differ only in path and in whether they hide the loading HUD; they share one helper, which
 * passes a reply on either to the content callback or to the failure callback.
 */
#include "Controllers/Exam/TLHEContentData.h"

#include "Controllers/Common/TLHUDView.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"

TLModelSchema TLHEResultData::buildModelSchema() {
    using S = TLHEResultData;
    // Given to the single-value fields only; `answer` goes without it because it is a list of
    // strings, not one text.
    const TLConversion text = TLConversion::textFromNumberOrText();
    // A field whose member and JSON key differ takes both names: resultId is filled from "id".
    // Where one name is given, it serves as both.
    return TLSchemaBuilder<S>(QStringLiteral("TLHEResultData"))
        .field<&S::resultId>(QStringLiteral("resultId"), QStringLiteral("id"), text)
        .field<&S::itemId>(QStringLiteral("itemId"), text)
        .field<&S::exerciseId>(QStringLiteral("exerciseId"), text)
        .field<&S::exerciseResultId>(QStringLiteral("exerciseResultId"), text)
        .field<&S::questionId>(QStringLiteral("questionId"), text)
        .field<&S::userId>(QStringLiteral("userId"), text)
        .field<&S::status>(QStringLiteral("status"), text)
        .field<&S::answer>(QStringLiteral("answer"))
        .field<&S::teacherSay>(QStringLiteral("teacherSay"), text)
        .build();
}

// The type refers to itself: `items` holds further TLHEQuestionData, so sub-questions are
// described by this same schema. `answer` and `metas` are string lists and `result` is a nested
// record, so none of these takes the text conversion.
TLModelSchema TLHEQuestionData::buildModelSchema() {
    using S = TLHEQuestionData;
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLHEQuestionData"))
        .field<&S::Id>(QStringLiteral("Id"), QStringLiteral("id"), text)
        .field<&S::type>(QStringLiteral("type"), text)
        .field<&S::stem>(QStringLiteral("stem"), text)
        .field<&S::answer>(QStringLiteral("answer"))
        .field<&S::analysis>(QStringLiteral("analysis"), text)
        .field<&S::metas>(QStringLiteral("metas"))
        .field<&S::difficulty>(QStringLiteral("difficulty"), text)
        .field<&S::parentId>(QStringLiteral("parentId"), text)
        .field<&S::items>(QStringLiteral("items"))
        .field<&S::result>(QStringLiteral("result"))
        .build();
}

// `description` arrives under its own key but is stored as descriptionText. itemCount is kept as
// text, so code that wants to count with it has to convert it first.
TLModelSchema TLHEContentData::buildModelSchema() {
    using S = TLHEContentData;
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLHEContentData"))
        .field<&S::Id>(QStringLiteral("Id"), QStringLiteral("id"), text)
        .field<&S::courseId>(QStringLiteral("courseId"), text)
        .field<&S::descriptionText>(QStringLiteral("descriptionText"), QStringLiteral("description"), text)
        .field<&S::itemCount>(QStringLiteral("itemCount"), text)
        .field<&S::lessonTitle>(QStringLiteral("lessonTitle"), text)
        .field<&S::lessonId>(QStringLiteral("lessonId"), text)
        .field<&S::courseTitle>(QStringLiteral("courseTitle"), text)
        .field<&S::items>(QStringLiteral("items"))
        .build();
}

namespace {

// GET `path` with the configuration's token; the callback runs only with a record.
// GET `path` with the configuration's token; the callback runs only with a
// record, the failure block (when given) with the reason otherwise.
void requestContent(const QString& path, bool dismissHUD, TLHEContentCallback callback, TLHEFailureCallback failure) {
    // The id is already part of the path, so the parameter map stays empty.
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        path, TLConfig::sharedConfig()->userToken(), QVariantMap(), TLNetAPIClient::GET,
        [dismissHUD, callback = std::move(callback), failure = std::move(failure)](QJsonValue result,
                                                                                   std::optional<os::Error> error) {
            // Comes before the outcome is looked at, so the HUD goes on success and failure alike,
            // and a message that the failure block puts up is not dismissed right after.
            if (dismissHUD)
                TLHUDView::dismiss();
            // Stays empty when the request itself failed, since mapping is then not tried.
            // loadFailure() gets both errors, so it has the reason for either case.
            std::optional<os::Error> mappingError;
            if (!error) {
                // A null record means that the reply did not map; control then falls through to
                // the failure block below.
                if (std::shared_ptr<TLHEContentData> content = TLHEContentData::modelFromJSON(result, &mappingError)) {
                    if (callback)
                        callback(std::move(content));
                    // Returns even when no callback was given, so a mapped record never reaches
                    // the failure block.
                    return;
                }
            }
            if (failure)
                failure(tl_exam::loadFailure(error, mappingError));
        });
}

}  // namespace

void TLHEContentData::requestContentHomeworkWithHomeworkId(const QString& homeworkId, TLHEContentCallback callback,
                                                           TLHEFailureCallback failure) {
    // With the id 12 the path is homework/12. `true` hides the loading HUD when the reply comes.
    requestContent(TLNetAPIClient::formatPath(u"homework/%1", {homeworkId}), true, std::move(callback), std::move(failure));
}

void TLHEContentData::requestContentExerciseWithExerciseId(const QString& exerciseId, TLHEContentCallback callback,
                                                           TLHEFailureCallback failure) {
    requestContent(TLNetAPIClient::formatPath(u"exercise/%1", {exerciseId}), true, std::move(callback), std::move(failure));
}

void TLHEContentData::rquestResultWithHomeworkId(const QString& homeworkId, TLHEContentCallback callback,
                                                 TLHEFailureCallback failure) {
    // `false` leaves the HUD as it is, so a caller that showed one has to hide it in both of its
    // callbacks.
    requestContent(TLNetAPIClient::formatPath(u"homework/%1/result", {homeworkId}), false, std::move(callback), std::move(failure));
}

void TLHEContentData::rquestResultWithExerciseId(const QString& exerciseId, TLHEContentCallback callback,
                                                 TLHEFailureCallback failure) {
    requestContent(TLNetAPIClient::formatPath(u"exercise/%1/result", {exerciseId}), false, std::move(callback), std::move(failure));
}

// The `{}` is an empty failure block and also selects the three-argument overload, so this does
// not call itself. The caller hears nothing of a failure and cannot tell it from a request still
// under way.
void TLHEContentData::requestContentHomeworkWithHomeworkId(const QString& homeworkId, TLHEContentCallback callback) {
    requestContentHomeworkWithHomeworkId(homeworkId, std::move(callback), {});
}

void TLHEContentData::requestContentExerciseWithExerciseId(const QString& exerciseId, TLHEContentCallback callback) {
    requestContentExerciseWithExerciseId(exerciseId, std::move(callback), {});
}

void TLHEContentData::rquestResultWithHomeworkId(const QString& homeworkId, TLHEContentCallback callback) {
    rquestResultWithHomeworkId(homeworkId, std::move(callback), {});
}

void TLHEContentData::rquestResultWithExerciseId(const QString& exerciseId, TLHEContentCallback callback) {
    rquestResultWithExerciseId(exerciseId, std::move(callback), {});
}
