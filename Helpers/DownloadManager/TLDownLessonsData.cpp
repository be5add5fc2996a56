/*
 * Maps the JSON of lessons and their file records to models and fetches lesson lists over the REST
 * API. The two schemas pair JSON names with members, and the request's reply goes through
 * TLMapListReply into TLDownLessonsData objects. A caller gets the result through a callback, with
 * list, total and error side by side.
 */
#include "Helpers/DownloadManager/TLDownLessonsData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLListReply.h"

TLModelSchema TLUploadFileData::buildModelSchema() {
    using S = TLUploadFileData;
    // `Id` is the one member here with two names, "Id" and "id"; the others go by a single name
    // that equals the member's.
    return TLSchemaBuilder<S>(QStringLiteral("TLUploadFileData"))
        .field<&S::canDownload>(QStringLiteral("canDownload"))
        .field<&S::convertHash>(QStringLiteral("convertHash"))
        .field<&S::convertParams>(QStringLiteral("convertParams"))
        .field<&S::convertStatus>(QStringLiteral("convertStatus"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::createdUserId>(QStringLiteral("createdUserId"))
        .field<&S::ext>(QStringLiteral("ext"))
        .field<&S::Id>(QStringLiteral("Id"), QStringLiteral("id"))
        .field<&S::isPublic>(QStringLiteral("isPublic"))
        .field<&S::length>(QStringLiteral("length"))
        .field<&S::size>(QStringLiteral("size"))
        .field<&S::storage>(QStringLiteral("storage"))
        .field<&S::targetId>(QStringLiteral("targetId"))
        .field<&S::targetType>(QStringLiteral("targetType"))
        .field<&S::type>(QStringLiteral("type"))
        .field<&S::updatedTime>(QStringLiteral("updatedTime"))
        .field<&S::updatedUserId>(QStringLiteral("updatedUserId"))
        .field<&S::usedCount>(QStringLiteral("usedCount"))
        .build();
}

TLModelSchema TLDownLessonsData::buildModelSchema() {
    using S = TLDownLessonsData;
    TLSchemaBuilder<S> builder(QStringLiteral("TLDownLessonsData"));
    // The shared lesson fields are added first; the three members kept on the device go in through
    // `stored` instead of `field`.
    return addLessonFields(builder)
        .stored<&S::downloadStatus>(QStringLiteral("downloadStatus"))
        .stored<&S::progress>(QStringLiteral("progress"))
        .stored<&S::shouldDownload>(QStringLiteral("shouldDownload"))
        .build();
}

void TLDownLessonsData::requestLessonsDataByCourseID(const QString& /*courseId*/, const QVariantMap& parameters,
                                                     ListCallback callback) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("lessons"), QString(), parameters, TLNetAPIClient::GET,
        [callback = std::move(callback)](QJsonValue reply, std::optional<os::Error> error) {
            // Without a callback the reply is dropped before any mapping work.
            if (!callback)
                return;
            TLMappedList<TLDownLessonsData> mapped =
                TLMapListReply<TLDownLessonsData>(reply, TLListReplyShape::ResourcesAndTotal, std::move(error));
            // A failed request or mapping has no models, so the callback gets an empty list; only
            // the error tells that apart from a course without lessons.
            callback(mapped.models.value_or(QList<std::shared_ptr<TLDownLessonsData>>()), mapped.total,
                     std::move(mapped.error));
        });
}
