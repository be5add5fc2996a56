/*
 * Keeps the download list in one SQLite table and converts between its rows and downItem values.
 * Changes go through execSql() and item queries through duceWithSql(); both check db_ first, so
 * after a failed open the callers get false or an empty list instead of a crash. The constructor
 * runs the start-up steps in a fixed order, and each later step relies on the file or table the
 * earlier ones left.
 */
#include "halvic/sdk/vod/VodDataBase.h"

#include "halvic/sdk/kit/HalvicKitLog.h"
#include "os/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using Database = os::store::Database;
using Value = Database::Value;

// Returned by reference so that shareMyDdataBase() and resetShared() work on the same pointer.
// After a reset the next access builds a new store, and references taken before it must not be
// used any more.
std::unique_ptr<VodDataBase>& sharedStore()
{
    static std::unique_ptr<VodDataBase> store;
    return store;
}

QString textOf(const Database::Row& row, const char* column)
{
    // A column without a text value reads as an empty string, so rows written before a column
    // existed still give a whole item.
    return row.text(QString::fromLatin1(column)).value_or(QString());
}

downItem itemOf(const Database::Row& row)
{
    downItem item;
    item.strDownloadID = textOf(row, "downloadid");
    item.strURL = textOf(row, "donwloadurl");
    item.state = static_cast<int>(row.integer(QStringLiteral("state")));
    item.name = textOf(row, "vodname");
    // The downloadpath column holds the item's tid; insertVodItem() and updataVodItem() write it
    // the same way.
    item.tid = textOf(row, "downloadpath");
    item.fileSize = textOf(row, "filesize");
    item.downLoadedSize = textOf(row, "downsize");
    // Site and user IDs are stored as decimal text, unlike hostid and sc, which are integers. Text
    // that is empty or no number reads as 0.
    item.llSiteID = textOf(row, "llSiteID").toLongLong();
    item.llUserID = textOf(row, "llUserID").toLongLong();
    item.strUserName = textOf(row, "strUserName");
    item.strAlbAddress = textOf(row, "strAlbAddress");
    item.nServiceType = static_cast<int>(row.integer(QStringLiteral("sertype")));
    item.mDomain = textOf(row, "domain");
    item.downFlag = static_cast<int>(row.integer(QStringLiteral("downFlag")));
    item.starttime = textOf(row, "starttime");
    item.endtime = textOf(row, "endtime");
    item.sc = row.integer(QStringLiteral("sc"));
    item.hostID = row.integer(QStringLiteral("hostid"));
    item.cdnList = textOf(row, "cdnlist");
    return item;
}

}  // namespace

VodDataBase& VodDataBase::shareMyDdataBase()
{
    std::unique_ptr<VodDataBase>& store = sharedStore();
    if (!store)
        store.reset(new VodDataBase());
    return *store;
}

void VodDataBase::resetShared()
{
    sharedStore().reset();
}

QString VodDataBase::filePath()
{
    return QDir(os::paths::documentsDir()).filePath(kFileName);
}

VodDataBase::VodDataBase()
{
    // The old file is moved before the open, because QFile::copy() refuses a target that already
    // exists. The table must exist before the column checks, since ALTER TABLE fails without it.
    copyDatabaseFile();
    OpenMydabase();
    createMyNewtable();
    checkColumnExists();
    checkColumnExists2();
    checkColumnExists3();
}

void VodDataBase::copyDatabaseFile()
{
    const QString old = QDir(os::paths::cachesDir()).filePath(kFileName);
    if (!QFileInfo(old).isFile())
        return;
    QDir().mkpath(os::paths::documentsDir());
    // On failure the file in Caches stays where it is, so the next start tries again; this
    // includes the case where Documents already has a database, which is then left as it was.
    if (!QFile::copy(old, filePath())) {
        hvkit::log(__func__, __LINE__, QStringLiteral("拷贝历史数据库失败"));
        return;
    }
    // Removed only after a complete copy, so the list exists in at least one place at every
    // moment.
    if (!QFile::remove(old))
        hvkit::log(__func__, __LINE__, QStringLiteral("删除历史数据库失败"));
}

