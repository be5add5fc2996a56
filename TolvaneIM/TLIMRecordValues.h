#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The reading rule the IM records share: a JSON number becomes its decimal
// text (a boolean "1" or "0"), null and a missing key become "absent"
// (an undefined value), texts, lists and objects stay as they are.
namespace tl_im_values {

QJsonValue objectOrNilForKey(const QString& key, const QJsonObject& dictionary);
// The same without turning numbers into text (the voice file record).
QJsonValue valueOrNilForKey(const QString& key, const QJsonObject& dictionary);

// A read value as a text field: a text, or absent (a null QString) for
// anything else.
QString textOf(const QJsonValue& value);
// Adds `text` under `key` unless it is absent.
void putText(QJsonObject& dictionary, const QString& key, const QString& text);
// Adds `value` under `key` unless it is absent.
void putValue(QJsonObject& dictionary, const QString& key, const QJsonValue& value);

// A stored archive value back as a text field (absent when not a text).
QString archivedText(const QJsonObject& fields, const QString& key);

}  // namespace tl_im_values
