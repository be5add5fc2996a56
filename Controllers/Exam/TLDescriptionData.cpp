/*
 * Fetches the description of a homework or exercise and maps the JSON reply to a record. Both
 * record classes share one field table and one choice of path, but differ in their requests: the
 * first uses the token passed in, the second takes it from the configuration and marks the id as a
 * lesson's. The mapped record or the error goes to the caller's callback.
 */
#include "Controllers/Exam/TLDescriptionData.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLRecordReply.h"

namespace {

// The two records have the same members but no common base that holds them, so the table is a
// template over the record type. A member added here has to exist in both.
template <class S>
TLSchemaBuilder<S> descriptionFields(const QString& className) {
    const TLConversion text = TLConversion::textFromNumberOrText();
    TLSchemaBuilder<S> builder(className);
    // Where two names are given, the first is the member and the second the key in the reply.
    builder.template field<&S::Id>(QStringLiteral("Id"), QStringLiteral("id"), text)
        .template field<&S::courseId>(QStringLiteral("courseId"), text)
        .template field<&S::descriptionText>(QStringLiteral("descriptionText"), QStringLiteral("description"), text)
        .template field<&S::itemCount>(QStringLiteral("itemCount"), text)
        .template field<&S::lessonTitle>(QStringLiteral("lessonTitle"), text)
        .template field<&S::lessonId>(QStringLiteral("lessonId"), text)
        .template field<&S::courseTitle>(QStringLiteral("courseTitle"), text);
    return builder;
}

// Any type other than 0 counts as an exercise, so an unexpected value is not rejected.
QString kindOfType(unsigned type) { return type == 0 ? QStringLiteral("homework") : QStringLiteral("exercise"); }

}  // namespace

TLModelSchema TLDescriptionData::buildModelSchema() {
    return descriptionFields<TLDescriptionData>(QStringLiteral("TLDescriptionData")).build();
}

TLModelSchema V9TLDescriptionData::buildModelSchema() {
    return descriptionFields<V9TLDescriptionData>(QStringLiteral("V9TLDescriptionData")).build();
}

void TLDescriptionData::requestHomeworkAndExerciseInfoByLessonId(const QString& lessonId, unsigned type,
                                                                 const QString& userToken,
                                                                 TLDescriptionCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"%1/%2", {kindOfType(type), lessonId}), userToken, QVariantMap(),
        TLNetAPIClient::GET, tl_catalog::mapWholeReply<TLDescriptionData>(std::move(callback)));
}

void V9TLDescriptionData::requestHomeworkAndExerciseIntroductByLessonId(const QString& lessonId, unsigned type,
                                                                      V9TLDescriptionCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"%1/%2?_idType=lesson", {kindOfType(type), lessonId}),
        TLConfig::sharedConfig()->userToken(), QVariantMap(), TLNetAPIClient::GET,
        [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
            // Without a callback nobody can receive the record, so the reply is not even mapped.
            if (!callback)
                return;
            // An empty reply is a lesson without one; a reply that does not
            // map is an error of its own, never "no description".
            TLMappedRecord<V9TLDescriptionData> mapped = TLMapOptionalRecordReply<V9TLDescriptionData>(result, std::move(error));
            callback(std::move(mapped.model), std::move(mapped.error));
        });
}
