/*
 * Ties five JSON keys of an album entry to the text fields of AlbumModel and builds shared models
 * from such entries.
 */
#include "LumbrixClassroom/AlbumModel.h"

#include "LumbrixClassroom/LumbrixKeyValues.h"

TLModelSchema AlbumModel::buildModelSchema() {
    using S = AlbumModel;
    // One conversion serves all five fields, so a length or id sent as a number is kept as text
    // too.
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("AlbumModel"))
        .field<&S::access_token>(QStringLiteral("access_token"), text)
        .field<&S::duration>(QStringLiteral("duration"), text)
        .field<&S::ID>(QStringLiteral("id"), text)
        .field<&S::img_small>(QStringLiteral("img_small"), text)
        .field<&S::title>(QStringLiteral("title"), text)
        .build();
}

std::shared_ptr<AlbumModel> AlbumModel::modelWithDictionary(const QJsonObject& entry,
                                                            std::optional<os::Error>* error) {
    return modelFromJSON(entry, error);
}

QJsonObject AlbumModel::keyValues() const { return lumbrixKeyValues(*this); }
