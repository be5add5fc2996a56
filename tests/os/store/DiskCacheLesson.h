#pragma once

// The record the disk cache tests store and read back: it archives itself,
// as the app's models do (encoding it reads the archiver's class registry).
#include "os/foundation/KeyedArchiver.h"

#include <QJsonObject>
#include <QString>

class DiskCacheLesson : public os::Archivable {
public:
    QString title;
    int minutes = 0;
    QString archiveClassName() const override { return QStringLiteral("DiskCacheTestLesson"); }
    QJsonObject encodeWithCoder() const override {
        return {{QStringLiteral("title"), title}, {QStringLiteral("minutes"), minutes}};
    }
    bool decodeWithCoder(const QJsonObject& fields, int) override {
        if (!fields.value(QStringLiteral("title")).isString())
            return false;
        title = fields.value(QStringLiteral("title")).toString();
        minutes = fields.value(QStringLiteral("minutes")).toInt();
        return true;
    }
};
