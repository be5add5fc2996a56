#pragma once

#include <QByteArray>
#include <QJsonObject>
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
// QByteArray, QVariantList, QVariantMap, QStringList or an ArchivablePtr
// (held in the QVariant), nested freely.
class KeyedArchiver {
public:
    using Factory = std::function<ArchivablePtr()>;

    static void registerClass(const QString& className, Factory factory);

    static QByteArray archivedData(const QVariant& root);
    // An invalid QVariant when the data is not an archive, names an unknown
    // class, or a record refuses its fields.
    static QVariant unarchive(const QByteArray& data);
};

}  // namespace os

Q_DECLARE_METATYPE(os::ArchivablePtr)
