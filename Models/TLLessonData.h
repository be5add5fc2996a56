#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLRecordReply.h"

#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// One lesson as the REST API returns it (fetched with HLS encryption on).
// Every mapped field but `content` and `remainTime` must come as text.
class TLLessonData : public TLModel<TLLessonData> {
public:
    QString userId;
    QString itemType;
    QString learnedNum;
    QString status;
    QString title;
    QString mediaUri;
    QString summary;
    QString mediaSource;
    QString chapterId;
    QString endTime;
    QString type;
    QString createdTime;
    QString internalBaseClassIdentifier;
    QString number;
    QString mediaLength;
    QString viewedNum;
    QString courseId;
    QString seq;
    QString mediaId;
    QString memberNum;
    QString free;
    QString startTime;
    QString mediaName;
    QString quizNum;
    QJsonValue content{QJsonValue::Undefined};  // text, object or list, as the server sent it
    QString materialNum;
    QString requireCredit;
    QString giveCredit;
    QString parentId;
    QString exerciseId;
    QString homeworkId;
    QString liveProvider;
    QString mediaConvertStatus;
    QString replayStatus;
    QString lessonCopyId;
    QString maxOnlineNum;
    QString mediaStorage;
    QString suggestHours;
    QString testMode;
    QString testStartTime;
    QString updatedTime;
    QString remainTime;  // a number arrives as its decimal text
    QString url;         // set by the players, not mapped

    static TLModelSchema buildModelSchema();

    using Callback = std::function<void(std::shared_ptr<TLLessonData> lesson, std::optional<os::Error> error)>;

    // GET "lessons/<id>?hls_encryption=1" on the REST client with the user's
    // token and the given parameters. Without a callback the reply is dropped.
    static void requestLessonAllDataByID(const QString& lessonId, const QString& user, const QVariantMap& param,
                                         Callback callback = {});
};
