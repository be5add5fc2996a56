/*
 * Fetches the status feed of a course or a classroom and turns it into model objects. Both
 * requests pass the reply's list through shownStatuses, which drops unwanted entries while they
 * are still raw JSON, so an entry of another type cannot fail the mapping. The two schemas then
 * drive the mapping, a status holding its properties as a nested model. The requests differ in
 * where the list sits in the reply and in what the callback gets on failure.
 */
#include "Controllers/Thread/TLStudyTrendData.h"

#include "Helpers/TLNetAPIClient.h"

#include <QJsonArray>

namespace {

// The status objects of a shown type, mapped in order; the first that does
// not map fails the list with its error.
std::optional<QList<std::shared_ptr<TLStudyTrendData>>> shownStatuses(const QJsonValue& list,
                                                                      std::optional<os::Error>& error) {
    // toArray() would turn any other value into an empty array and so hide a malformed reply as an
    // empty feed; the mapper gets the value itself and decides on the error.
    if (!list.isArray()) {
        return TLStudyTrendData::modelsFromJSONArray(list, &error);
    }
    QJsonArray kept;
    for (const QJsonValue status : list.toArray()) {
        // An entry that is no object, or whose type is missing or not a string, reads as an empty
        // type and is dropped without an error.
        if (TLStudyTrendData::shownTypes().contains(status.toObject().value(QStringLiteral("type")).toString()))
            kept.append(status);
    }
    return TLStudyTrendData::modelsFromJSONArray(kept, &error);
}

}  // namespace

TLModelSchema TLProperties::buildModelSchema() {
    using S = TLProperties;
    return TLSchemaBuilder<S>(QStringLiteral("TLProperties"))
        .field<&S::course>(QStringLiteral("course"))
        .field<&S::lesson>(QStringLiteral("lesson"))
        .custom<&S::result>(QStringLiteral("result"), QStringLiteral("result"),
                            [](const QJsonValue& raw, QJsonObject& field) {
                                // Null becomes an empty object and is accepted; an array, a string
                                // or a number returns false.
                                field = raw.toObject();
                                return raw.isObject() || raw.isNull();
                            })
        .field<&S::thread>(QStringLiteral("thread"))
        .field<&S::lessonLearnStartTime>(QStringLiteral("lessonLearnStartTime"), TLConversion::textFromNumberOrText())
        .build();
}

TLModelSchema TLStudyTrendData::buildModelSchema() {
    using S = TLStudyTrendData;
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLStudyTrendData"))
        .field<&S::Id>(QStringLiteral("Id"), QStringLiteral("id"), text)
        .field<&S::courseId>(QStringLiteral("courseId"), text)
        .field<&S::userId>(QStringLiteral("userId"), text)
        .field<&S::classroomId>(QStringLiteral("classroomId"), text)
        .field<&S::objectType>(QStringLiteral("objectType"), text)
        .field<&S::objectId>(QStringLiteral("objectId"), text)
        .field<&S::type>(QStringLiteral("type"), text)
        .field<&S::createdTime>(QStringLiteral("createdTime"), text)
        .field<&S::properties>(QStringLiteral("properties"))
        .build();
}

const QStringList& TLStudyTrendData::shownTypes() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The filter compares whole strings, case included.
    static const QStringList types{QStringLiteral("start_learn_lesson"), QStringLiteral("learned_lesson"),
                                   QStringLiteral("reviewed_testpaper"), QStringLiteral("reviewed_homework"),
                                   QStringLiteral("teacher_thread_post")};
    return types;
}

void TLStudyTrendData::requestStudyListWithCourseId(const QString& courseId, const QString& userToken,
                                                    TLStudyTrendListCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"course/%1/status", {courseId}) + QStringLiteral("?limit=10000"), userToken,
        QVariantMap(), TLNetAPIClient::GET,
        [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
            // Calling an empty std::function throws, and without a receiver the mapping would be
            // wasted work.
            if (!callback)
                return;
            if (error) {
                // A failed request gives no list at all, which callers can tell from an empty
                // feed.
                callback(std::nullopt, std::move(error));
                return;
            }
            std::optional<os::Error> mappingError;
            auto list = shownStatuses(result, mappingError);
            callback(std::move(list), std::move(mappingError));
        });
}

void TLStudyTrendData::requestClassStudyListWithCoursedId(const QString& classroomId, const QString& userToken,
                                                          TLStudyTrendListCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        TLNetAPIClient::formatPath(u"classrooms/%1/status", {classroomId}) + QStringLiteral("?limit=10000"),
        userToken, QVariantMap(), TLNetAPIClient::GET,
        [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
            if (!callback)
                return;
            std::optional<os::Error> mappingError;
            // A reply that is no object, or lacks "resources", yields an undefined value here,
            // which goes to the mapper like any other non-array.
            auto list = error ? std::nullopt
                              : shownStatuses(result.toObject().value(QStringLiteral("resources")), mappingError);
            // The list is empty both for a failure and for a feed with nothing to show, so only
            // the error tells them apart. A request error takes the place of a mapping error.
            callback(list.value_or(QList<std::shared_ptr<TLStudyTrendData>>()),
                     error ? std::move(error) : std::move(mappingError));
        });
}
