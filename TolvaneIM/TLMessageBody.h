#pragma once

#include "TolvaneIM/TLIMRecord.h"
#include "TolvaneIM/TLMBTarget.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

// The body of an IM message, travelling as JSON text with one-letter keys
// inside the message's "msg". Registration, objectOrNilForKey and
// description() come from TLIMRecord.
class TLMessageBody : public TLIMRecord<TLMessageBody> {
public:
    QString type;                             // "t": "text", "image", "audio", "multi", "push"
    QJsonValue body{QJsonValue::Undefined};   // "b": text by type; a "push" body may be an object
    std::shared_ptr<TLMBTarget> destination;  // "d"
    std::shared_ptr<TLMBTarget> source;       // "s"
    QString createdTime;                      // "c": seconds since 1970 as text
    QString version;                          // "v"
    QString uId;                              // "i": upper-case UUID text

    static std::shared_ptr<TLMessageBody> modelObjectWithDictionary(const QJsonObject& dictionary);
    // Null when `dictionary` is not a JSON object.
    static std::shared_ptr<TLMessageBody> modelObjectWithDictionary(const QJsonValue& dictionary);

    QJsonObject dictionaryRepresentation() const;
    // Compact UTF-8 JSON text of the dictionary representation: what goes
    // into a message's "msg".
    QString jsonString() const;
    // A copy that owns copies of both targets.
    std::shared_ptr<TLMessageBody> copy() const;

    static const QString kArchiveClassName;
    QJsonObject encodeWithCoder() const override;
    bool decodeWithCoder(const QJsonObject& fields, int version) override;
    // The targets are archived as records of their own.
    static void registerNestedArchiveClasses() { TLMBTarget::registerArchiveClass(); }

    TLMessageBody() = default;
};