void VodDataBase::OpenMydabase()
{
    QDir().mkpath(os::paths::documentsDir());
    std::optional<os::Error> error;
    db_ = Database::open(filePath(), &error);
    // Only logged: db_ stays null and the remaining start-up steps return without effect.
    if (!db_)
        hvkit::log(__func__, __LINE__, QStringLiteral("数据库打开失败 ") + (error ? error->localizedDescription() : QString()));
}

void VodDataBase::createMyNewtable()
{
    execSql(kCreateTable);
}

void VodDataBase::addColumnUnlessPresent(const char* column, const char* definition)
{
    if (!db_)
        return;
    const QString name = QString::fromLatin1(column);
    // Naming a missing column makes the statement fail, while an existing one succeeds even on an
    // empty table, so success alone answers the question. A table freshly made by kCreateTable has
    // all three columns and ends here.
    if (db_->query(QStringLiteral("select %1 from VODTABLE").arg(name))) {
        hvkit::log("checkColumnExists", __LINE__, QStringLiteral("已存在%1字段").arg(name));
        return;
    }
    // Column names and types cannot be bound as parameters, so they are put into the text; they
    // come from the fixed strings of the three checks below. The DEFAULT gives rows already in the
    // table a value, such as 0 for sc.
    execSql(QStringLiteral("ALTER TABLE VODTABLE ADD COLUMN %1 %2").arg(name, QString::fromLatin1(definition)));
}

void VodDataBase::checkColumnExists() { addColumnUnlessPresent("sc", "INTEGER DEFAULT 0"); }
void VodDataBase::checkColumnExists2() { addColumnUnlessPresent("hostid", "INTEGER DEFAULT 0"); }
void VodDataBase::checkColumnExists3() { addColumnUnlessPresent("cdnlist", "TEXT DEFAULT ''"); }

bool VodDataBase::execSql(const QString& sql, const QList<Value>& params)
{
    if (!db_)
        return false;
    if (auto error = db_->execute(sql, params)) {
        hvkit::log(__func__, __LINE__, QStringLiteral("数据库操作数据失败! ") + error->localizedDescription());
        return false;
    }
    return true;
}

bool VodDataBase::insertVodItem(const downItem& item)
{
    // The table has no unique constraint on downloadid, so this lookup is what keeps one row per
    // lecture. Adding a known lecture again overwrites all its columns, state and downsize
    // included.
    if (searchVodItem(item.strDownloadID))
        return updataVodItem(item);
    // The 19 columns, placeholders and values match by position; a new column needs an entry in
    // all three lists, in updataVodItem() and in itemOf().
    return execSql(QStringLiteral("INSERT INTO VODTABLE (downloadid, donwloadurl, state, vodname, downloadpath, filesize, "
                                  "downsize, llSiteID, llUserID, strUserName, strAlbAddress, sertype, domain, downFlag, "
                                  "starttime, endtime, sc, hostid, cdnlist) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                  "?, ?, ?, ?, ?, ?)"),
                   {Database::text(item.strDownloadID), Database::text(item.strURL), Database::integer(item.state),
                    Database::text(item.name), Database::text(item.tid), Database::text(item.fileSize),
                    Database::text(item.downLoadedSize), Database::text(QString::number(item.llSiteID)),
                    Database::text(QString::number(item.llUserID)), Database::text(item.strUserName),
                    Database::text(item.strAlbAddress), Database::integer(item.nServiceType),
                    Database::text(item.mDomain), Database::integer(item.downFlag), Database::text(item.starttime),
                    Database::text(item.endtime), Database::integer(item.sc), Database::integer(item.hostID),
                    Database::text(item.cdnList)});
}

