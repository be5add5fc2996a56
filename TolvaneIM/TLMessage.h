#pragma once

#include "TolvaneIM/TLIMRecord.h"
#include "TolvaneIM/TLLiveMssageBody.h"
#include "TolvaneIM/TLMessageBody.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

// One IM message as the IM server sends it and the message store keeps it.
// Text fields use a null QString for "absent". Registration,
// objectOrNilForKey and description() come from TLIMRecord.
class TLMessage : public TLIMRecord<TLMessage> {
public:
    enum Status { Sent = 0, Failed = 1, Received = 2 };

    QString convNo;    // "convNo"
    QString msgNo;     // "msgNo"
    QString fromId;    // "fromId"
    QString fromName;  // "fromName"
    QString toName;    // "toName"
    QString toId;      // "toId"
    QString time;      // "time": seconds since 1970 as text
    QJsonValue msg{QJsonValue::Undefined};  // "msg": the body's JSON text, or the body object a server sent
    QString command;   // "cmd"
    // Kept on this device only: neither in the dictionary form, nor
    // archived, nor copied.
    QString uId;
    int status = Sent;
    QString content;
    QString avatar;
    // The message's row in the store (its "id"), where a page of older
    // messages starts; 0 when it was not read from the store.
    qint64 storeRowId = 0;

    static std::shared_ptr<TLMessage> modelObjectWithDictionary(const QJsonObject& dictionary);
    // Null when `dictionary` is not a JSON object.
    static std::shared_ptr<TLMessage> modelObjectWithDictionary(const QJsonValue& dictionary);

    // The body of `msg`, built anew at each call; null when there is no
    // msg or it is not a JSON object (as object or as text).
    std::shared_ptr<TLMessageBody> messageBody() const;
    // The same read as a live-room body.
    std::shared_ptr<TLLiveMssageBody> liveMessageBody() const;

    QJsonObject dictionaryRepresentation() const;
    // A copy of the nine fields with JSON keys; the others start fresh.
    std::shared_ptr<TLMessage> copy() const;

    static const QString kArchiveClassName;
    QJsonObject encodeWithCoder() const override;
    bool decodeWithCoder(const QJsonObject& fields, int version) override;

    TLMessage() = default;
};
