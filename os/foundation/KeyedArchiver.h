#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace os {

// An object that archives itself as a keyed JSON object (its fields under
// their own names). Classes register a factory under their archive name so
// that unarchiving can rebuild them.
class Archivable {
public:
    virtual ~Archivable() = default;
    virtual QString archiveClassName() const = 0;
    virtual int archiveVersion() const { return 1; }
    virtual QJsonObject encodeWithCoder() const = 0;
    // False when the stored fields do not fit the class.
    virtual bool decodeWithCoder(const QJsonObject& fields, int version) = 0;
};

using ArchivablePtr = std::shared_ptr<Archivable>;

// Keyed archiving as JSON. A root value may be a QString, number, bool,
// QByteArray, QDateTime, QVariantList, QVariantMap, QStringList or an
// ArchivablePtr (held in the QVariant), nested freely. The archive is
//   {"$archiver": "os.KeyedArchiver", "$version": 1, "$root": <value>}
// and a record {"$class": name, "$classVersion": n, "fields": {...}}.
// A QStringList comes back as a QVariantList of texts. archivedData() gives
// an empty QByteArray when a value cannot be archived.
class KeyedArchiver {
public:
    using Factory = std::function<ArchivablePtr()>;

    static void registerClass(const QString& className, Factory factory);

    static QByteArray archivedData(const QVariant& root);
    // An invalid QVariant when the data is not an archive, names an unknown
    // class, or a record refuses its fields.
    static QVariant unarchive(const QByteArray& data);

    // One value in the archive's JSON form, for records whose fields hold
    // nested values or records. *ok (when given) turns false on a value that
    // cannot be archived.
    static QJsonValue encodeValue(const QVariant& value, bool* ok = nullptr);
    // The value back from its JSON form; invalid (and *ok false) when it does
    // not decode.
    static QVariant decodeValue(const QJsonValue& json, bool* ok = nullptr);
};

}  // namespace os

Q_DECLARE_METATYPE(os::ArchivablePtr)
