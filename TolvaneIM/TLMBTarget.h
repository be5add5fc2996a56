#pragma once

#include "TolvaneIM/TLIMRecord.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

// The sender or receiver named inside a message body: a user, a course or
// classroom group, a service account or the school. A null text is an
// absent field. Registration, objectOrNilForKey and description() come from
// TLIMRecord.
class TLMBTarget : public TLIMRecord<TLMBTarget> {
public:
    QString uId;       // "id"
    QString type;      // "type": "user", "course", "classroom", "news", "global"
    QString nickName;  // "nickname"
    QString image;     // "image"

    // A target from a JSON object; null for anything else.
    static std::shared_ptr<TLMBTarget> modelObjectWithDictionary(const QJsonValue& dictionary);

    QJsonObject dictionaryRepresentation() const;
    std::shared_ptr<TLMBTarget> copy() const;

    static const QString kArchiveClassName;
    // Archived as the dictionary form.
    QJsonObject encodeWithCoder() const override;
    bool decodeWithCoder(const QJsonObject& fields, int version) override;

    TLMBTarget() = default;
};
