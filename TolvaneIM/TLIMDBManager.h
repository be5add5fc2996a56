#pragma once

#include <QString>

// The IM message store of the current school and user.
//
// Placeholder: the store itself comes with the IM client; this keeps the
// singleton and its reset, and names the store file it stands for.
class TLIMDBManager {
public:
    // The singleton; made on first use for the school and user then configured.
    static TLIMDBManager* sharedManager();
    // Drops the singleton; the next sharedManager() opens the store of the
    // school and user configured then.
    static void resetManager();

    // The store's file name: "<school API host>_<user id>.sqlite".
    const QString& databaseFileName() const { return m_databaseFileName; }

private:
    TLIMDBManager();
    QString m_databaseFileName;
};
