#pragma once

#include <QString>
#include <QVariant>

// App-wide helper operations (class operations only).
class TLTools {
public:
    TLTools() = delete;

    // Stores the keyed archive of `object` (see os::KeyedArchiver: a record
    // held as os::ArchivablePtr, or lists and maps of values) under `key` in
    // the standard user defaults and synchronises. An object that cannot be
    // archived removes the key.
    static void archiveDataToDefaults(const QVariant& object, const QString& key);
    // The object unarchived from the data under `key`; invalid when the key
    // is absent or its data is not a readable archive.
    static QVariant unarchiveDataFromDefaultsWithKey(const QString& key);
    // Removes `key` and synchronises.
    static void removeArchivedDataWithKey(const QString& key);

    // Empties the HTML bundle folder ("www/main/" of the documents folder)
    // and extracts the built-in bundle into it again.
    static void resetHtmlFiles();
    // Clears the data-cache keys of the explore and contact screens; with
    // `reset`, also resets the configuration and the shared services.
    static void clearExistCacheWithReset(bool reset);

    // The login gate: true when nobody is logged in (the configuration does
    // not hold both a user token and a user record). With `present`, the
    // login screen is to be presented then; that screen comes with the
    // session work, so for now nothing is presented.
    static bool shouldLoginFirstByPresentingView(bool present);
    // Logs the current user out locally: forgets the stored user record and
    // token. The server-side and push/IM parts of logging out come with the
    // session work.
    static void logout();
};
