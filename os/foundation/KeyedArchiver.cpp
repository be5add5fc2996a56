/*
 * Wraps an encoded value in a compact JSON object that names the archiver and its format version,
 * and unwraps only data whose envelope matches. The values themselves are converted by the detail
 * functions, which report failure through a flag. A raised flag turns the whole result into an
 * empty one, so callers never get a partly converted tree.
 */
#include "os/foundation/KeyedArchiver.h"

#include "os/foundation/ValueCoding.h"

#include <QJsonDocument>

namespace os {
namespace {

const QString kArchiverKey = QStringLiteral("$archiver");
const QString kArchiverName = QStringLiteral("os.KeyedArchiver");
const QString kVersionKey = QStringLiteral("$version");
const QString kRootKey = QStringLiteral("$root");
// unarchive() accepts exactly this number, so raising it makes archives written before unreadable.
constexpr int kFormatVersion = 1;

}  // namespace

void KeyedArchiver::registerClass(const QString& className, Factory factory) {
    detail::registerFactory(className, std::move(factory));
}

QByteArray KeyedArchiver::archivedData(const QVariant& root) {
    bool ok = true;
    const QJsonValue encoded = detail::encodeValue(root, true, &ok);
    // Empty bytes can only mean failure, since a successful archive holds at least the envelope.
    if (!ok)
        return QByteArray();
    QJsonObject archive;
    archive.insert(kArchiverKey, kArchiverName);
    archive.insert(kVersionKey, kFormatVersion);
    archive.insert(kRootKey, encoded);
    return QJsonDocument(archive).toJson(QJsonDocument::Compact);
}

QVariant KeyedArchiver::unarchive(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QVariant();
    const QJsonObject archive = doc.object();
    // A missing or non-numeric version reads as 0 and fails the match. The contains() test tells
    // an absent root from one stored as null.
    if (archive.value(kArchiverKey).toString() != kArchiverName ||
        archive.value(kVersionKey).toInt(0) != kFormatVersion || !archive.contains(kRootKey))
        return QVariant();
    bool ok = true;
    QVariant root = detail::decodeValue(archive.value(kRootKey), true, &ok);
    return ok ? root : QVariant();
}

QJsonValue KeyedArchiver::encodeValue(const QVariant& value, bool* ok) {
    bool encoded = true;
    QJsonValue json = detail::encodeValue(value, true, &encoded);
    if (ok)
        *ok = encoded;
    return encoded ? json : QJsonValue();
}

QVariant KeyedArchiver::decodeValue(const QJsonValue& json, bool* ok) {
    bool decoded = true;
    QVariant value = detail::decodeValue(json, true, &decoded);
    if (ok)
        *ok = decoded;
    return decoded ? value : QVariant();
}

}  // namespace os
