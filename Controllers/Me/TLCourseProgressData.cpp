/*
 * Fetches learning progress for several courses in one request and turns the reply into a list of
 * records. The schema names the JSON keys, and mapListReply wraps the caller's callback so that it
 * receives typed records instead of raw JSON.
 */
#include "Controllers/Me/TLCourseProgressData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLListReply.h"

TLModelSchema TLCourseProgressData::buildModelSchema() {
    using S = TLCourseProgressData;
    // Ties each member to its JSON key; a member not named here is not part of the schema.
    return TLSchemaBuilder<S>(QStringLiteral("TLCourseProgressData"))
        .field<&S::courseId>(QStringLiteral("courseId"))
        .field<&S::totalLesson>(QStringLiteral("totalLesson"))
        .field<&S::learnedNum>(QStringLiteral("learnedNum"))
        .build();
}

void TLCourseProgressData::requestCoursesProgressByCoursesIds(const QString& courseIds, const QString& user,
                                                              ProgressCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("courses_learn_progress"), user, QVariantMap{{QStringLiteral("courseIds"), courseIds}},
        TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLCourseProgressData>(TLListReplyShape::ResourcesAndTotal, std::move(callback)));
}
