/*
 * Keeps one SQLite store open for a key and reads and writes three tables in it: the download
 * list, the missing-file lists and the cached responses. The creation statement is given first
 * through setSql, since setKey opens the file and runs that statement at once. The members key_,
 * sql_ and db_ sit behind one recursive lock, so a method holding it may call another that takes
 * it again. Steps that read before they write run as a transaction, whose block works through the
 * static overloads on the database it is handed, not through the manager.
 */
#include "Lumbrix/LumbrixDBManager.h"

#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixShareData.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/KeyedArchiver.h"

#include <QCoreApplication>
#include <QDir>
#include <QVariantList>

using os::store::Database;
using Value = Database::Value;

// playbackID has no unique constraint, so the table itself accepts two rows for one id;
// saveOrUpdateDownloadListModel is what looks for a row before adding one. The insert below leaves
// playbackTitle out, so it stays NULL in new rows.
const QString LumbrixDBManager::kDownloadListSql = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS LumbrixDownloadList (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,title "
    "TEXT,startDownloadTime TEXT,endDownloadTime TEXT,access_token TEXT,duration TEXT,thumb TEXT,idTitle "
    "TEXT,playbackID TEXT,downloadStatus INTEGER,totalFile INTEGER,downloadingNum INTEGER,totalBytesWritten "
    "float,totalBytesExpectedToWrite float,resumeBytes float,playbackTitle TEXT,version TEXT)");
const QString LumbrixDBManager::kDeficiencyListSql = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS LumbrixDeficiencyList (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,playbackID "
    "TEXT,urlList blob)");
const QString LumbrixDBManager::kCachedURLResponseSql = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS LumbrixCachedURLResponse (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,header "
    "TEXT,statusCode INTERGER,timeStamps DATE,url TEXT)");

namespace {

// Lookups go by cache name: an index keeps them from scanning every row.
const QString kUrlIndexSql =
    QStringLiteral("CREATE INDEX IF NOT EXISTS LumbrixCachedURLResponse_url ON LumbrixCachedURLResponse (url)");

// A table name cannot be bound as a parameter and has to be joined into the SQL text, so search
// and deleteFrom let through only these three names.
bool isKnownTable(const QString& table) {
    return table == LumbrixDBManager::kDownloadListTable || table == LumbrixDBManager::kDeficiencyListTable ||
           table == LumbrixDBManager::kCachedURLResponseTable;
}

}  // namespace

void LumbrixDBManager::setSql(const QString& sql) {
    std::lock_guard guard(lock_);
    sql_ = sql;
}

QString LumbrixDBManager::sql() const {
    std::lock_guard guard(lock_);
    return sql_;
}

QString LumbrixDBManager::key() const {
    std::lock_guard guard(lock_);
    return key_;
}

bool LumbrixDBManager::isOpen() const {
    std::lock_guard guard(lock_);
    return db_ != nullptr;
}

// The caller gets its own reference, taken under the lock. If setKey switches stores meanwhile,
// that connection stays alive until the caller lets go of it.
std::shared_ptr<Database> LumbrixDBManager::db() const {
    std::lock_guard guard(lock_);
    return db_;
}

void LumbrixDBManager::setKey(const QString& key) {
    std::lock_guard guard(lock_);
    // Setting "downloadData" twice opens the store once. If the first opening failed, db_ is still
    // null and the second call tries again; an empty key has nothing to retry.
    if (key == key_ && (db_ || key.isEmpty()))
        return;
    key_ = key;
    // The old connection is dropped before the new path is looked at, so a failure further down
    // leaves the manager closed under the new key instead of still writing to the previous store.
    db_.reset();
    const QString offlineFolder = LumbrixTools::stringWithDirectory(LumbrixShareData::share().cachePath());
    // The key names a folder: only a single path component opens a store.
    const QString path = LumbrixOfflineCopy::classDatabasePath(offlineFolder, key);
    if (path.isEmpty()) {
        LUMBRIX_LOG("LumbrixDBManager", "no store for this key");
        return;
    }
    // SQLite does not create missing folders, so the folder has to exist before the open.
    QDir().mkpath(LumbrixOfflineCopy::classFolder(offlineFolder, key));
    std::optional<os::Error> error;
    db_ = Database::open(path, &error);
    if (!db_) {
        LUMBRIX_LOG("LumbrixDBManager", "open failed: %s", qUtf8Printable(error->localizedDescription()));
        return;
    }
    db_->setBusyTimeout(kBusyTimeoutMs);
    createTable(sql_);
}

