#pragma once

#include "Lumbrix/LumbrixDownloadListModel.h"
#include "Lumbrix/LumbrixUrlCacheModel.h"
#include "os/store/Database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// One offline store: "offline.sqlite" in the folder named by its key inside
// the offline folder (LumbrixShareData::cachePath chooses it). The list store
// ("downloadData") holds the download list and the missing-file lists; a
// playback store (key = playback id) holds the room page's cached responses.
//
// Every manager of one file shares the process's one connection to it, which
// waits up to 2 s for another process (the sqlite3 program) to let go of the
// file. Values are bound, never written into the SQL text. Operations answer
// true/false or a record/nothing and log their outcome.
class LumbrixDBManager {
public:
    static inline const QString kListStoreKey = QStringLiteral("downloadData");
    static inline const QString kDownloadListTable = QStringLiteral("LumbrixDownloadList");
    static inline const QString kDeficiencyListTable = QStringLiteral("LumbrixDeficiencyList");
    static inline const QString kCachedURLResponseTable = QStringLiteral("LumbrixCachedURLResponse");
    // The creation statements, as older stores were made by them.
    static const QString kDownloadListSql;
    static const QString kDeficiencyListSql;
    static const QString kCachedURLResponseSql;
    static constexpr int kBusyTimeoutMs = 2000;

    LumbrixDBManager() = default;
    LumbrixDBManager(const LumbrixDBManager&) = delete;
    LumbrixDBManager& operator=(const LumbrixDBManager&) = delete;

    // The creation statement run when the store opens; empty: the cached
    // responses' table.
    void setSql(const QString& sql);
    QString sql() const;
    // Opens the store of `key` (a single path component; any other key
    // leaves the manager closed) unless it is the key already set.
    void setKey(const QString& key);
    QString key() const;
    bool isOpen() const;
    std::shared_ptr<os::store::Database> db() const;

    // Runs `sql` (empty: the cached responses' table), first adding the
    // "version" column to a download list that lacks it.
    bool createTable(const QString& sql);
    bool isExistTable(const QString& table);

    // All rows of one of the tables above, or those of one playback id.
    std::optional<os::store::Database::Rows> search(const QString& table, const std::optional<QString>& playbackID = {});
    bool deleteFrom(const QString& table, const QString& playbackID);

    // Missing files (list store).
    // False when the address is already listed for the playback.
    bool saveDeficiencyUrlString(const QString& url, const QString& playbackID);
    // Takes `urls` out of the playback's list; the row goes once it is empty.
    bool removeDeficiencyUrlStrings(const QStringList& urls, const QString& playbackID);
    std::optional<QStringList> getDeficiencyListWithPlaybackID(const QString& playbackID);
    // The addresses of an archived list; nullopt when it does not decode.
    static std::optional<QStringList> decodeUrlList(const QByteArray& archive);

    // Cached responses (playback store). Only status 200 is stored.
    bool saveUrlCacheModel(const LumbrixUrlCacheModel& model);
    // The first row for the cache key `url` (hashed here), without body.
    std::optional<LumbrixUrlCacheModel> getUrlCacheModelWithString(const QString& url);

    // Download list (list store). An insert fills unset texts with "" and
    // unset numbers with 0, and an unset version with the app's version.
    bool saveDownloadListModel(const LumbrixDownloadListModel& model);
    // Writes exactly the fields that are set (playbackID never).
    bool updataDownloadListModel(const LumbrixDownloadListModel& model, const QString& playbackID);
    std::optional<LumbrixDownloadListModel> getDownloadListModelWithPlaybackID(const QString& playbackID);
    // Inserts, or updates the row of `playbackID`, in one transaction.
    bool saveOrUpdateDownloadListModel(const LumbrixDownloadListModel& model, const QString& playbackID);

private:
    bool execute(const QString& sql, const QList<os::store::Database::Value>& params = {});
    // On a given database: inside a transaction's block (the database's own
    // queue), where the manager's lock is not taken.
    static bool execute(os::store::Database& database, const QString& sql,
                        const QList<os::store::Database::Value>& params = {});
    static std::optional<os::store::Database::Rows> search(os::store::Database& database, const QString& table,
                                                           const std::optional<QString>& playbackID);
    // Rewrites the missing-file list of `playbackID` as `edit` answers it
    // (nothing: unchanged; empty: the row goes), inside a transaction.
    using DeficiencyEdit = std::function<std::optional<QStringList>(QStringList listed)>;
    static std::optional<os::Error> editDeficiencyList(os::store::Database& database, const QString& playbackID,
                                                       const DeficiencyEdit& edit);
    static bool saveDownloadListModel(os::store::Database& database, const LumbrixDownloadListModel& model);
    static bool updataDownloadListModel(os::store::Database& database, const LumbrixDownloadListModel& model,
                                        const QString& playbackID);

    mutable std::recursive_mutex lock_;
    QString key_;
    QString sql_;
    std::shared_ptr<os::store::Database> db_;
};
