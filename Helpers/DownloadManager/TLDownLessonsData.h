#pragma once

#include "Helpers/DownloadManager/TLUploadFileData.h"
#include "Models/TLBaseModel.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// A lesson (or task) of a course as offered for caching: the element of the
// download queue and of the cache lists. Mapped from JSON and archived with
// the fields kept only on the device.
class TLDownLessonsData : public TLModel<TLDownLessonsData> {
public:
    QString chapterId;
    QString content;
    QString courseId;
    QString createdTime;
    QString endTime;
    QString exerciseId;
    QString free;
    QString giveCredit;
    QString homeworkId;
    QString Id;
    QString itemType;
    QString learnedNum;
    QString length;
    QString liveProvider;
    QString materialNum;
    QString mediaId;
    QString mediaName;
    QString mediaSource;
    QString mediaUri;
    QString memberNum;
    QString number;
    QString parentId;
    QString quizNum;
    QString replayStatus;
    QString requireCredit;
    QString seq;
    QString startTime;
    QString status;
    QString summary;
    QString title;
    QString type;
    std::shared_ptr<TLUploadFileData> uploadFile;  // from the nested object "uploadFile"
    QString userId;
    QString viewedNum;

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