bool LumbrixDBManager::execute(const QString& sql, const QList<Value>& params) {
    const std::shared_ptr<Database> database = db();
    return database && execute(*database, sql, params);
}

// Database::execute answers an error or nothing, so an engaged optional means failure. True says
// that the statement ran, not that it touched a row.
bool LumbrixDBManager::execute(Database& database, const QString& sql, const QList<Value>& params) {
    if (std::optional<os::Error> error = database.execute(sql, params)) {
        LUMBRIX_LOG("LumbrixDBManager", "%s", qUtf8Printable(error->localizedDescription()));
        return false;
    }
    return true;
}

bool LumbrixDBManager::isExistTable(const QString& table) {
    const std::shared_ptr<Database> database = db();
    if (!database)
        return false;
    const auto rows = database->query(
        QStringLiteral("select name from sqlite_master where type = 'table' and name = ?"), {Database::text(table)});
    return rows && !rows.value->isEmpty() && rows.value->first().text(QStringLiteral("name")) == table;
}

bool LumbrixDBManager::createTable(const QString& sql) {
    std::lock_guard guard(lock_);
    if (sql.isEmpty())
        return execute(kCachedURLResponseSql) && execute(kUrlIndexSql);
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so the column has to be added
    // separately. isExistTable answers false without a store, and lock_ is held throughout, so db_
    // is not null inside this branch.
    if (isExistTable(kDownloadListTable)) {
        // sqlite_master keeps the table's creation text. No row means that the text does not
        // mention version; ALTER TABLE updates that text, so the next opening finds a row and
        // skips the step.
        const auto rows = db_->query(QStringLiteral(
            "select * from sqlite_master where name='LumbrixDownloadList' and sql like '%version%';"));
        if (rows && rows.value->isEmpty()) {
            // Lists of older app versions lack the version column.
            const bool added = execute(QStringLiteral("ALTER TABLE LumbrixDownloadList ADD version TEXT"));
            LUMBRIX_LOG("LumbrixDBManager", "scccccc:%d", added ? 1 : 0);
        }
    }
    return execute(sql);
}

std::optional<Database::Rows> LumbrixDBManager::search(const QString& table, const std::optional<QString>& playbackID) {
    const std::shared_ptr<Database> database = db();
    if (!database)
        return std::nullopt;
    return search(*database, table, playbackID);
}

// Nothing means an unknown table or a failed query, while no match gives an empty list of rows; a
// caller that inserts on no match must tell the two apart.
std::optional<Database::Rows> LumbrixDBManager::search(Database& database, const QString& table,
                                                       const std::optional<QString>& playbackID) {
    if (!isKnownTable(table))
        return std::nullopt;
    QString sql = QStringLiteral("select * from ") + table;
    QList<Value> params;
    if (playbackID) {
        sql += QStringLiteral(" where playbackID = ?");
        params.append(Database::text(*playbackID));
    }
    auto rows = database.query(sql, params);
    if (!rows) {
        LUMBRIX_LOG("LumbrixDBManager", "%s", qUtf8Printable(rows.error->localizedDescription()));
        return std::nullopt;
    }
    return std::move(*rows.value);
}

bool LumbrixDBManager::deleteFrom(const QString& table, const QString& playbackID) {
    // The name is checked before it reaches the SQL, as && stops at an unknown table. Deleting an
    // id without rows still answers true, because execute reports errors and not row counts.
    const bool done = isKnownTable(table) &&
                      execute(QStringLiteral("delete from ") + table + QStringLiteral(" where playbackID = ?"),
                              {Database::text(playbackID)});
    LUMBRIX_LOG("LumbrixDBManager", "%s", done ? "删除成功" : "删除失败");
    return done;
}

