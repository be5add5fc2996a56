#pragma once

#include "os/foundation/KeyedArchiver.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

// The sender or receiver named inside a message body: a user, a course or
// classroom group, a service account or the school. A null text is an
// absent field.
class TLMBTarget : public os::Archivable {
public:
    QString uId;       // "id"
    QString type;      // "type": "user", "course", "classroom", "news", "global"
    QString nickName;  // "nickname"
    QString image;     // "image"

    // A target from a JSON object; null for anything else.
    static std::shared_ptr<TLMBTarget> modelObjectWithDictionary(const QJsonValue& dictionary);
    static QJsonValue objectOrNilForKey(const QString& key, const QJsonObject& dictionary);

    QJsonObject dictionaryRepresentation() const;
    QString description() const;
    std::shared_ptr<TLMBTarget> copy() const;

    static const QString kArchiveClassName;
    QString archiveClassName() const override { return kArchiveClassName; }
    QJsonObject encodeWithCoder() const override;
    bool decodeWithCoder(const QJsonObject& fields, int version) override;
    // Makes the class known to os::KeyedArchiver (done by every constructor).
    static void registerArchiveClass();

    TLMBTarget();
};
