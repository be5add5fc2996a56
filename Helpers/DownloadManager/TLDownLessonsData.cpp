#include "Helpers/DownloadManager/TLDownLessonsData.h"

#include "Helpers/TLNetAPIClient.h"

TLModelSchema TLUploadFileData::buildModelSchema() {
    using S = TLUploadFileData;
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
    return TLSchemaBuilder<S>(QStringLiteral("TLDownLessonsData"))
        .field<&S::chapterId>(QStringLiteral("chapterId"))
        .field<&S::content>(QStringLiteral("content"))
        .field<&S::courseId>(QStringLiteral("courseId"))
        .field<&S::createdTime>(QStringLiteral("createdTime"))
        .field<&S::endTime>(QStringLiteral("endTime"))
        .field<&S::exerciseId>(QStringLiteral("exerciseId"))
        .field<&S::free>(QStringLiteral("free"))
        .field<&S::giveCredit>(QStringLiteral("giveCredit"))
        .field<&S::homeworkId>(QStringLiteral("homeworkId"))
        .field<&S::Id>(QStringLiteral("Id"), QStringLiteral("id"))
        .field<&S::itemType>(QStringLiteral("itemType"))
        .field<&S::learnedNum>(QStringLiteral("learnedNum"))
        .field<&S::length>(QStringLiteral("length"))
        .field<&S::liveProvider>(QStringLiteral("liveProvider"))
        .field<&S::materialNum>(QStringLiteral("materialNum"))
        .field<&S::mediaId>(QStringLiteral("mediaId"))
        .field<&S::mediaName>(QStringLiteral("mediaName"))
        .field<&S::mediaSource>(QStringLiteral("mediaSource"))
        .field<&S::mediaUri>(QStringLiteral("mediaUri"))
        .field<&S::memberNum>(QStringLiteral("memberNum"))
        .field<&S::number>(QStringLiteral("number"))
        .field<&S::parentId>(QStringLiteral("parentId"))
        .field<&S::quizNum>(QStringLiteral("quizNum"))
        .field<&S::replayStatus>(QStringLiteral("replayStatus"))
        .field<&S::requireCredit>(QStringLiteral("requireCredit"))
        .field<&S::seq>(QStringLiteral("seq"))
        .field<&S::startTime>(QStringLiteral("startTime"))
        .field<&S::status>(QStringLiteral("status"))
        .field<&S::summary>(QStringLiteral("summary"))
        .field<&S::title>(QStringLiteral("title"))
        .field<&S::type>(QStringLiteral("type"))
        .field<&S::uploadFile>(QStringLiteral("uploadFile"))
        .field<&S::userId>(QStringLiteral("userId"))
        .field<&S::viewedNum>(QStringLiteral("viewedNum"))
        .stored<&S::downloadStatus>(QStringLiteral("downloadStatus"))
        .stored<&S::progress>(QStringLiteral("progress"))
        .stored<&S::shouldDownload>(QStringLiteral("shouldDownload"))
        .build();
}

void TLDownLessonsData::requestLessonsDataByCourseID(const QString& courseId, const QVariantMap& parameters,
                                                     LessonsCallback callback) {
    Q_UNUSED(courseId);
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("lessons"), QString(), parameters, TLNetAPIClient::GET,
        tl_catalog::mapListReply<TLDownLessonsData>(TLListReplyShape::ResourcesAndTotal, std::move(callback)));
}
