#pragma once

#include "os/foundation/KeyedArchiver.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

// The JSON object a voice message's body carries as text: where the voice
// file was uploaded and how long it plays.
class TLMBFile : public os::Archivable {
public:
    QString filePath;         // "f": URL of the uploaded voice file
    QJsonValue audioDuration; // "d": milliseconds, decimal text; a JSON number stays a number

    // The voice length in milliseconds: the integer value of the text or
    // number (0 when absent or not readable).
    qint64 audioDurationMilliseconds() const;

    static std::shared_ptr<TLMBFile> modelObjectWithDictionary(const QJsonValue& dictionary);
    // Parses `json` as UTF-8 JSON text; null when it is not an object.
    static std::shared_ptr<TLMBFile> modelObjectWithJsonString(const QString& json);
    static QJsonValue objectOrNilForKey(const QString& key, const QJsonObject& dictionary);

    QJsonObject dictionaryRepresentation() const;
    QString description() const;
    // Compact JSON text of the dictionary representation.
    QString jsonString() const;
    std::shared_ptr<TLMBFile> copy() const;

    static const QString kArchiveClassName;
    QString archiveClassName() const override { return kArchiveClassName; }
    QJsonObject encodeWithCoder() const override;
    bool decodeWithCoder(const QJsonObject& fields, int version) override;
    static void registerArchiveClass();

    TLMBFile();
};
