#pragma once

#include "TolvaneIM/TLIMRecord.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

// The JSON object a voice message's body carries as text: where the voice
// file was uploaded and how long it plays. Registration and description()
// come from TLIMRecord.
class TLMBFile : public TLIMRecord<TLMBFile> {
public:
    QString filePath;                               // "f": URL of the uploaded voice file
    QJsonValue audioDuration{QJsonValue::Undefined}; // "d": milliseconds, decimal text; a JSON number stays a number

    // The voice length in milliseconds: the integer value of the text or
    // number (0 when absent or not readable).
    qint64 audioDurationMilliseconds() const;

    static std::shared_ptr<TLMBFile> modelObjectWithDictionary(const QJsonValue& dictionary);
    // Parses `json` as UTF-8 JSON text; null when it is not an object.
    static std::shared_ptr<TLMBFile> modelObjectWithJsonString(const QString& json);
    // Numbers stay numbers in this record (unlike the shared rule).
    static QJsonValue objectOrNilForKey(const QString& key, const QJsonObject& dictionary);

    QJsonObject dictionaryRepresentation() const;
    // Compact JSON text of the dictionary representation.
    QString jsonString() const;
    std::shared_ptr<TLMBFile> copy() const;

    static const QString kArchiveClassName;
    // Archived as the dictionary form.
    QJsonObject encodeWithCoder() const override;
    bool decodeWithCoder(const QJsonObject& fields, int version) override;

    TLMBFile() = default;
};
