/*
 * Reads values out of nested dictionaries, whichever of the accepted forms each level has. Every
 * step of a key path is converted by the same map() call, so one path may cross both variant maps
 * and JSON objects.
 */
#include "LumbrixClassroom/LumbrixDictionary.h"

#include <QJsonObject>
#include <QJsonValue>

namespace LumbrixDictionary {

std::optional<QVariantMap> map(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() == QMetaType::QJsonObject)
        return value.toJsonObject().toVariantMap();
    if (value.typeId() == QMetaType::QJsonValue && value.toJsonValue().isObject())
        return value.toJsonValue().toObject().toVariantMap();
    return std::nullopt;
}

QVariant valueAt(const QVariant& root, const QStringList& path) {
    // An empty path skips the loop and gives the root back unchanged, dictionary or not.
    QVariant current = root;
    for (const QString& key : path) {
        const auto dictionary = map(current);
        if (!dictionary || !dictionary->contains(key))
            return {};
        current = dictionary->value(key);
    }
    return current;
}

QString text(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // Up to fifteen significant digits without trailing zeros: 35.0 becomes "35" and 0.1 stays
        // "0.1".
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    default:
        return QString();
    }
}

}  // namespace LumbrixDictionary
