#pragma once

#include "Models/TLBaseModel.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class TLMyQuestionData;

using TLMyQuestionListCallback =
    std::function<void(std::optional<QList<std::shared_ptr<TLMyQuestionData>>>, std::optional<os::Error>)>;

// One entry of the user's own threads or replies (the Me tab's "问答").
// Numbers are kept as their decimal text.
class TLMyQuestionData : public TLModel<TLMyQuestionData> {
public:
    QString Id;             // "id"; the thread's id when threadId is empty
    QString threadId;
    QString type;           // "question" or "discussion"
    QString title;
    QString postNum;
    QString content;
    QString createdTime;    // seconds since 1970
    QString courseId;
    QString courseTitle;    // "course.title"
    QString smallPicture;   // "course.smallPicture"
    QString middlePicture;  // "course.middlePicture"
    QString lagerPicture;   // "course.lagerPicture"

    static TLModelSchema buildModelSchema();

    // The id of the thread the entry belongs to.
    QString openedThreadId() const { return threadId.isEmpty() ? Id : threadId; }

    // REST GET "chaos_threads/getThreads" (the user's threads) and
    // "chaos_threads_posts/getThreadPosts" (the user's replies) with the
    // query: a top-level array of entries (none when the reply is not one)
    // and the request's error.
    static void requestAskQuestionWithToken(const QString& token, const QVariantMap& params,
                                            TLMyQuestionListCallback callBack);
    static void requestPostQuestionWithToken(const QString& token, const QVariantMap& params,
                                             TLMyQuestionListCallback callBack);
};