bool VodDataBase::updataVodItem(const downItem& item)
{
    // The order differs from the insert: sertype follows downFlag here, and downloadid comes last
    // because it belongs to the where clause.
    return execSql(QStringLiteral("UPDATE VODTABLE set donwloadurl=?, state=?, vodname=?, downloadpath=?, filesize=?, "
                                  "downsize=?, llSiteID=?, llUserID=?, strUserName=?, strAlbAddress=?, domain=?, "
                                  "downFlag=?, sertype=?, starttime=?, endtime=?, sc=?, hostid=?, cdnlist=? where "
                                  "downloadid=?"),
                   {Database::text(item.strURL), Database::integer(item.state), Database::text(item.name),
                    Database::text(item.tid), Database::text(item.fileSize), Database::text(item.downLoadedSize),
                    Database::text(QString::number(item.llSiteID)), Database::text(QString::number(item.llUserID)),
                    Database::text(item.strUserName), Database::text(item.strAlbAddress), Database::text(item.mDomain),
                    Database::integer(item.downFlag), Database::integer(item.nServiceType),
                    Database::text(item.starttime), Database::text(item.endtime), Database::integer(item.sc),
                    Database::integer(item.hostID), Database::text(item.cdnList), Database::text(item.strDownloadID)});
}

bool VodDataBase::updataVodState(const QString& downloadID, int state)
{
    return execSql(QStringLiteral("UPDATE VODTABLE set state=? where downloadid=?"),
                   {Database::integer(state), Database::text(downloadID)});
}

bool VodDataBase::updateAllItemState(int fromState, int toState)
{
    // The new state is bound first, the reverse of the argument order: a call with (1, 2) binds 2,
    // then 1, and turns every row in state 1 into state 2.
    return execSql(QStringLiteral("UPDATE VODTABLE SET state=? WHERE state=?"),
                   {Database::integer(toState), Database::integer(fromState)});
}

bool VodDataBase::updataVodDownLoadSize(const QString& downloadID, const QString& downedSize)
{
    // SQLite compares column names without regard to case, so downSize is the downsize column.
    return execSql(QStringLiteral("UPDATE VODTABLE set downSize=? where downloadid=?"),
                   {Database::text(downedSize), Database::text(downloadID)});
}

bool VodDataBase::deleteVod(const QString& downloadID)
{
    // An id that matches no row is no SQL error, so deleting it again still returns true.
    return execSql(QStringLiteral("delete from VODTABLE where downloadid=?"), {Database::text(downloadID)});
}

bool VodDataBase::deleteAllItems()
{
    return execSql(QStringLiteral("DELETE FROM VODTABLE"));
}

QList<downItem> VodDataBase::duceWithSql(const QString& sql, const QList<Value>& params)
{
    QList<downItem> items;
    if (!db_)
        return items;
    const auto rows = db_->query(sql, params);
    // A failed query has no value and gives an empty list, which the caller cannot tell from a
    // query without matches.
    for (const Database::Row& row : rows.value.value_or(Database::Rows()))
        items.append(itemOf(row));
    return items;
}

std::optional<downItem> VodDataBase::searchVodItem(const QString& downloadID)
{
    const QList<downItem> items =
        duceWithSql(QStringLiteral("SELECT * FROM VODTABLE WHERE downloadid=?"), {Database::text(downloadID)});
    if (items.isEmpty())
        return std::nullopt;
    // Should several rows share the id, the last one returned wins.
    return items.last();
}

QList<downItem> VodDataBase::searchAllFiles() { return duceWithSql(QStringLiteral("SELECT * FROM VODTABLE")); }

QList<downItem> VodDataBase::searchUnDownloadItems()
{
    // Takes every state below 3, and 4, whatever downFlag says; only 3, the finished state, is
    // left out of the values 0 to 4.
    return duceWithSql(QStringLiteral("SELECT * FROM VODTABLE WHERE state < 3 OR state = 4"));
}

QList<downItem> VodDataBase::searchAllNeedDownloadItems()
{
    // Selects by the flag alone, so finished lectures are included; searchNeedDownloadItems()
    // leaves them out.
    return duceWithSql(QStringLiteral("SELECT * FROM VODTABLE WHERE downFlag=1"));
}

QList<downItem> VodDataBase::searchNeedDownloadItems()
{
    return duceWithSql(QStringLiteral("SELECT * FROM VODTABLE WHERE state in(0,1,2,4) and downFlag=1"));
}

QList<downItem> VodDataBase::searchUnNeedDownloadItems()
{
    return duceWithSql(QStringLiteral("SELECT * FROM VODTABLE WHERE downFlag=0"));
}

QList<downItem> VodDataBase::searchFinishedItems()
{
    return duceWithSql(QStringLiteral("SELECT * FROM VODTABLE WHERE state=3"));
}
