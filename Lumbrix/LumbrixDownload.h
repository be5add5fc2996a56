#pragma once

#include "Lumbrix/LumbrixDownloadListModel.h"
#include "Lumbrix/LumbrixSaveData.h"
#include "os/foundation/Timer.h"
#include "os/net/DownloadSession.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The notification that ends every run of a LumbrixDownload (finished,
// paused, refused, failed): user info "downloadKey" = the playback id.
inline const QString LBFinishDownload = QStringLiteral("LBFinishDownload");

// Downloads one recorded class for offline viewing: its description, then
// its files one at a time (page files into the class's response store,
// media files under their MD5 names), each landed through a temporary name
// and renamed when whole; the stores are flushed to the disk once, when
// the run ends, not after every file; keeping the class's download record
// up to date and reporting "download:status" and "download:progress". A
// media file in progress lives in its ".part" beside its final name with a
// resume record (address, validators, bytes) at videoTmp/MD5(file key), so
// a later run, even after the process was killed, continues it with Range
// and If-Range. Main thread; a run ends with LBFinishDownload exactly once.
class LumbrixDownload : public std::enable_shared_from_this<LumbrixDownload> {
public:
    using Callback = std::function<void(const QVariantMap& params, const QString& name)>;

    LumbrixDownload();
    ~LumbrixDownload();
    LumbrixDownload(const LumbrixDownload&) = delete;
    LumbrixDownload& operator=(const LumbrixDownload&) = delete;

    void setDataManager2(std::shared_ptr<LumbrixSaveData> listStore) { dataManager2_ = std::move(listStore); }
    void setUserAgent(const QString& userAgent) { userAgent_ = userAgent; }
    void setDownloadCallback(Callback callback) { downloadCallback_ = std::move(callback); }

    // Starts the run for the playback `key` with its provider access token.
    void downloadAccessToken(const QString& accessToken, const QString& key);
    // Ends the run: the record says 3, a media file keeps its ".part" and
    // resume record, LBFinishDownload follows.
    void pause();
    // Stops every transfer without a word (the manager's teardown of a run).
    void cancelTransfers();

    // The description reply, parsed or as raw JSON bytes.
    void dealWithData(const QJsonObject& reply, const QString& accessToken);
    void dealWithBytes(const QByteArray& reply, const QString& accessToken);

    const QString& key() const { return key_; }
    int downloadStatus() const { return downloadStatus_; }
    bool isPaused() const { return isPaused_; }
    const QStringList& files() const { return urlStringsArray1_; }

    // The resume record of an interrupted media file.
    struct ResumeRecord {
        QString address;
        QString etag;
        QString lastModified;
        qint64 bytes = 0;
        static std::optional<ResumeRecord> read(const QString& path);
        bool write(const QString& path) const;
        QString validator() const { return etag.isEmpty() ? lastModified : etag; }
    };

private:
    void userDefaultUpdateData(const QVariant& value, const QString& name);
    void updateRecord(const LumbrixDownloadListModel& update);
    void afterResume(int index);
    LumbrixDownloadListModel getDownloadListModel();
    void block(const QVariantMap& params, const QString& name);
    void fail(bool postFinish);
    void postFinish();
    void scan(int from);
    void fetchPage(int index);
    void fetchMedia(int index);
    void pageLanded(int index, const QString& landed, const os::net::DownloadSession::Head& head);
    void fileDone(qint64 bytes);
    void transferFailed(const os::Error& error, const QString& url);
    void finishDownload();
    void sendPing();
    qint64 downloadedFigure(qint64 current) const;
    QString offlineFolder() const;

    QString key_;
    QString accessToken_;
    int num_ = 1;
    int pn_ = 0;
    bool isPaused_ = false;
    bool finished_ = false;  // LBFinishDownload posted for this run
    int cachePath_ = 0;
    int downloadStatus_ = 0;
    std::shared_ptr<LumbrixSaveData> dataManager2_;
    std::unique_ptr<LumbrixSaveData> dataManager_;
    os::net::DownloadTaskPtr downloadTask1_;
    Callback downloadCallback_;
    QString userAgent_;
    QStringList urlStringsArray1_;
    QStringList markVideosArray_;
    qint64 totalBytes_ = 0;  // bytes of the current file on disk
    qint64 totalBytesWritten_ = 0;
    qint64 totalBytesExpectedToWrite_ = 0;
    QVariantMap user_;
    std::shared_ptr<os::Timer> logTimer_;
    std::unique_ptr<os::net::DownloadSession> session_;
};
