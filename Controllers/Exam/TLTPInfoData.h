#pragma once

#include "Models/TLBaseModel.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class TLTPInfoData;
using TLTPInfoCallback = std::function<void(std::shared_ptr<TLTPInfoData>, std::optional<os::Error>)>;

// The paper's metas: the order of its kinds.
class TLTPMetasData : public TLModel<TLTPMetasData> {
public:
    QVariantMap missScore;          // "missScore", as sent
    QStringList questionTypeSeq;    // "question_type_seq"

    static TLModelSchema buildModelSchema();
};

// A testpaper's summary; also the paper inside the content and result
// records (mapped from {"testpaper": paper}, so "items" stays empty there).
// Numbers in a reply are kept as their decimal text.
class TLTPInfoData : public TLModel<TLTPInfoData> {
public:
    QString testpaperIdentifier;    // "testpaper.id"
    std::shared_ptr<TLTPMetasData> metas;  // "testpaper.metas"
    QString createdTime;
    QString testpaperDescription;   // "testpaper.description", HTML
    QString passedScore;
    QString updatedTime;
    QString itemCount;
    QString createdUserId;
    QString pattern;
    QString target;
    QString limitedTime;            // whole minutes; "0": no limit
    QString updatedUserId;
    QString score;
    QString name;
    QString status;
    QVariantMap items;              // "items": kind key -> number of questions (summary only)

    static TLModelSchema buildModelSchema();

    // The paper object of a reply mapped as this record. No paper gives none.
    static std::shared_ptr<TLTPInfoData> fromPaperObject(const QJsonValue& paper, std::optional<os::Error>* error);

    // Mobile API POST "Lesson/getTestpaperInfo" {"testId": testId} with `userToken`.
    static void requestTestpaperInfoDataByTestId(const QString& testId, const QString& userToken,
                                                 TLTPInfoCallback callback);
};
