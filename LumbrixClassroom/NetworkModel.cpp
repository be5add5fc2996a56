/*
 * Maps a dictionary to a key and a name and back, using a declared schema.
 */
#include "LumbrixClassroom/NetworkModel.h"

#include "LumbrixClassroom/LumbrixKeyValues.h"

TLModelSchema NetworkModel::buildModelSchema() {
    using S = NetworkModel;
    // Both fields accept a number as well as a text, so a numeric key is stored as text.
    return TLSchemaBuilder<S>(QStringLiteral("NetworkModel"))
        .field<&S::key>(QStringLiteral("key"), TLConversion::textFromNumberOrText())
        .field<&S::name>(QStringLiteral("name"), TLConversion::textFromNumberOrText())
        .build();
}

std::shared_ptr<NetworkModel> NetworkModel::modelWithDictionary(const QJsonObject& choice,
                                                                std::optional<os::Error>* error) {
    // The conversion follows buildModelSchema, so a new field must be added there to be read.
    return modelFromJSON(choice, error);
}

QJsonObject NetworkModel::keyValues() const { return lumbrixKeyValues(*this); }
