/*
 * Describes how a live room's JSON record is mapped onto the fields of the model. One schema lists
 * each field with its key path and conversion, and the list of key paths is read back from that
 * same schema, so a field added there shows up in both. The debug flag has its own lenient
 * conversion.
 */
#include "Controllers/Live/TLLiveData.h"

// Text is matched without trimming: "1" and "TRUE" set the flag, "yes" clears it. Null, arrays and
// objects leave it at the value the caller passed in.
bool TLLiveData::flashDebugJSONTransformer(const QJsonValue& raw, bool& flag) {
    // Unread by the app: a value of any kind maps, so it never costs the room.
    if (raw.isBool())
        flag = raw.toBool();
    else if (raw.isDouble())
        flag = raw.toDouble() != 0.0;
    else if (raw.isString())
        flag = raw.toString() == QLatin1String("1") || raw.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return true;
}

// Where the key differs from the member name it is given separately: url is read from
// "requestUrl", and playUrl from the path "play.url", that is, url inside the play object.
TLModelSchema TLLiveData::buildModelSchema() {
    using S = TLLiveData;
    const TLConversion text = TLConversion::textFromNumberOrText();
    return TLSchemaBuilder<S>(QStringLiteral("TLLiveData"))
        .field<&S::title>(QStringLiteral("title"), text)
        .field<&S::liveStatus>(QStringLiteral("liveStatus"), text)
        .field<&S::clientId>(QStringLiteral("clientId"), text)
        .field<&S::clientName>(QStringLiteral("clientName"), text)
        .field<&S::role>(QStringLiteral("role"), text)
        .field<&S::convNo>(QStringLiteral("convNo"), text)
        .field<&S::token>(QStringLiteral("token"), text)
        .field<&S::roomNo>(QStringLiteral("roomNo"), text)
        .field<&S::beginTime>(QStringLiteral("beginTime"), text)
        .field<&S::endTime>(QStringLiteral("endTime"), text)
        .custom<&S::flashDebug>(QStringLiteral("flashDebug"), QStringLiteral("flashDebug"), flashDebugJSONTransformer)
        .field<&S::url>(QStringLiteral("url"), QStringLiteral("requestUrl"), text)
        .field<&S::extrRole>(QStringLiteral("extrRole"), text)
        .field<&S::streamUrl>(QStringLiteral("streamUrl"), text)
        .field<&S::streamId>(QStringLiteral("streamId"), text)
        .field<&S::pushStream>(QStringLiteral("pushStream"), QStringLiteral("push.stream"), text)
        .field<&S::pushUrl>(QStringLiteral("pushUrl"), QStringLiteral("push.url"), text)
        .field<&S::playStream>(QStringLiteral("playStream"), QStringLiteral("play.stream"), text)
        .field<&S::playUrl>(QStringLiteral("playUrl"), QStringLiteral("play.url"), text)
        .build();
}

// Keeps the schema's order, so url yields the pair ("url", "requestUrl"). Fields without a key
// path are left out.
QList<QPair<QString, QString>> TLLiveData::JSONKeyPathsByPropertyKey() {
    QList<QPair<QString, QString>> pairs;
    for (const TLFieldSpec& field : modelSchema().fields()) {
        if (!field.keyPath.isEmpty())
            pairs.append({field.name, field.keyPath});
    }
    return pairs;
}
