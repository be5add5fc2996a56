#pragma once

#include "os/foundation/KeyedArchiver.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <memory>

// Keyed archiving of the IM records' non-text fields: JSON values (a body
// that is an object) and nested records.
namespace tl_im_archive {

// Archives `value` under `key` unless it is absent.
void putArchivedValue(QJsonObject& fields, const QString& key, const QJsonValue& value);
// The value archived under `key`; undefined when there is none. *ok turns
// false when it is there but does not decode.
QJsonValue archivedValue(const QJsonObject& fields, const QString& key, bool* ok);

template <class Record>
void putArchivedRecord(QJsonObject& fields, const QString& key, const std::shared_ptr<Record>& record) {
    if (record)
        fields.insert(key, os::KeyedArchiver::encodeValue(QVariant::fromValue<os::ArchivablePtr>(record)));
}

template <class Record>
std::shared_ptr<Record> archivedRecord(const QJsonObject& fields, const QString& key, bool* ok) {
    const QJsonValue stored = fields.value(key);
    if (stored.isUndefined() || stored.isNull())
        return nullptr;
    bool decoded = true;
    const QVariant value = os::KeyedArchiver::decodeValue(stored, &decoded);
    auto record = decoded && value.canConvert<os::ArchivablePtr>()
                      ? std::dynamic_pointer_cast<Record>(value.value<os::ArchivablePtr>())
                      : nullptr;
    if (!record)
        *ok = false;
    return record;
}

}  // namespace tl_im_archive
