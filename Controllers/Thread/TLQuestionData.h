#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLUserData.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class TLQuestionData;
class TLQuestionPostData;

using TLQuestionCallback = std::function<void(std::shared_ptr<TLQuestionData>, std::optional<os::Error>)>;
// Threads in server order (none when the reply held no list), the reply's
// "total" as sent (undefined when there was no reply) and the error.
using TLQuestionListCallback = std::function<void(std::optional<QList<std::shared_ptr<TLQuestionData>>>,
                                                  QJsonValue total, std::optional<os::Error>)>;
using TLThreadIdCallback = std::function<void(QString threadId, std::optional<os::Error>)>;
using TLQuestionPostListCallback =
    std::function<void(std::optional<QList<std::shared_ptr<TLQuestionPostData>>>, std::optional<os::Error>)>;
using TLQuestionPostCallback = std::function<void(std::shared_ptr<TLQuestionPostData>, std::optional<os::Error>)>;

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
    // REST GET "courses/<courseId>/threads" with `params` in the query: the
    // reply's "resources" and its "total".
    static void requestCourseQuestionDataWithParams(const QVariantMap& params, const QString& courseId,
                                                    const QString& token, TLQuestionListCallback callback);
    // REST GET "classrooms/<classroomId>/threads", as above.
    static void requestClassroomQuestionDataWithParams(const QVariantMap& params, const QString& classroomId,
                                                       const QString& token, TLQuestionListCallback callback);
    // REST POST "chaos_threads" with the form: the new thread's "threadId".
    // A reply without one is an error: nothing was posted that can be opened.
    static void askQuestionWithParams(const QVariantMap& params, const QString& token, TLThreadIdCallback callBlock);
};

// A reply (post) of a thread. Its key map replaces the thread's: only the
// reply's own fields are read, and `questionId` is its "threadId".
class TLQuestionPostData : public TLModel<TLQuestionPostData, TLQuestionData> {
public:
    static TLModelSchema buildModelSchema();

    // REST GET "thread/<threadId>/posts" with `params` in the query: the
    // reply's "resources", or the request's error, or the mapping's error.
    static void requestQuestionPostWithParams(const QVariantMap& params, const QString& userToken,
                                              const QString& threadId, TLQuestionPostListCallback callBlock);
    // REST POST "chaos_threads_posts" with the form: the new reply record
    // (none when the reply does not map) or the request's error.
    static void sendQuestionPostWithParams(const QVariantMap& params, const QString& userToken,
                                           TLQuestionPostCallback callBlock);
};
