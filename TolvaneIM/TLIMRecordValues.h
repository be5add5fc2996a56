#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <cstddef>
#include <optional>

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

// A dictionary value as it is, or UTF-8 JSON text of one parsed; nothing
// for anything else (the forms a message carries its body in).
std::optional<QJsonObject> objectOrObjectText(const QJsonValue& value);

// UTF-8 JSON text of `dictionary`.
QString jsonText(const QJsonObject& dictionary, QJsonDocument::JsonFormat format);

// Compact JSON text of an object of text values with its keys in the given
// order (the commands whose text the IM servers know by heart): for
// ordinary values the same text as the fixed form, and any value, quotes
// and backslashes included, stays one well-formed string.
QString orderedJsonText(const QList<QPair<QString, QString>>& members);

// One text field of a record under its key, the same key in the dictionary
// form and in the archive. A record lists its text fields in one table of
// these; the four functions below carry the whole table, each from the
// second argument into the first.
template <class Record>
struct TextField {
    QString key;
    QString Record::*member;
};

// Reads each field by the record's own objectOrNilForKey.
template <class Record, std::size_t N>
void readTextFields(Record& record, const QJsonObject& dictionary, const TextField<Record> (&fields)[N]) {
    for (const TextField<Record>& field : fields)
        record.*field.member = textOf(Record::objectOrNilForKey(field.key, dictionary));
}

// Puts each field that is not absent (dictionary form and archive alike).
template <class Record, std::size_t N>
void putTextFields(QJsonObject& dictionary, const Record& record, const TextField<Record> (&fields)[N]) {
    for (const TextField<Record>& field : fields)
        putText(dictionary, field.key, record.*field.member);
}

template <class Record, std::size_t N>
void copyTextFields(Record& copied, const Record& record, const TextField<Record> (&fields)[N]) {
    for (const TextField<Record>& field : fields)
        copied.*field.member = record.*field.member;
}

template <class Record, std::size_t N>
void decodeTextFields(Record& record, const QJsonObject& archived, const TextField<Record> (&fields)[N]) {
    for (const TextField<Record>& field : fields)
        record.*field.member = archivedText(archived, field.key);
}

}  // namespace tl_im_values
