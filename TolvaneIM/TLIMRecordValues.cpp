/*
 * Reads and writes JSON values for records, with "absent" kept apart from "empty" throughout:
 * absent is an undefined JSON value or a null QString, while an empty text is a real value. The
 * read functions turn what does not fit into absent, and the put functions leave absent fields
 * out, so a field survives the way out and back.
 */
#include "TolvaneIM/TLIMRecordValues.h"

#include "Models/TLConversion.h"

#include <QJsonArray>
#include <QStringList>

namespace tl_im_values {

QJsonValue valueOrNilForKey(const QString& key, const QJsonObject& dictionary) {
    const QJsonValue value = dictionary.value(key);
    if (value.isNull() || value.isUndefined())
        return QJsonValue(QJsonValue::Undefined);
    return value;
}

QJsonValue objectOrNilForKey(const QString& key, const QJsonObject& dictionary) {
    const QJsonValue value = valueOrNilForKey(key, dictionary);
    // Booleans are tested as well because JSON keeps them apart from numbers.
    if (value.isDouble() || value.isBool())
        return QJsonValue(TLConversion::numberText(value));
    return value;
}

QString textOf(const QJsonValue& value) {
    if (!value.isString())
        return QString();
    const QString text = value.toString();
    // An empty JSON text is a value, not "absent".
    return text.isNull() ? QStringLiteral("") : text;
}

void putText(QJsonObject& dictionary, const QString& key, const QString& text) {
    // Inserting a null QString would store an empty text, and the field would come back as
    // present.
    if (!text.isNull())
        dictionary.insert(key, text);
}

void putValue(QJsonObject& dictionary, const QString& key, const QJsonValue& value) {
    // The test also protects an entry already there: QJsonObject::insert() removes the key when
    // given an undefined value.
    if (!value.isUndefined() && !value.isNull())
        dictionary.insert(key, value);
}

QString archivedText(const QJsonObject& fields, const QString& key) {
    return textOf(fields.value(key));
}

std::optional<QJsonObject> objectOrObjectText(const QJsonValue& value) {
    if (value.isObject())
        return value.toObject();
    if (!value.isString())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    // Text that parses to an array is turned down too, since callers expect an object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString jsonText(const QJsonObject& dictionary, QJsonDocument::JsonFormat format) {
    return QString::fromUtf8(QJsonDocument(dictionary).toJson(format));
}

QString orderedJsonText(const QList<QPair<QString, QString>>& members) {
    // Qt's writer escapes each string; an object of its own would sort the keys.
    const auto quoted = [](const QString& text) {
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        // The text is wrapped in an array to be escaped, then the brackets are cut off: ["a"] has
        // 5 bytes, and the 3 from index 1 are "a" with its quotes.
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    };
    QStringList parts;
    for (const auto& [key, value] : members)
        parts.append(quoted(key) + QLatin1Char(':') + quoted(value));
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

}  // namespace tl_im_values
