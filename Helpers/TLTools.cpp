/*
 * Saves objects in the standard user defaults as keyed archives and reads them back. Each write or
 * removal is synchronised before returning, and a failed read yields an invalid QVariant.
 */
#include "Helpers/TLTools.h"

#include "os/foundation/KeyedArchiver.h"
#include "os/foundation/UserDefaults.h"


void TLTools::archiveDataToDefaults(const QVariant& object, const QString& key) {
    os::UserDefaults& defaults = os::UserDefaults::standard();
    const QByteArray data = os::KeyedArchiver::archivedData(object);
    // Removing the key keeps an older archive from being read back as the current object.
    if (data.isEmpty())
        defaults.remove(key);
    else
        defaults.setValue(key, data);
    defaults.synchronize();
}

QVariant TLTools::unarchiveDataFromDefaultsWithKey(const QString& key) {
    const os::UserDefaults& defaults = os::UserDefaults::standard();
    if (!defaults.contains(key))
        return QVariant();
    const QVariant stored = defaults.value(key);
    // A value of another type counts as no archive; it is not converted to bytes.
    if (stored.typeId() != QMetaType::QByteArray)
        return QVariant();
    return os::KeyedArchiver::unarchive(stored.toByteArray());
}

void TLTools::removeArchivedDataWithKey(const QString& key) {
    os::UserDefaults& defaults = os::UserDefaults::standard();
    defaults.remove(key);
    defaults.synchronize();
}
