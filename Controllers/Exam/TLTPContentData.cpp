/*
 * Maps the reply of the testpaper content calls onto a tree of records and sends the calls that
 * fetch it. A TLTPContentData holds the questions by kind, the result record and the paper's own
 * data; the kind groups hold question items, which can hold further items, a question and, inside
 * that, the user's earlier answer. The schemas only describe this mapping, while the request
 * methods go through one helper that posts the parameters and passes the mapped record to the
 * callback.
 */
#include "Controllers/Exam/TLTPContentData.h"

#include "Controllers/Exam/TLExamMapping.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"

// In each schema of this kind a field given one name is read from the JSON key of that name, and a
// second name is the key when the two differ, as with "id" here. The list `answer` takes no text
// conversion, because that conversion is for single values.
TLModelSchema TLTestResultData::buildModelSchema() {
    using S = TLTestResultData;
    // Lets one QString field take both forms of a value, so an id sent as 12 or as "12" ends up as
    // the text "12".
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLTestResultData"))
        .field<&S::testId>(QStringLiteral("testId"), text)
        .field<&S::itemId>(QStringLiteral("itemId"), text)
        .field<&S::status>(QStringLiteral("status"), text)
        .field<&S::testResultIdentifier>(QStringLiteral("testResultIdentifier"), QStringLiteral("id"), text)
        .field<&S::userId>(QStringLiteral("userId"), text)
        .field<&S::score>(QStringLiteral("score"), text)
        .field<&S::answer>(QStringLiteral("answer"))
        .field<&S::teacherSay>(QStringLiteral("teacherSay"), text)
        .field<&S::questionId>(QStringLiteral("questionId"), text)
        .field<&S::testPaperResultId>(QStringLiteral("testPaperResultId"), text)
        .build();
}

// The lists `metas` and `answer` and the nested `testResult` are mapped by their own types; the
// other fields, counts and times included, become text. Code that needs to compare or add them has
// to convert them first.
TLModelSchema TLTPQuestionData::buildModelSchema() {
    using S = TLTPQuestionData;
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLTPQuestionData"))
        .field<&S::questionIdentifier>(QStringLiteral("questionIdentifier"), QStringLiteral("id"), text)
        .field<&S::analysis>(QStringLiteral("analysis"), text)
        .field<&S::finishedTimes>(QStringLiteral("finishedTimes"), text)
        .field<&S::createdTime>(QStringLiteral("createdTime"), text)
        .field<&S::metas>(QStringLiteral("metas"))
        .field<&S::answer>(QStringLiteral("answer"))
        .field<&S::updatedTime>(QStringLiteral("updatedTime"), text)
        .field<&S::parentId>(QStringLiteral("parentId"), text)
        .field<&S::stem>(QStringLiteral("stem"), text)
        .field<&S::type>(QStringLiteral("type"), text)
        .field<&S::userId>(QStringLiteral("userId"), text)
        .field<&S::target>(QStringLiteral("target"), text)
        .field<&S::difficulty>(QStringLiteral("difficulty"), text)
        .field<&S::passedTimes>(QStringLiteral("passedTimes"), text)
        .field<&S::score>(QStringLiteral("score"), text)
        .field<&S::categoryId>(QStringLiteral("categoryId"), text)
        .field<&S::testResult>(QStringLiteral("testResult"))
        .build();
}

// The schema refers to its own type through `items`, so a material item and its sub-questions are
// read by the same rules. The item's own "id" and the "questionId" it refers to are separate
// fields and must not be swapped.
TLModelSchema TLTPSubjectData::buildModelSchema() {
    using S = TLTPSubjectData;
    // Scores go through this conversion as well, so a fraction such as 2.5 stays readable as
    // decimal text instead of being cut to a whole number.
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLTPSubjectData"))
        .field<&S::testId>(QStringLiteral("testId"), text)
        .field<&S::score>(QStringLiteral("score"), text)
        .field<&S::parentId>(QStringLiteral("parentId"), text)
        .field<&S::materialIdentifier>(QStringLiteral("materialIdentifier"), QStringLiteral("id"), text)
        .field<&S::items>(QStringLiteral("items"))
        .field<&S::question>(QStringLiteral("question"))
        .field<&S::missScore>(QStringLiteral("missScore"), text)
        .field<&S::questionId>(QStringLiteral("questionId"), text)
        .field<&S::questionType>(QStringLiteral("questionType"), text)
        .field<&S::seq>(QStringLiteral("seq"), text)
        .build();
}

// Every kind uses the same custom mapper rather than the plain list mapping. The property names
// follow the C++ members, while the keys follow the reply, which writes "single_choice" and
// "uncertain_choice" with an underscore.
TLModelSchema TLTPItemsData::buildModelSchema() {
    using S = TLTPItemsData;
    // The boolean result of the mapping is handed on to the schema, so a group that cannot be
    // mapped is reported and not silently taken as read.
    const auto group = [](const QJsonValue& raw, Group& field) { return tl_exam::mapObjectsOnly(raw, field); };
    return TLSchemaBuilder<S>(QStringLiteral("TLTPItemsData"))
        .custom<&S::choice>(QStringLiteral("choice"), QStringLiteral("choice"), group)
        .custom<&S::singleChoice>(QStringLiteral("singleChoice"), QStringLiteral("single_choice"), group)
        .custom<&S::determine>(QStringLiteral("determine"), QStringLiteral("determine"), group)
        .custom<&S::uncertainChoice>(QStringLiteral("uncertainChoice"), QStringLiteral("uncertain_choice"), group)
        .custom<&S::material>(QStringLiteral("material"), QStringLiteral("material"), group)
        .custom<&S::essay>(QStringLiteral("essay"), QStringLiteral("essay"), group)
        .custom<&S::fill>(QStringLiteral("fill"), QStringLiteral("fill"), group)
        .build();
}

