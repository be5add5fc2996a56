#include "os/net/JsonFragment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace os::net {

std::optional<QJsonValue> parseJSONFragment(const QByteArray& bytes) {
    // An object or a list parses as it stands (most replies): no copy.
    qsizetype first = 0;
    while (first < bytes.size() && (bytes[first] == ' ' || bytes[first] == '\t' || bytes[first] == '\n' || bytes[first] == '\r'))
        ++first;
    if (first < bytes.size() && (bytes[first] == '{' || bytes[first] == '[')) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    QByteArray wrapped;
    wrapped.reserve(bytes.size() + 2);
    wrapped.append('[').append(bytes).append(']');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    // "1,2" and "1],[2" parse as lists of two: not one value.
    if (array.size() != 1)
        return std::nullopt;
    return array.first();
}

QByteArray jsonFragmentBytes(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isUndefined())
        return {};
    // A bare scalar: written inside a list, then taken out of it.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

}  // namespace os::net
