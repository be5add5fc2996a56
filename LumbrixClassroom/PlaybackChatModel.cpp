/*
 * Maps a recorded chat row between JSON and typed members: the schema ties each key to a member,
 * modelWithDictionary() reads through it, and keyValues() goes the other way.
 */
#include "LumbrixClassroom/PlaybackChatModel.h"

#include "LumbrixClassroom/LumbrixKeyValues.h"

TLModelSchema PlaybackChatModel::buildModelSchema() {
    using S = PlaybackChatModel;
    // Lets ids and times arrive as numbers or as text and still end up in QString members. The
    // answer array takes no such conversion.
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("PlaybackChatModel"))
        .field<&S::message>(QStringLiteral("message"), text)
        .field<&S::nickname>(QStringLiteral("nickname"), text)
        .field<&S::role>(QStringLiteral("role"), text)
        .field<&S::starttime>(QStringLiteral("starttime"), text)
        .field<&S::timestamp>(QStringLiteral("timestamp"), text)
        .field<&S::xid>(QStringLiteral("xid"), text)
        .field<&S::answer>(QStringLiteral("answer"))
        .build();
}

std::shared_ptr<PlaybackChatModel> PlaybackChatModel::modelWithDictionary(const QJsonObject& row,
                                                                          std::optional<os::Error>* error) {
    return modelFromJSON(row, error);
}

QJsonObject PlaybackChatModel::keyValues() const { return lumbrixKeyValues(*this); }
