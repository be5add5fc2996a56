#pragma once

#include "TolvaneIM/TLIMRecord.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

// One conversation of the messages list: its target, type, number, avatar,
// latest message, unread count and times. Text fields use a null QString
// for "absent"; every field has the JSON key of its own name. Registration,
// objectOrNilForKey and description() come from TLIMRecord.
class TLConversation : public TLIMRecord<TLConversation> {
public:
    QString uid;
    QString targetId;
    QString targetName;
    QString type;  // "user", "friend", "teacher", "course", "classroom", "news", "global", "notice"
    QString convNo;
    QString avatar;
    QString laterMsg;
    qint64 unRead = 0;
    QString createdTime;
    QString updatedTime;

    // Null when `dictionary` is not a JSON object. "unRead" is read as the
    // integer value of its text (absent: 0).
    static std::shared_ptr<TLConversation> modelObjectWithDictionary(const QJsonValue& dictionary);

    // Absent texts are left out; "unRead" is always written, as a number.
    QJsonObject dictionaryRepresentation() const;
    std::shared_ptr<TLConversation> copy() const;

    static const QString kArchiveClassName;
    // Archived as the dictionary form.
    QJsonObject encodeWithCoder() const override;
    bool decodeWithCoder(const QJsonObject& fields, int version) override;

    TLConversation() = default;
};
