/*
 * Fetches a course with its downloadable items and maps the reply into one record. The request's
 * completion handler passes a good reply to modelFromReply(), which maps the schema's fields first
 * and then fills lessonsArray through the transformer. The callback receives the record together
 * with any mapping error, or only the error when the request itself failed.
 */
#include "Helpers/DownloadManager/TLCourseDownLessonsData.h"

#include "Helpers/DownloadManager/TLDownLessonsData.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLChapterData.h"
#include "Models/TLRecordReply.h"

#include <QJsonArray>
#include <QJsonObject>

TLModelSchema TLCourseDownLessonsData::buildModelSchema() {
    using S = TLCourseDownLessonsData;
    return TLSchemaBuilder<S>(QStringLiteral("TLCourseDownLessonsData"))
        // The nested course record, mapped as TLCourseData.
        .field<&S::course>(QStringLiteral("course"))
        .build();
}

QList<std::shared_ptr<TLBaseModel>> TLCourseDownLessonsData::lessonsArrayJSONTransformer(const QJsonValue& lessons) {
    QList<std::shared_ptr<TLBaseModel>> items;
    // A missing or non-array "lessons" converts to an empty array, so it gives an empty list and
    // no error.
    for (const QJsonValue item : lessons.toArray()) {
        if (!item.isObject())
            continue;
        std::shared_ptr<TLBaseModel> model;
        // An item with no "itemType", or one that is not text, also goes to the chapter mapping.
        if (item.toObject().value(QStringLiteral("itemType")).toString() == QLatin1String("lesson"))
            model = TLDownLessonsData::modelFromJSON(item);
        else
            model = TLChapterData::modelFromJSON(item);
        if (model)
            items.append(std::move(model));
    }
    return items;
}

std::shared_ptr<TLCourseDownLessonsData> TLCourseDownLessonsData::modelFromReply(const QJsonValue& reply,
                                                                                 std::optional<os::Error>* error) {
    TLMappedRecord<TLCourseDownLessonsData> mapped = TLMapRecordReply<TLCourseDownLessonsData>(reply, std::nullopt);
    if (mapped.model)
        mapped.model->lessonsArray = lessonsArrayJSONTransformer(reply.toObject().value(QStringLiteral("lessons")));
    // Written on success too, so an error left in the caller's variable by an earlier call does
    // not survive.
    if (error)
        *error = std::move(mapped.error);
    return mapped.model;
}

void TLCourseDownLessonsData::requestDownloadViewDataWithToken(const QString& token, const QVariantMap& params,
                                                               Callback callback) {
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Lesson/getCourseDownLessons"), token, params, TLNetAPIClient::POST,
        [callback = std::move(callback)](QJsonValue reply, std::optional<os::Error> error) {
            // The request is sent even without a callback; its reply is then dropped unmapped.
            if (!callback)
                return;
            if (error) {
                callback(nullptr, std::move(error));
                return;
            }
            std::optional<os::Error> mappingError;
            // Mapping is a statement of its own because argument evaluation order is not fixed:
            // inside the callback's argument list, mappingError could be moved out before it was
            // filled.
            std::shared_ptr<TLCourseDownLessonsData> record = modelFromReply(reply, &mappingError);
            callback(std::move(record), std::move(mappingError));
        });
}
