#pragma once

#include "halvic/sdk/vod/downItem.h"
#include "os/store/Database.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The download list: table VODTABLE of Documents/"vod.sqlite". One shared
// store, created on first use: it moves a database left in Caches to
// Documents, opens it, creates the table and adds the columns an earlier
// layout lacks. Values are bound, never spliced. A failed open leaves no
// connection: every operation then fails (NO, empty, none). Main thread.
class VodDataBase {
public:
    static inline const QString kFileName = QStringLiteral("vod.sqlite");
    static inline const QString kCreateTable = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS VODTABLE (ID INTEGER PRIMARY KEY AUTOINCREMENT,downloadid TEXT,donwloadurl TEXT, "
        "state INTEGER ,vodname TEXT,downloadpath TEXT, filesize TEXT,downsize TEXT,llSiteID TEXT , llUserID "
        "TEXT,strUserName TEXT,strAlbAddress TEXT,sertype INTEGER,domain TEXT,downFlag INTEGER,starttime TEXT,endtime "
        "TEXT, sc INTEGER, hostid INTEGER, cdnlist TEXT)");

    static VodDataBase& shareMyDdataBase();
    // Forgets the shared store (tests, after the data root changed).
    static void resetShared();
    static QString filePath();  // <documents>/vod.sqlite

    bool execSql(const QString& sql, const QList<os::store::Database::Value>& params = {});
    bool insertVodItem(const downItem& item);
    bool updataVodItem(const downItem& item);
    bool updataVodState(const QString& downloadID, int state);
    bool updateAllItemState(int fromState, int toState);
    bool updataVodDownLoadSize(const QString& downloadID, const QString& downedSize);
    bool deleteVod(const QString& downloadID);
    bool deleteAllItems();

    std::optional<downItem> searchVodItem(const QString& downloadID);
    QList<downItem> searchAllFiles();
    QList<downItem> searchUnDownloadItems();
    QList<downItem> searchAllNeedDownloadItems();
    QList<downItem> searchNeedDownloadItems();
    QList<downItem> searchUnNeedDownloadItems();
    QList<downItem> searchFinishedItems();
    // Every row of a statement that selects all columns of VODTABLE.
    QList<downItem> duceWithSql(const QString& sql, const QList<os::store::Database::Value>& params = {});

    // The start-up steps.
    void copyDatabaseFile();
    void OpenMydabase();
    void createMyNewtable();
    void checkColumnExists();   // sc
    void checkColumnExists2();  // hostid
    void checkColumnExists3();  // cdnlist

private:
    VodDataBase();
    void addColumnUnlessPresent(const char* column, const char* definition);

    std::shared_ptr<os::store::Database> db_;
};
