#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Room dictionaries reach the classroom as variant maps or JSON objects;
// these read them alike.
namespace LumbrixDictionary {

// The map a value holds, nothing when it holds no dictionary.
std::optional<QVariantMap> map(const QVariant& value);
// The value at a key path ("roomInfo", "zhubo", "nickname"); invalid when
// a step is missing or no dictionary.
QVariant valueAt(const QVariant& root, const QStringList& path);
// A value as text: a text as it is, a number in decimal, else empty.
QString text(const QVariant& value);

}  // namespace LumbrixDictionary
