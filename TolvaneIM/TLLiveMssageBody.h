#pragma once

#include "TolvaneIM/TLIMRecord.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

// The body of a live-room chat message, read from a message's "msg".
// Text fields use a null QString for "absent". Registration,
// objectOrNilForKey and description() come from TLIMRecord.
class TLLiveMssageBody : public TLIMRecord<TLLiveMssageBody> {
public:
    // Type codes the live screens read.
    static inline const QString kLiveStatusType = QStringLiteral("100001");
    static inline const QString kChatType = QStringLiteral("102001");
    static inline const QString kNoticeType = QStringLiteral("102002");
    static inline const QString kMemberCanChatType = QStringLiteral("103004");
    static inline const QString kAllCanChatType = QStringLiteral("103005");
    static inline const QString kMemberRemovedType = QStringLiteral("103007");

    QString convNo;      // "convNo"
    QString type;        // "type": a type code
    QString clientId;    // "clientId"
    QString clientName;  // "clientName"
    QString role;        // "role"
    QJsonValue data{QJsonValue::Undefined};  // "data": the type's payload
    QString time;        // "time": milliseconds since 1970 as text
    // The numeric value of type (0 when it is no number); set when read
    // from a dictionary.
    qint64 liveMessageOrderType = 0;

    // Null when `dictionary` is not a JSON object.
    static std::shared_ptr<TLLiveMssageBody> modelObjectWithDictionary(const QJsonValue& dictionary);

    QJsonObject dictionaryRepresentation() const;
    // Compact JSON text of the dictionary representation.
    QString jsonString() const;
    // Every field, liveMessageOrderType included.
    std::shared_ptr<TLLiveMssageBody> copy() const;

    static const QString kArchiveClassName;
    QJsonObject encodeWithCoder() const override;
    bool decodeWithCoder(const QJsonObject& fields, int version) override;

    TLLiveMssageBody() = default;
};