// Returns a reference into this record, or to a shared empty list, and copies nothing. A caller
// that keeps the reference must keep the record alive too.
const TLTPItemsData::Group& TLTPItemsData::groupOfKind(const QString& key) const {
    // Static because its reference is returned: a local list would be gone once the call ends. It
    // is const, so no caller can fill the list that all unknown keys share.
    static const Group none;
    // The lookup gives a null pointer for a key without a member, which the next line turns into
    // the empty list, so callers can loop over the result without a check.
    const Group* group = tl_exam::memberOfKind(*this, key);
    return group ? *group : none;
}

// Here "id" is the id of the result, while "testId" is mapped on its own. `status` is kept as the
// text the reply sends, and the result page compares it with "finished" exactly.
TLModelSchema TLTPResultData::buildModelSchema() {
    using S = TLTPResultData;
    // Total, subjective and objective scores all become text, so ordering them as strings would
    // put "9" after "10".
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLTPResultData"))
        .field<&S::userId>(QStringLiteral("userId"), text)
        .field<&S::beginTime>(QStringLiteral("beginTime"), text)
        .field<&S::checkedTime>(QStringLiteral("checkedTime"), text)
        .field<&S::paperName>(QStringLiteral("paperName"), text)
        .field<&S::active>(QStringLiteral("active"), text)
        .field<&S::usedTime>(QStringLiteral("usedTime"), text)
        .field<&S::status>(QStringLiteral("status"), text)
        .field<&S::target>(QStringLiteral("target"), text)
        .field<&S::updateTime>(QStringLiteral("updateTime"), text)
        .field<&S::score>(QStringLiteral("score"), text)
        .field<&S::endTime>(QStringLiteral("endTime"), text)
        .field<&S::teacherSay>(QStringLiteral("teacherSay"), text)
        .field<&S::passedStatus>(QStringLiteral("passedStatus"), text)
        .field<&S::testpaperResultIdentifier>(QStringLiteral("testpaperResultIdentifier"), QStringLiteral("id"), text)
        .field<&S::subjectiveScore>(QStringLiteral("subjectiveScore"), text)
        .field<&S::testId>(QStringLiteral("testId"), text)
        .field<&S::objectiveScore>(QStringLiteral("objectiveScore"), text)
        .field<&S::limitedTime>(QStringLiteral("limitedTime"), text)
        .field<&S::rightItemCount>(QStringLiteral("rightItemCount"), text)
        .field<&S::checkTeacherId>(QStringLiteral("checkTeacherId"), text)
        .build();
}

// Ties the three parts of the reply together. The first two are mapped directly by their record
// types; the paper needs a custom step, because its schema expects the keys under an outer
// "testpaper" object.
TLModelSchema TLTPContentData::buildModelSchema() {
    using S = TLTPContentData;
    return TLSchemaBuilder<S>(QStringLiteral("TLTPContentData"))
        .field<&S::items>(QStringLiteral("items"))
        .field<&S::testpaperResult>(QStringLiteral("testpaperResult"))
        // The paper is mapped as {"testpaper": paper} so its key paths resolve.
        .custom<&S::testpaper>(QStringLiteral("testpaper"), QStringLiteral("testpaper"),
                               [](const QJsonValue& raw, std::shared_ptr<TLTPInfoData>& field) {
                                   // Starts empty, and stays empty when the value is not an
                                   // object, since fromPaperObject then returns before it touches
                                   // the error.
                                   std::optional<os::Error> error;
                                   field = TLTPInfoData::fromPaperObject(raw, &error);
                                   // Only a real mapping error fails the field. A reply with
                                   // "testpaper": null therefore still maps, with `testpaper` left
                                   // null, and users of the record have to check for that.
                                   return !error;
                               })
        .build();
}

namespace {
// Shared by the three public requests, which differ in their path alone. Parameters are passed on
// unchanged, so the caller answers for the keys each path needs.
void requestContent(const QString& path, const QVariantMap& params, const QString& userToken,
                    TLTPContentCallback callback) {
    // The callback is moved into the reply handler, which maps the whole reply and not one member
    // of it, matching the top-level keys of the schema above.
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        path, userToken, params, TLNetAPIClient::POST, tl_catalog::mapWholeReply<TLTPContentData>(std::move(callback)));
}
}  // namespace

void TLTPContentData::requestTPContentDataByParameters(const QVariantMap& params, const QString& userToken,
                                                       TLTPContentCallback callback) {
    // The callback arrived by value, so moving it on spares another copy of whatever it has
    // captured; it must not be used here afterwards.
    requestContent(QStringLiteral("Testpaper/doTestpaper"), params, userToken, std::move(callback));
}

void TLTPContentData::requestTPRedoContentDataByParameters(const QVariantMap& params, const QString& userToken,
                                                           TLTPContentCallback callback) {
    requestContent(QStringLiteral("Testpaper/reDoTestpaper"), params, userToken, std::move(callback));
}

void TLTPContentData::requestTPShowContentDataByParameters(const QVariantMap& params, const QString& userToken,
                                                           TLTPContentCallback callback) {
    requestContent(QStringLiteral("Testpaper/showTestpaper"), params, userToken, std::move(callback));
}
