#pragma once

#include <QJsonValue>
#include <QVariant>

// The JSON form of typed values shared by the keyed archiver and the user
// defaults. Plain JSON stands for itself (text, bool, number, list, map);
// tagged objects keep the types JSON lacks:
//   {"$data": base64}            QByteArray
//   {"$date": ISO-8601 with ms}  QDateTime
//   {"$int": "digits"}           64-bit integers beyond a double's exact range
//   {"$map": {...}}              a map whose keys start with '$'
//   {"$class": name, "$classVersion": n, "fields": {...}}   an archived record
#include "os/foundation/KeyedArchiver.h"

namespace os::detail {

void registerFactory(const QString& className, KeyedArchiver::Factory factory);

// `allowRecords` admits ArchivablePtr values (the archiver) or refuses them
// (the user defaults). *ok is false when something cannot be encoded.
QJsonValue encodeValue(const QVariant& value, bool allowRecords, bool* ok);
// Invalid QVariant and *ok false when the JSON does not decode.
QVariant decodeValue(const QJsonValue& json, bool allowRecords, bool* ok);

}  // namespace os::detail
