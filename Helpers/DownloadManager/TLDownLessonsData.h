#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLCatalogReplies.h"

#include <QString>
#include <QVariantMap>

#include <memory>

// The media file behind a lesson offered for caching. `storage` names its
// store ("local" or "cloud").
class TLUploadFileData : public TLModel<TLUploadFileData> {
public:
    QString canDownload;
    QString convertHash;
    QString convertParams;
    QString convertStatus;
    QString createdTime;
    QString createdUserId;
    QString ext;
    QString Id;
    QString isPublic;
    QString length;
    QString size;
    QString storage;
    QString targetId;
    QString targetType;
    QString type;
    QString updatedTime;
    QString updatedUserId;
    QString usedCount;

    static TLModelSchema buildModelSchema();
};

// A lesson or task of a course as offered for caching and kept in the
// download lists. The last three fields live on the device only.
class TLDownLessonsData : public TLModel<TLDownLessonsData> {
public:
    QString chapterId;
    QString content;
    QString courseId;
    QString createdTime;
    QString endTime;    // whole seconds since 1970, for live lessons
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
    QString startTime;  // whole seconds since 1970, for live lessons
    QString status;
    QString summary;
    QString title;
    QString type;       // "live" for a live lesson
    std::shared_ptr<TLUploadFileData> uploadFile;
    QString userId;
    QString viewedNum;

    quint64 downloadStatus = 0;
    double progress = 0;
    bool shouldDownload = false;

    static TLModelSchema buildModelSchema();

    using LessonsCallback = tl_catalog::ListTotalCallback<TLDownLessonsData>;

    // GET "lessons" on the REST form of sharedClient, no token, `parameters`
    // as the query ("courseId" goes in there: `courseId` itself is not sent).
    // The reply's "resources" with its "total"; (nothing, 0, error) after a
    // failed request, and the mapping error after a list that does not map.
    static void requestLessonsDataByCourseID(const QString& courseId, const QVariantMap& parameters,
                                             LessonsCallback callback);
};
