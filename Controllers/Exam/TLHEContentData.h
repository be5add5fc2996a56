#pragma once

#include "Controllers/Exam/TLExamMapping.h"
#include "Models/TLBaseModel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The user's answer to one homework or exercise question, with its verdict.
class TLHEResultData : public TLModel<TLHEResultData> {
public:
    QString resultId;               // "id"
    QString itemId;
    QString exerciseId;
    QString exerciseResultId;
    QString questionId;
    QString userId;
    QString status;                 // the verdict
    QStringList answer;             // the user's answer
    QString teacherSay;

    static TLModelSchema buildModelSchema();
};

// One homework or exercise question.
class TLHEQuestionData : public TLModel<TLHEQuestionData> {
public:
    QString Id;                     // "id"
    QString type;                   // kind key
    QString stem;                   // HTML
    QStringList answer;             // the right answer
    QString analysis;               // HTML
    QStringList metas;              // the choices
    QString difficulty;
    QString parentId;
    QList<std::shared_ptr<TLHEQuestionData>> items;  // a material's sub-questions
    std::shared_ptr<TLHEResultData> result;          // result replies only

    static TLModelSchema buildModelSchema();
};

class TLHEContentData;
using TLHEContentCallback = std::function<void(std::shared_ptr<TLHEContentData>)>;

// A homework or exercise with its questions.
class TLHEContentData : public TLModel<TLHEContentData> {
public:
    QString Id;
    QString courseId;
    QString descriptionText;        // "description"
    QString itemCount;
    QString lessonTitle;
    QString lessonId;
    QString courseTitle;
    QList<std::shared_ptr<TLHEQuestionData>> items;

    static TLModelSchema buildModelSchema();

    // REST GETs with the configuration's user token. The callback runs only
    // with a record: after a failure (or a reply that does not map) it does
    // not run and the caller's screen stays as it was; `failure`, when
    // given, is told why instead. The content requests hide the loading HUD
    // first; the result requests leave it alone.
    static void requestContentHomeworkWithHomeworkId(const QString& homeworkId, TLHEContentCallback callback);
    static void requestContentHomeworkWithHomeworkId(const QString& homeworkId, TLHEContentCallback callback, TLHEFailureCallback failure);
    static void requestContentExerciseWithExerciseId(const QString& exerciseId, TLHEContentCallback callback);
    static void requestContentExerciseWithExerciseId(const QString& exerciseId, TLHEContentCallback callback, TLHEFailureCallback failure);
    static void rquestResultWithHomeworkId(const QString& homeworkId, TLHEContentCallback callback);
    static void rquestResultWithHomeworkId(const QString& homeworkId, TLHEContentCallback callback, TLHEFailureCallback failure);
    static void rquestResultWithExerciseId(const QString& exerciseId, TLHEContentCallback callback);
    static void rquestResultWithExerciseId(const QString& exerciseId, TLHEContentCallback callback, TLHEFailureCallback failure);
};
