#pragma once

#include <QString>

// The per-user IM message manager.
//
// Placeholder: the IM client comes with its own issue; this keeps the
// singleton and its reset, and names the store the manager would open.
class TLMessageManager {
public:
    // The singleton; its first use stands for opening the IM store of the
    // school and user then configured.
    static TLMessageManager* sharedManager();
    // Drops the singleton; the next sharedManager() builds a manager for
    // the current school and user.
    static void resetManager();

    // The store file the manager uses: "<school API host>_<user id>.sqlite".
    const QString& storeFileName() const { return m_storeFileName; }

private:
    TLMessageManager();
    QString m_storeFileName;
};
