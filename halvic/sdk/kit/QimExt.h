#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace hvkit {

// A model that can be written as property-list values: its class lists its
// own fields by name, in order (the names are the JSON keys).
class QimObject {
public:
    virtual ~QimObject() = default;
    virtual QList<QPair<QString, QVariant>> qimFields() const = 0;
};

using QimObjectPtr = std::shared_ptr<const QimObject>;

// A field value holding a nested model.
inline QVariant qimValue(QimObjectPtr object)
{
    return QVariant::fromValue(std::move(object));
}

// The object's fields as a map; fields without a value (invalid or null
// QVariants) are left out.
QVariantMap getDictionaryFromObject_Ext(const QimObject& object);
// A value converted: texts, numbers, booleans and nulls as they are, lists
// and maps element by element, nested models as their maps, to any depth.
QVariant getObjectInternal_Ext(const QVariant& value);
// The object's map as JSON text in `format`; an empty array and `error` set
// when a value cannot be written.
QByteArray getJSON_Ext(const QimObject& object, QJsonDocument::JsonFormat format, QString* error = nullptr);
// The JSON text's value (a map or a list); none for no text, and none after
// the log line "json解析失败：<error>" when it does not parse.
std::optional<QVariant> dictionaryWithJsonString(const std::optional<QString>& json);

}  // namespace hvkit

Q_DECLARE_METATYPE(hvkit::QimObjectPtr)
