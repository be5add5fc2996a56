#pragma once

#include "TolvaneIM/TLMBTarget.h"
#include "os/foundation/KeyedArchiver.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

// The body of an IM message, travelling as JSON text with one-letter keys
// inside the message's "msg".
class TLMessageBody : public os::Archivable {
public:
    QString type;                             // "t": "text", "image", "audio", "multi", "push"
    QJsonValue body;                          // "b": text by type; a "push" body may be an object
    std::shared_ptr<TLMBTarget> destination;  // "d"
    std::shared_ptr<TLMBTarget> source;       // "s"
    QString createdTime;                      // "c": seconds since 1970 as text
    QString version;                          // "v"
    QString uId;                              // "i": upper-case UUID text

    static std::shared_ptr<TLMessageBody> modelObjectWithDictionary(const QJsonObject& dictionary);
    // Null when `dictionary` is not a JSON object.
    static std::shared_ptr<TLMessageBody> modelObjectWithDictionary(const QJsonValue& dictionary);
    static QJsonValue objectOrNilForKey(const QString& key, const QJsonObject& dictionary);

    QJsonObject dictionaryRepresentation() const;
    QString description() const;
    // Compact UTF-8 JSON text of the dictionary representation: what goes
    // into a message's "msg".
    QString jsonString() const;
    // A copy that owns copies of both targets.
    std::shared_ptr<TLMessageBody> copy() const;

    static const QString kArchiveClassName;
    QString archiveClassName() const override { return kArchiveClassName; }
    QJsonObject encodeWithCoder() const override;
    bool decodeWithCoder(const QJsonObject& fields, int version) override;
    static void registerArchiveClass();

    TLMessageBody();
};