std::optional<QStringList> LumbrixDBManager::decodeUrlList(const QByteArray& archive) {
    const QVariant root = os::KeyedArchiver::unarchive(archive);
    if (!root.isValid() || root.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList urls;
    for (const QVariant& url : root.toList()) {
        // One entry that is not a string rejects the whole archive, so a caller does not get a
        // shortened list that looks complete.
        if (url.typeId() != QMetaType::QString)
            return std::nullopt;
        urls.append(url.toString());
    }
    return urls;
}

std::optional<QStringList> LumbrixDBManager::getDeficiencyListWithPlaybackID(const QString& playbackID) {
    const auto rows = search(kDeficiencyListTable, playbackID);
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return decodeUrlList(rows->first().bytes(QStringLiteral("urlList")).value_or(QByteArray()));
}

// Reads the first row, lets edit answer the new list and replaces what was stored. For a stored
// [a, b], taking out a leaves one row with [b]; taking out both leaves no row. No row and a list
// that does not decode both start as an empty list. An error is returned rather than logged, so
// transaction() receives it and the caller logs it.
std::optional<os::Error> LumbrixDBManager::editDeficiencyList(Database& database, const QString& playbackID,
                                                              const DeficiencyEdit& edit) {
    const auto rows = database.query(QStringLiteral("select * from LumbrixDeficiencyList where playbackID = ?"),
                                     {Database::text(playbackID)});
    if (!rows)
        return rows.error;
    QStringList urls;
    if (!rows.value->isEmpty())
        urls = decodeUrlList(rows.value->first().bytes(QStringLiteral("urlList")).value_or(QByteArray()))
                   .value_or(QStringList());
    const std::optional<QStringList> edited = edit(urls);
    // Leaving before the delete is what keeps the stored row untouched; it is not an error, so the
    // block ends normally.
    if (!edited)
        return std::nullopt;
    if (auto failed = database.execute(QStringLiteral("delete from LumbrixDeficiencyList where playbackID = ?"),
                                       {Database::text(playbackID)}))
        return failed;
    if (edited->isEmpty())
        return std::nullopt;
    const QByteArray archive = os::KeyedArchiver::archivedData(QVariant(*edited));
    return database.execute(QStringLiteral("insert into LumbrixDeficiencyList (urlList,playbackID) values (?,?)"),
                            {Database::blob(archive), Database::text(playbackID)});
}

// With [a] stored, saving a sets listed, makes the edit answer nothing and returns false without a
// log line; saving b writes [a, b] and returns true. False also covers a closed store and a failed
// write.
bool LumbrixDBManager::saveDeficiencyUrlString(const QString& url, const QString& playbackID) {
    std::lock_guard guard(lock_);
    if (!db_)
        return false;
    bool listed = false;
    // Read, extend and rewrite the list as one step: another store user
    // (the page's protocol, another process) may add to it meanwhile.
    const std::optional<os::Error> error = db_->transaction([&](Database& database) -> std::optional<os::Error> {
        return editDeficiencyList(database, playbackID, [&](QStringList urls) -> std::optional<QStringList> {
            if (urls.contains(url)) {
                listed = true;
                return std::nullopt;
            }
            urls.append(url);
            return urls;
        });
    });
    const bool added = !error && !listed;
    if (error)
        LUMBRIX_LOG("LumbrixDBManager", "%s", qUtf8Printable(error->localizedDescription()));
    if (!listed)
        LUMBRIX_LOG("LumbrixDBManager", "%s", added ? "缺失数据成功插入" : "缺失数据Could not cache the response. 插入数据失败");
    return added;
}

// Addresses that are not listed are passed over and the answer is still true, since it tells only
// whether the transaction went through. removeAll also takes out repeated entries of one address.
bool LumbrixDBManager::removeDeficiencyUrlStrings(const QStringList& urls, const QString& playbackID) {
    std::lock_guard guard(lock_);
    if (!db_)
        return false;
    // One step, as saving: an address listed meanwhile stays.
    const std::optional<os::Error> error = db_->transaction([&](Database& database) -> std::optional<os::Error> {
        return editDeficiencyList(database, playbackID, [&](QStringList listed) -> std::optional<QStringList> {
            for (const QString& url : urls)
                listed.removeAll(url);
            return listed;
        });
    });
    if (error)
        LUMBRIX_LOG("LumbrixDBManager", "%s", qUtf8Printable(error->localizedDescription()));
    LUMBRIX_LOG("LumbrixDBManager", "%s", error ? "删除失败" : "删除成功");
    return !error;
}

bool LumbrixDBManager::saveUrlCacheModel(const LumbrixUrlCacheModel& model) {
    std::lock_guard guard(lock_);
    if (model.statusCode != 200)
        return false;
    // model.url must already be the hashed name: it is stored as given, while
    // getUrlCacheModelWithString hashes the address before it compares. The url index is not
    // unique, so a second save under the same name adds another row.
    const bool inserted =
        execute(QStringLiteral("insert into LumbrixCachedURLResponse (header,statusCode,timeStamps,url) values (?,?,?,?)"),
                {Database::text(QString::fromUtf8(model.header)), Database::integer(model.statusCode),
                 Database::real(model.timestamp), Database::text(model.url)});
    LUMBRIX_LOG("LumbrixDBManager", "%s", inserted ? "成功插入" : "Could not cache the response. 插入数据失败");
    return inserted;
}

std::optional<LumbrixUrlCacheModel> LumbrixDBManager::getUrlCacheModelWithString(const QString& url) {
    const std::shared_ptr<Database> database = db();
    if (!database)
        return std::nullopt;
    const auto rows = database->query(QStringLiteral("select * from LumbrixCachedURLResponse where url = ?"),
                                      {Database::text(LumbrixTools::MD5Hash(url))});
    if (!rows || rows.value->isEmpty())
        return std::nullopt;
    const Database::Row& row = rows.value->first();
    LumbrixUrlCacheModel model;
    // The header is stored through fromUtf8 and comes back through toUtf8, so its bytes survive
    // unchanged only if they are valid UTF-8.
    model.header = row.text(QStringLiteral("header")).value_or(QString()).toUtf8();
    model.statusCode = int(row.integer(QStringLiteral("statusCode")));
    model.timestamp = row.real(QStringLiteral("timeStamps"));
    model.url = row.text(QStringLiteral("url")).value_or(QString());
    return model;
}

bool LumbrixDBManager::saveDownloadListModel(const LumbrixDownloadListModel& model) {
    const std::shared_ptr<Database> database = db();
    return database && saveDownloadListModel(*database, model);
}

// Adds a row without looking for one with the same id. The values are matched by position, so a
// new column needs its name, its question mark and its value at the same place in the three lists.
bool LumbrixDBManager::saveDownloadListModel(Database& database, const LumbrixDownloadListModel& model) {
    QString version = model.version.value_or(QString());
    if (version.isEmpty())
        version = QCoreApplication::applicationVersion();
    const bool inserted = execute(database,
        QStringLiteral("insert into LumbrixDownloadList (title,startDownloadTime,endDownloadTime,access_token,duration,"
                       "thumb,idTitle,playbackID,downloadStatus,totalFile,downloadingNum,totalBytesWritten,"
                       "totalBytesExpectedToWrite,resumeBytes,version) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {Database::text(model.title.value_or(QStringLiteral(""))),
         Database::text(model.startDownloadTime.value_or(QStringLiteral(""))),
         Database::text(model.endDownloadTime.value_or(QStringLiteral(""))),
         Database::text(model.access_token.value_or(QStringLiteral(""))),
         Database::text(model.duration.value_or(QStringLiteral(""))),
         Database::text(model.thumb.value_or(QStringLiteral(""))),
         Database::text(model.idTitle.value_or(QStringLiteral(""))),
         Database::text(model.playbackID.value_or(QStringLiteral(""))),
         Database::integer(model.downloadStatus.value_or(0)), Database::integer(model.totalFile.value_or(0)),
         Database::integer(model.downloadingNum.value_or(0)), Database::real(model.totalBytesWritten.value_or(0)),
         Database::real(model.totalBytesExpectedToWrite.value_or(0)), Database::real(model.resumeBytes.value_or(0)),
         Database::text(version.isNull() ? QStringLiteral("") : version)});
    LUMBRIX_LOG("LumbrixDBManager", "%s", inserted ? "success成功" : "fail失败");
    return inserted;
}

bool LumbrixDBManager::updataDownloadListModel(const LumbrixDownloadListModel& model, const QString& playbackID) {
    const std::shared_ptr<Database> database = db();
    return database && updataDownloadListModel(*database, model, playbackID);
}

// Builds the SET part from the fields that hold a value. With title "x" and downloadStatus 2 the
// text is "title = ?,downloadStatus = ?" and the values are x, 2 and, last, the id for the where
// clause. True says that no statement failed, even when no row has that id.
bool LumbrixDBManager::updataDownloadListModel(Database& database, const LumbrixDownloadListModel& model,
                                               const QString& playbackID) {
    QStringList sets;
    QList<Value> params;
    // Both helpers append a column and its value together; placeholders are matched by position,
    // so the two lists must grow in step.
    auto text = [&](const char* column, const std::optional<QString>& value) {
        if (!value)
            return;
        sets.append(QLatin1String(column) + QStringLiteral(" = ?"));
        params.append(Database::text(value->isNull() ? QStringLiteral("") : *value));
    };
    auto number = [&](const char* column, const auto& value) {
        if (!value)
            return;
        sets.append(QLatin1String(column) + QStringLiteral(" = ?"));
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, double>)
            params.append(Database::real(*value));
        else
            params.append(Database::integer(*value));
    };
    text("title", model.title);
    text("startDownloadTime", model.startDownloadTime);
    text("endDownloadTime", model.endDownloadTime);
    text("access_token", model.access_token);
    text("duration", model.duration);
    text("thumb", model.thumb);
    text("idTitle", model.idTitle);
    number("downloadStatus", model.downloadStatus);
    number("totalFile", model.totalFile);
    number("downloadingNum", model.downloadingNum);
    number("totalBytesWritten", model.totalBytesWritten);
    number("totalBytesExpectedToWrite", model.totalBytesExpectedToWrite);
    number("resumeBytes", model.resumeBytes);
    text("version", model.version);
    if (sets.isEmpty())
        return true;  // nothing to change
    params.append(Database::text(playbackID));
    const bool updated = execute(database,
        QStringLiteral("UPDATE LumbrixDownloadList SET ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where playbackID = ?"),
        params);
    LUMBRIX_LOG("LumbrixDBManager", "%s", updated ? "成功success" : "fail失败");
    return updated;
}

