/*
 * Moves JSON values into and out of an archive by way of QVariant; absent and null values are not
 * written.
 */
#include "TolvaneIM/TLIMArchiveValues.h"

namespace tl_im_archive {

void putArchivedValue(QJsonObject& fields, const QString& key, const QJsonValue& value) {
    if (value.isUndefined() || value.isNull())
        return;
    fields.insert(key, os::KeyedArchiver::encodeValue(value.toVariant()));
}

QJsonValue archivedValue(const QJsonObject& fields, const QString& key, bool* ok) {
    const QJsonValue stored = fields.value(key);
    if (stored.isUndefined() || stored.isNull())
        return QJsonValue(QJsonValue::Undefined);
    bool decoded = true;
    const QVariant value = os::KeyedArchiver::decodeValue(stored, &decoded);
    // *ok is cleared on failure and left alone on success, so one flag can serve several fields in
    // turn.
    if (!decoded) {
        *ok = false;
        return QJsonValue(QJsonValue::Undefined);
    }
    return QJsonValue::fromVariant(value);
}

}  // namespace tl_im_archive
