#pragma once

#include "Lumbrix/LumbrixDBManager.h"
#include "Lumbrix/LumbrixDownloadListModel.h"
#include "Lumbrix/LumbrixUrlCacheModel.h"
#include "os/net/HttpClient.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// The offline side's one storage interface: each user makes its own facade,
// sets key, statement, model name and the download flag, then saves and
// looks up cached responses (bodies as files beside the store), download
// records and missing-file addresses. Calls of one facade are serialised;
// facades meet only in the store files. Thread-safe.
//
//   user                       sql                    key            download
//   download manager, API      kDownloadListSql       "downloadData" false
//   one playback download      (none)                 playback id    true
//   missing-file download      (none)                 playback id    true
//   URL protocol, one request  (none)                 (class played) false
//   URL protocol, failures     kDeficiencyListSql     "downloadData" false
class LumbrixSaveData {
public:
    LumbrixSaveData() = default;
    LumbrixSaveData(const LumbrixSaveData&) = delete;
    LumbrixSaveData& operator=(const LumbrixSaveData&) = delete;

    void setKey(const QString& key);
    QString key() const;
    void setSql(const QString& sql);
    QString sql() const;
    // "LumbrixModel" and "LumbrixDownloadModel" also name the entity.
    void setModelName(const QString& modelName);
    QString modelName() const;
    QString entityName() const;
    // The download side: lookups use the current key forms only (no older
    // forms, no plain-http retry).
    void setDownload(bool download);
    bool download() const;

    // The body and the response of the next saveModelWithUrlString().
    void setMutableData(const QByteArray& data);
    QByteArray mutableData() const;
    void setResponse(const os::net::Response& response);

    // Made on first use; an empty key then becomes the class being played
    // (LumbrixTools::playbackID).
    LumbrixDBManager& dbManager();

    // Cached responses (playback stores).
    // Stores mutableData() and the response under the address's cache key;
    // anything but a 200 answer writes nothing.
    void saveModelWithUrlString(const QString& url);
    // Where saveModelWithUrlString(url) keeps the body: a download lands the
    // file there itself (through a temporary name), then saves its row
    // with saveLandedModelWithUrlString(). Empty for an unusable key or
    // address. Opens no store.
    QString bodyPathForUrlString(const QString& url);
    // The row for a body already at bodyPathForUrlString(url), from the
    // response set beforehand; anything but a 200 answer removes the body.
    bool saveLandedModelWithUrlString(const QString& url);
    // The stored response with its body; nothing when no row, or no body
    // file, exists for the address.
    std::optional<LumbrixUrlCacheModel> getModelWithUrlString(const QString& url);
    // Whether a download already holds the address: its row, and its body
    // file on the disk (not read). The download's own key form only.
    bool hasLandedModelWithUrlString(const QString& url);
    // The cache keys a page's lookup of `url` tries in the store of
    // `classKey`, in order (the older search for the room page aside).
    static QStringList cacheKeysOf(const QString& classKey, const QString& url);
    // Every stored response's row (no bodies).
    QList<LumbrixUrlCacheModel> storedResponses();

    // The store's writes are not flushed to the disk one by one (a kill
    // loses nothing; a power loss may lose the last of them); flush()
    // writes everything so far to the disk at once. For one store file,
    // for the rest of the process.
    bool writeWithoutFlush();
    bool flush();
    // `model` when given, else the record of the first of the address's
    // older forms that is stored (with its body).
    std::optional<LumbrixUrlCacheModel> getModelWithTempUrlStr(const QString& url,
                                                               const std::optional<LumbrixUrlCacheModel>& model);
    // Whether lookups of the class `key` use the older key forms: set when
    // the older search found that class's page.
    static bool usesOlderForms(const QString& key);
    // Tests and SDK shutdown: no class uses the older forms.
    static void resetOlderForms();

    // Download list (list store).
    bool saveDownloadListModel(const LumbrixDownloadListModel& model, const QString& playbackID);
    // Writes the set fields of an existing row in one statement; an unknown
    // id changes nothing (and is no failure).
    bool updateDownloadListModel(const LumbrixDownloadListModel& model, const QString& playbackID);
    std::optional<LumbrixDownloadListModel> getDownloadListModelWithPlaybackID(const QString& playbackID);
    QList<LumbrixDownloadListModel> getDownloadList();
    static QList<LumbrixDownloadListModel> getModelsWithResultSet(const os::store::Database::Rows& rows);
    bool deleteDownloadListModelWithPlaybackID(const QString& playbackID);

    // Missing files (list store).
    bool saveUrlString(const QString& url, const QString& playbackID);
    std::optional<QStringList> getDeficiencyListWithPlaybackID(const QString& playbackID);
    // Playback id to its missing addresses; rows that do not decode are left out.
    QMap<QString, QStringList> getDeficiencyDict();
    bool deleteDeficiencyFile(const QString& playbackID);
    // Takes the addresses out of the playback's list (those listed since
    // stay); the row goes once nothing is left.
    bool deleteDeficiencyUrlStrings(const QStringList& urls, const QString& playbackID);

private:
    std::optional<LumbrixUrlCacheModel> withBody(std::optional<LumbrixUrlCacheModel> model);
    QString bodyPath(const QString& cacheName) const;

    mutable std::recursive_mutex lock_;
    QString key_;
    QString sql_;
    QString modelName_;
    QString entityName_;
    bool download_ = false;
    QByteArray mutableData_;
    std::optional<os::net::Response> response_;
    std::unique_ptr<LumbrixDBManager> dbManager_;
    // The offline folder of the bodies, for the location and data root it was made for.
    mutable QString offlineFolder_;
    mutable int offlineChoice_ = -1;
    mutable QString offlineRoot_;
};
