#pragma once

#include "Helpers/DownloadManager/TLLessonRecordCore.h"
#include "Helpers/DownloadManager/TLUploadFileData.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The cache lists' record: the course-directory fields, the task's item
// type and its nested file record.
struct TLDownLessonKind {
    using MediaUri = QString;

    template <class Self>
    static void addAfterId(TLSchemaBuilder<Self>& builder) {
        builder.template field<&Self::itemType>(QStringLiteral("itemType"));
    }
    template <class Self>
    static void addAfterMaterialNum(TLSchemaBuilder<Self>&) {}
    template <class Self>
    static void addAfterType(TLSchemaBuilder<Self>& builder) {
        // The nested file record, mapped as TLUploadFileData.
        builder.template field<&Self::uploadFile>(QStringLiteral("uploadFile"));
    }
};

// A lesson (or task) of a course as offered for caching: the element of the
// download queue and of the cache lists. Mapped from JSON and archived with
// the fields kept only on the device.
class TLDownLessonsData : public TLLessonRecordCore<TLDownLessonsData, TLDownLessonKind> {
public:
    QString itemType;
    std::shared_ptr<TLUploadFileData> uploadFile;  // from the nested object "uploadFile"

    // Kept on the device only. The download status: 0 waiting, 1 finished,
    // 2 downloading, 3 failed, 4 paused, 5 starting.
    quint64 downloadStatus = 0;
    // The last download progress reported for the lesson.
    double progress = 0;
    // Chosen for caching in the lesson download chooser.
    bool shouldDownload = false;

    static TLModelSchema buildModelSchema();

    using ListCallback =
        std::function<void(QList<std::shared_ptr<TLDownLessonsData>> lessons, quint64 total, std::optional<os::Error> error)>;

    // GET "lessons" on the REST API without a token, with `parameters` as
    // the query ({"courseId": ..., "status": "published"}); `courseId`
    // itself is not sent. The reply's "resources" mapped, its "total" read;
    // the error is the request's or the mapping's.
    static void requestLessonsDataByCourseID(const QString& courseId, const QVariantMap& parameters,
                                             ListCallback callback);
};
