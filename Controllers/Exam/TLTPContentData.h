#pragma once

#include "Controllers/Exam/TLTPInfoData.h"
#include "Models/TLBaseModel.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The user's answer to one testpaper question in a reviewed attempt.
class TLTestResultData : public TLModel<TLTestResultData> {
public:
    QString testId;
    QString itemId;
    QString status;
    QString testResultIdentifier;   // "id"
    QString userId;
    QString score;
    QStringList answer;             // the user's answer
    QString teacherSay;
    QString questionId;
    QString testPaperResultId;

    static TLModelSchema buildModelSchema();
};

// A question as the question bank holds it.
class TLTPQuestionData : public TLModel<TLTPQuestionData> {
public:
    QString questionIdentifier;     // "id"
    QString analysis;               // HTML
    QString finishedTimes;
    QString createdTime;
    QStringList metas;              // the choices' HTML, by position
    QStringList answer;             // positions, "1"/"0", blank texts or the model answer
    QString updatedTime;
    QString parentId;
    QString stem;                   // HTML; a blank is "[[...]]"
    QString type;                   // kind key
    QString userId;
    QString target;
    QString difficulty;
    QString passedTimes;
    QString score;
    QString categoryId;
    std::shared_ptr<TLTestResultData> testResult;

    static TLModelSchema buildModelSchema();
};

// One question item of a paper.
class TLTPSubjectData : public TLModel<TLTPSubjectData> {
public:
    QString testId;
    QString score;                  // decimal text
    QString parentId;               // a sub-question's material item (its questionId)
    QString materialIdentifier;     // "id"
    QList<std::shared_ptr<TLTPSubjectData>> items;  // a material's sub-questions
    std::shared_ptr<TLTPQuestionData> question;
    QString missScore;
    QString questionId;             // the answer form keys this item's answers with it
    QString questionType;           // kind key
    QString seq;

    static TLModelSchema buildModelSchema();
};

// A paper's questions by kind. An element of a group that is not an object
// is dropped; a kind the reply leaves out is an empty group.
class TLTPItemsData : public TLModel<TLTPItemsData> {
public:
    using Group = QList<std::shared_ptr<TLTPSubjectData>>;
    Group choice;
    Group singleChoice;             // "single_choice"
    Group determine;
    Group uncertainChoice;          // "uncertain_choice"
    Group material;
    Group essay;
    Group fill;

    static TLModelSchema buildModelSchema();

    // The group of a kind key; an empty group for an unknown key.
    const Group& groupOfKind(const QString& kindKey) const;
};

// A paper result.
class TLTPResultData : public TLModel<TLTPResultData> {
public:
    QString userId;
    QString beginTime;
    QString checkedTime;
    QString paperName;
    QString active;
    QString usedTime;
    QString status;                 // "finished" once reviewed
    QString target;
    QString updateTime;
    QString score;
    QString endTime;
    QString teacherSay;
    QString passedStatus;
    QString testpaperResultIdentifier;  // "id"
    QString subjectiveScore;
    QString testId;
    QString objectiveScore;
    QString limitedTime;
    QString rightItemCount;
    QString checkTeacherId;

    static TLModelSchema buildModelSchema();
};

class TLTPContentData;
using TLTPContentCallback = std::function<void(std::shared_ptr<TLTPContentData>, std::optional<os::Error>)>;

// The whole paper for answering, with the result this attempt submits to.
class TLTPContentData : public TLModel<TLTPContentData> {
public:
    std::shared_ptr<TLTPItemsData> items;
    std::shared_ptr<TLTPResultData> testpaperResult;
    std::shared_ptr<TLTPInfoData> testpaper;

    static TLModelSchema buildModelSchema();

    // Mobile API POSTs with the caller's parameters and `userToken`:
    // "Testpaper/doTestpaper", "Testpaper/reDoTestpaper", "Testpaper/showTestpaper".
    static void requestTPContentDataByParameters(const QVariantMap& params, const QString& userToken,
                                                 TLTPContentCallback callback);
    static void requestTPRedoContentDataByParameters(const QVariantMap& params, const QString& userToken,
                                                     TLTPContentCallback callback);
    static void requestTPShowContentDataByParameters(const QVariantMap& params, const QString& userToken,
                                                     TLTPContentCallback callback);
};