std::optional<LumbrixDownloadListModel> LumbrixDBManager::getDownloadListModelWithPlaybackID(const QString& playbackID) {
    const auto rows = search(kDownloadListTable, playbackID);
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return LumbrixDownloadListModel::fromRow(rows->first());
}

// lock_ is held while the block runs on the database's queue, so a call there to a method that
// takes lock_ could wait for this thread while this thread waits for the block.
bool LumbrixDBManager::saveOrUpdateDownloadListModel(const LumbrixDownloadListModel& model, const QString& playbackID) {
    std::lock_guard guard(lock_);
    if (!db_)
        return false;
    bool written = false;
    // One row per id: the look and the write are one step for every user of the file.
    // The block runs on the database's queue: it uses only the database it is given.
    db_->transaction([&](Database& database) -> std::optional<os::Error> {
        const auto rows = search(database, kDownloadListTable, playbackID);
        if (rows && !rows->isEmpty()) {
            written = updataDownloadListModel(database, model, playbackID);
        } else {
            // The copy lets the new row carry the playbackID argument, whatever model.playbackID
            // holds, so the next look by that id finds it.
            LumbrixDownloadListModel row = model;
            row.playbackID = playbackID;
            // A failed look lands here too; testing rows keeps it from inserting, since the id may
            // already have a row.
            written = rows && saveDownloadListModel(database, row);
            LUMBRIX_LOG("LumbrixDBManager", "result:%d", written ? 1 : 0);
        }
        return written ? std::nullopt
                       : std::optional<os::Error>(os::Error(QStringLiteral("LumbrixDBManager"), 1, {}));
    });
    return written;
}
