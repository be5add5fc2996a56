/*
 * Fetches the lesson list of a course and turns it into one ordered list of mixed lesson and
 * chapter records. The request passes a successful reply to lessonsDataFromJSON, which checks the
 * container and then maps the items one by one. Mapping is all or nothing: the first bad item ends
 * it, and no partial list reaches the callback.
 */
#include "Models/TLLessonsData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLChapterData.h"
#include "Models/TLLessonData.h"
#include "Models/TLModelError.h"

#include <QJsonArray>
#include <QJsonObject>

std::shared_ptr<TLLessonsData> TLLessonsData::lessonsDataFromJSON(const QJsonValue& reply,
                                                                  std::optional<os::Error>* error) {
    // toObject() gives an empty object for any other type, so a null or a bare list ends in the
    // same error as an object without "lessons". An empty list passes and gives a record without
    // entries.
    const QJsonValue lessons = reply.toObject().value(QStringLiteral("lessons"));
    if (!lessons.isArray()) {
        *error = TLModelMappingError(TLModelMappingErrorCode::MissingJSONArray,
                                     QStringLiteral("TLLessonsData: the reply holds no \"lessons\" list"));
        return nullptr;
    }
    auto record = std::make_shared<TLLessonsData>();
    const QJsonArray items = lessons.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.at(i);
        if (!item.isObject()) {
            *error = TLModelMappingError(TLModelMappingErrorCode::InvalidJSONDictionary,
                                         QStringLiteral("TLLessonsData: item %1 is no object").arg(i));
            return nullptr;
        }
        std::shared_ptr<TLBaseModel> entry;
        // A missing or non-text "itemType" reads as an empty text, so such an item is mapped as a
        // chapter. The comparison is case-sensitive.
        if (item.toObject().value(QStringLiteral("itemType")).toString() == QLatin1String("lesson"))
            entry = TLLessonData::modelFromJSON(item, error);
        else
            entry = TLChapterData::modelFromJSON(item, error);
        if (!entry)
            return nullptr;
        record->lessonsArray.append(std::move(entry));
    }
    return record;
}

void TLLessonsData::requestLessonsDataWithCourseId(const QString& courseId, const QString& user, Callback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Lesson/getCourseLessons"), user, QVariantMap{{QStringLiteral("courseId"), courseId}},
        TLNetAPIClient::POST, [callback = std::move(callback)](QJsonValue result, std::optional<os::Error> error) {
            // Without a callback the reply is dropped before any mapping is done.
            if (!callback)
                return;
            if (error) {
                callback(nullptr, std::move(error));
                return;
            }
            // `error` is empty here and is reused for the mapping error. This must stay a
            // statement of its own before the callback, which moves `error` away.
            std::shared_ptr<TLLessonsData> lessons = lessonsDataFromJSON(result, &error);
            callback(std::move(lessons), std::move(error));
        });
}
