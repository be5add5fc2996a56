/*
 * Ties five JSON keys of a chapter to the text fields of ChapterModel and builds shared models
 * from such entries.
 */
#include "LumbrixClassroom/ChapterModel.h"

#include "LumbrixClassroom/LumbrixKeyValues.h"

TLModelSchema ChapterModel::buildModelSchema() {
    using S = ChapterModel;
    // Page and start time go through the same conversion as the titles, so code that calculates
    // with them has to turn the text into numbers first.
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("ChapterModel"))
        .field<&S::course>(QStringLiteral("course"), text)
        .field<&S::page>(QStringLiteral("page"), text)
        .field<&S::starttime>(QStringLiteral("starttime"), text)
        .field<&S::thumb>(QStringLiteral("thumb"), text)
        .field<&S::title>(QStringLiteral("title"), text)
        .build();
}

std::shared_ptr<ChapterModel> ChapterModel::modelWithDictionary(const QJsonObject& chapter,
                                                                std::optional<os::Error>* error) {
    return modelFromJSON(chapter, error);
}

QJsonObject ChapterModel::keyValues() const { return lumbrixKeyValues(*this); }
