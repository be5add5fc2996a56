#pragma once

#include "Controllers/Exam/TLTPContentData.h"
#include "Models/TLBaseModel.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// Accuracy of one kind.
class TLTPAccData : public TLModel<TLTPAccData> {
public:
    double right = 0;
    double noAnswer = 0;
    double wrong = 0;
    double totalScore = 0;
    double partRight = 0;
    double all = 0;
    double score = 0;

    static TLModelSchema buildModelSchema();
};

// Accuracy by kind.
class TLTPAccuracysData : public TLModel<TLTPAccuracysData> {
public:
    std::shared_ptr<TLTPAccData> choice;
    std::shared_ptr<TLTPAccData> singleChoice;      // "single_choice"
    std::shared_ptr<TLTPAccData> determine;
    std::shared_ptr<TLTPAccData> uncertainChoice;   // "uncertain_choice"
    std::shared_ptr<TLTPAccData> material;
    std::shared_ptr<TLTPAccData> essay;
    std::shared_ptr<TLTPAccData> fill;

    static TLModelSchema buildModelSchema();

    // The record of a kind key; null for an unknown key or a missing record.
    std::shared_ptr<TLTPAccData> accuracyOfKind(const QString& kindKey) const;
};

class TLPaperResultsData;
using TLPaperResultsCallback = std::function<void(std::shared_ptr<TLPaperResultsData>, std::optional<os::Error>)>;

// The reply of "Testpaper/getTestpaperResult".
class TLPaperResultsData : public TLModel<TLPaperResultsData> {
public:
    QVariantList favorites;         // passed on unchanged
    std::shared_ptr<TLTPResultData> paperResult;
    std::shared_ptr<TLTPInfoData> testpaper;
    std::shared_ptr<TLTPAccuracysData> accuracy;
    std::shared_ptr<TLTPItemsData> items;

    static TLModelSchema buildModelSchema();

    // Mobile API POST "Testpaper/getTestpaperResult" with the caller's parameters.
    static void requestPaperResultsDataByParameters(const QVariantMap& params, const QString& userToken,
                                                    TLPaperResultsCallback callback);
};
