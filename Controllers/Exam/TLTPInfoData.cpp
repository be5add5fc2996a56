/*
 * Maps a testpaper's summary and the order of its question kinds, and requests the summary by test
 * id. The schema reads the paper's fields below a "testpaper" key, as the summary reply has them.
 * Other records that hold a bare paper object go through fromPaperObject, which puts that outer
 * key back so that one schema serves both shapes.
 */
#include "Controllers/Exam/TLTPInfoData.h"

#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"

#include <QJsonObject>

// `missScore` is kept as a map with no conversion of its values, and `questionTypeSeq` gives the
// order in which the result page lists its rows.
TLModelSchema TLTPMetasData::buildModelSchema() {
    using S = TLTPMetasData;
    return TLSchemaBuilder<S>(QStringLiteral("TLTPMetasData"))
        .field<&S::missScore>(QStringLiteral("missScore"))
        .field<&S::questionTypeSeq>(QStringLiteral("questionTypeSeq"), QStringLiteral("question_type_seq"))
        .build();
}

TLModelSchema TLTPInfoData::buildModelSchema() {
    using S = TLTPInfoData;
    const TLConversion text = TLConversion::textFromNumberOrText();
    // Builds the key path below the outer object: paper("id") gives "testpaper.id". `items` does
    // not use it, since that count map sits beside the paper and not inside it.
    const auto paper = [](const char* key) { return QStringLiteral("testpaper.") + QLatin1String(key); };
    return TLSchemaBuilder<S>(QStringLiteral("TLTPInfoData"))
        .field<&S::testpaperIdentifier>(QStringLiteral("testpaperIdentifier"), paper("id"), text)
        .field<&S::metas>(QStringLiteral("metas"), paper("metas"))
        .field<&S::createdTime>(QStringLiteral("createdTime"), paper("createdTime"), text)
        .field<&S::testpaperDescription>(QStringLiteral("testpaperDescription"), paper("description"), text)
        .field<&S::passedScore>(QStringLiteral("passedScore"), paper("passedScore"), text)
        .field<&S::updatedTime>(QStringLiteral("updatedTime"), paper("updatedTime"), text)
        .field<&S::itemCount>(QStringLiteral("itemCount"), paper("itemCount"), text)
        .field<&S::createdUserId>(QStringLiteral("createdUserId"), paper("createdUserId"), text)
        .field<&S::pattern>(QStringLiteral("pattern"), paper("pattern"), text)
        .field<&S::target>(QStringLiteral("target"), paper("target"), text)
        .field<&S::limitedTime>(QStringLiteral("limitedTime"), paper("limitedTime"), text)
        .field<&S::updatedUserId>(QStringLiteral("updatedUserId"), paper("updatedUserId"), text)
        .field<&S::score>(QStringLiteral("score"), paper("score"), text)
        .field<&S::name>(QStringLiteral("name"), paper("name"), text)
        .field<&S::status>(QStringLiteral("status"), paper("status"), text)
        .field<&S::items>(QStringLiteral("items"))
        .build();
}

// Returns null both for a missing paper and for a failed mapping; `error` is what tells them
// apart, so pass in an empty one.
std::shared_ptr<TLTPInfoData> TLTPInfoData::fromPaperObject(const QJsonValue& paper, std::optional<os::Error>* error) {
    // Missing, null or wrongly typed values end here without setting an error, which makes the
    // paper optional for the caller.
    if (!paper.isObject())
        return nullptr;
    // A paper {"id": 7} becomes {"testpaper": {"id": 7}}, so the path "testpaper.id" finds 7 and
    // stores "7". Without the wrapping none of the paper's paths would resolve.
    return modelFromJSON(QJsonObject{{QStringLiteral("testpaper"), paper}}, error);
}

void TLTPInfoData::requestTestpaperInfoDataByTestId(const QString& testId, const QString& userToken,
                                                    TLTPInfoCallback callback) {
    // The whole reply is mapped because the schema needs both the "testpaper" object and the
    // "items" next to it.
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Lesson/getTestpaperInfo"), userToken, QVariantMap{{QStringLiteral("testId"), testId}},
        TLNetAPIClient::POST, tl_catalog::mapWholeReply<TLTPInfoData>(std::move(callback)));
}
