#pragma once

#include "Controllers/Exam/TLExamMapping.h"
#include "Models/TLBaseModel.h"

#include <QString>

#include <functional>
#include <memory>

// One judged question of a homework result.
class TLHomeworkItem : public TLModel<TLHomeworkItem> {
public:
    QString Id;
    QString itemId;
    QString homeworkId;
    QString homeworkResultId;
    QString questionId;
    QString status;                 // "right" for a question answered right
    QString teacherSay;
    QString questionType;
    QString questionParentId;

    static TLModelSchema buildModelSchema();

    bool isRight() const { return status == QLatin1String("right"); }
};

class TLHomeworkResult;
using TLHomeworkResultCallback = std::function<void(std::shared_ptr<TLHomeworkResult>)>;

// The user's result of one homework.
class TLHomeworkResult : public TLModel<TLHomeworkResult> {
public:
    QString Id;
    QString homeworkId;
    QString courseId;
    QString lessonId;
    QString userId;
    QString teacherSay;
    QString rightItemCount;
    QString status;                 // "reviewing", "finished"; anything else: not handed in
    QString checkTeacherId;
    QString checkedTime;
    QString usedTime;
    QString updatedTime;
    QString createdTime;
    QList<std::shared_ptr<TLHomeworkItem>> items;
    QString passedStatus;           // "unpassed" for a failed homework

    static TLModelSchema buildModelSchema();

    bool isHandedIn() const {
        return status == QLatin1String("reviewing") || status == QLatin1String("finished");
    }
    bool isPassed() const { return passedStatus != QLatin1String("unpassed"); }

    // REST GET "homework_results/<lessonId>" with the configuration's user
    // token. The callback runs once: the record, or null after a failure or
    // a reply that does not map; `failure`, when given, is then told why
    // (after the callback).
    static void requestHomeworkResultWithLessonId(const QString& lessonId, TLHomeworkResultCallback callback);
    static void requestHomeworkResultWithLessonId(const QString& lessonId, TLHomeworkResultCallback callback,
                                                  TLHEFailureCallback failure);
};
