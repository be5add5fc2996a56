/*
 * Turns model objects into plain variant trees and on to JSON text, and parses JSON text back into
 * variants. getDictionaryFromObject_Ext and getObjectInternal_Ext call each other, one walking an
 * object's fields and the other converting values, so nested models need no special handling as
 * long as they form no cycle.
 */
#include "halvic/sdk/kit/QimExt.h"

#include <QDebug>
#include <QJsonParseError>

namespace hvkit {

QVariantMap getDictionaryFromObject_Ext(const QimObject& object)
{
    QVariantMap map;
    for (const auto& [name, value] : object.qimFields()) {
        // Only an object's own fields are dropped here; null elements of a list keep their place,
        // so indexes do not shift.
        if (!value.isValid() || value.isNull())
            continue;
        map.insert(name, getObjectInternal_Ext(value));
    }
    return map;
}

QVariant getObjectInternal_Ext(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QimObjectPtr>()) {
        const QimObjectPtr object = value.value<QimObjectPtr>();
        // A null model pointer becomes an invalid QVariant, which still takes its slot in a list
        // or map.
        return object ? QVariant(getDictionaryFromObject_Ext(*object)) : QVariant();
    }
    // A QStringList comes out as a QVariantList, so callers meet one list type.
    if (value.metaType() == QMetaType::fromType<QVariantList>() ||
        value.metaType() == QMetaType::fromType<QStringList>()) {
        QVariantList list;
        for (const QVariant& element : value.toList())
            list.append(getObjectInternal_Ext(element));
        return list;
    }
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.constBegin(); it != source.constEnd(); ++it)
            map.insert(it.key(), getObjectInternal_Ext(it.value()));
        return map;
    }
    return value;
}

QByteArray getJSON_Ext(const QimObject& object, QJsonDocument::JsonFormat format, QString* error)
{
    const QJsonDocument document = QJsonDocument::fromVariant(getDictionaryFromObject_Ext(object));
    if (document.isNull()) {
        if (error)
            *error = QStringLiteral("the object holds a value JSON cannot write");
        return {};
    }
    return document.toJson(format);
}

std::optional<QVariant> dictionaryWithJsonString(const std::optional<QString>& json)
{
    if (!json)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json->toUtf8(), &error);
    // Absent text has already returned without a log line; only text that fails to parse is
    // logged.
    if (error.error != QJsonParseError::NoError) {
        qInfo().noquote() << QStringLiteral("json解析失败：%1").arg(error.errorString());
        return std::nullopt;
    }
    return document.toVariant();
}

}  // namespace hvkit
