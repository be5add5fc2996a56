/*
 * Maps the reply for a finished test paper into a tree of records: the attempt, the paper, its
 * questions and the accuracy for each question kind. The schemas do the conversion, with the paper
 * itself going through its own parser. A single request posts the caller's parameters and passes
 * the mapped reply on, after which accuracies can be looked up by kind key.
 */
#include "Controllers/Exam/TLPaperResultsData.h"

#include "Controllers/Exam/TLExamMapping.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"

TLModelSchema TLTPAccData::buildModelSchema() {
    using S = TLTPAccData;
    return TLSchemaBuilder<S>(QStringLiteral("TLTPAccData"))
        .field<&S::right>(QStringLiteral("right"))
        .field<&S::noAnswer>(QStringLiteral("noAnswer"))
        .field<&S::wrong>(QStringLiteral("wrong"))
        .field<&S::totalScore>(QStringLiteral("totalScore"))
        .field<&S::partRight>(QStringLiteral("partRight"))
        .field<&S::all>(QStringLiteral("all"))
        .field<&S::score>(QStringLiteral("score"))
        .build();
}

TLModelSchema TLTPAccuracysData::buildModelSchema() {
    using S = TLTPAccuracysData;
    // Two kinds are spelled with an underscore in the reply, so they name their key separately;
    // the others use one name for both.
    return TLSchemaBuilder<S>(QStringLiteral("TLTPAccuracysData"))
        .field<&S::choice>(QStringLiteral("choice"))
        .field<&S::singleChoice>(QStringLiteral("singleChoice"), QStringLiteral("single_choice"))
        .field<&S::determine>(QStringLiteral("determine"))
        .field<&S::uncertainChoice>(QStringLiteral("uncertainChoice"), QStringLiteral("uncertain_choice"))
        .field<&S::material>(QStringLiteral("material"))
        .field<&S::essay>(QStringLiteral("essay"))
        .field<&S::fill>(QStringLiteral("fill"))
        .build();
}

std::shared_ptr<TLTPAccData> TLTPAccuracysData::accuracyOfKind(const QString& key) const {
    // There are two levels of null: the lookup gives no member for an unknown key, while a known
    // kind may still hold an empty pointer. Both come out as null, so callers need a single test.
    const auto* accuracy = tl_exam::memberOfKind(*this, key);
    return accuracy ? *accuracy : nullptr;
}

TLModelSchema TLPaperResultsData::buildModelSchema() {
    using S = TLPaperResultsData;
    return TLSchemaBuilder<S>(QStringLiteral("TLPaperResultsData"))
        .field<&S::favorites>(QStringLiteral("favorites"), TLConversion::listOnly())
        .field<&S::paperResult>(QStringLiteral("paperResult"))
        .custom<&S::testpaper>(QStringLiteral("testpaper"), QStringLiteral("testpaper"),
                               [](const QJsonValue& raw, std::shared_ptr<TLTPInfoData>& field) {
                                   // The paper's parser reports trouble through an error, whereas
                                   // a custom field answers with a bool, so the one is turned into
                                   // the other here.
                                   std::optional<os::Error> error;
                                   field = TLTPInfoData::fromPaperObject(raw, &error);
                                   return !error;
                               })
        .field<&S::accuracy>(QStringLiteral("accuracy"))
        .field<&S::items>(QStringLiteral("items"))
        .build();
}

void TLPaperResultsData::requestPaperResultsDataByParameters(const QVariantMap& params, const QString& userToken,
                                                             TLPaperResultsCallback callback) {
    // The parameters are sent as given, so the caller must supply whatever identifies the attempt.
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Testpaper/getTestpaperResult"), userToken, params, TLNetAPIClient::POST,
        tl_catalog::mapWholeReply<TLPaperResultsData>(std::move(callback)));
}
