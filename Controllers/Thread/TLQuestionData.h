#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLUserData.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class TLQuestionData;

using TLQuestionCallback = std::function<void(std::shared_ptr<TLQuestionData>, std::optional<os::Error>)>;

// A thread (a question or a discussion topic) of a course or classroom.
// Every field is text except userData; numbers in a reply are kept as their
// decimal text.
class TLQuestionData : public TLModel<TLQuestionData> {
public:
    QString questionId;           // "id"
    QString headimgurl;           // "user.mediumAvatar"
    QString title;
    QString content;              // HTML
    QString type;                 // "question" or "discussion"
    QString targetType;
    QString userId;
    QString createdTime;
    QString nickname;             // "user.nickname"
    QString lessonId;
    QString courseId;
    QString isStick;
    QString isElite;
    QString postNum;
    QString postId;               // replies only
    QString coursePicture;
    QString courseTitle;          // "course.title"
    QString followNum;
    QString hitNum;
    QString isClosed;             // not read from a reply
    QString isTeacherPost;        // not read from a reply
    QString latestPostTime;
    QString latestPostUserId;
    std::shared_ptr<TLUserData> userData;  // "user"
    QString classroomTitle;       // "target.title"
    QString classroomId;          // "targetId"
    QString classroomHeadImgurl;  // "user.avatar"

    static TLModelSchema buildModelSchema();

    // REST GET "courses/<courseId>/threads/<threadId>" with the user token;
    // `params` only forms the path. The callback gets the thread or the error.
    static void requestThreadDataWithParams(const QVariantMap& params, const QString& userToken,
                                            TLQuestionCallback callback);
    // REST GET "classroom/thread/<threadId>" with the user token.
    static void requestClassThreadDataWithUserToken(const QString& userToken, const QString& threadId,
                                                    TLQuestionCallback callback);
};
