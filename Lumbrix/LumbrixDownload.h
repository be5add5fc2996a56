#pragma once

#include "Lumbrix/LumbrixDownloadListModel.h"
#include "Lumbrix/LumbrixSaveData.h"
#include "os/foundation/Timer.h"
#include "os/net/DownloadSession.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// The notification that ends every run of a LumbrixDownload (finished,
// paused, refused, failed): user info "downloadKey" = the playback id.
inline const QString LBFinishDownload = QStringLiteral("LBFinishDownload");

// Downloads one recorded class for offline viewing: its description, then
// its files in order, each landing in its turn (page files into the
// class's response store, a few of them on the wire at once,
// media files under their MD5 names), each landed through a temporary name
// and renamed when whole; the stores are flushed to the disk once, when
// the run ends, not after every file; keeping the class's download record
// up to date and reporting "download:status" and "download:progress". A
// landed page's row and the record's position after it are written on a
// queue of the run's own, in order, while the next file transfers; every
// other read or write of the stores, and the run's end, waits for them. A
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
    // A page on the wire, asked for in its turn or ahead of it.
    struct PageFetch {
        os::net::DownloadTaskPtr task;
        QString destination;
        os::net::DownloadSession::Head head;
        bool done = false;
        std::optional<os::Error> error;
    };
    std::shared_ptr<PageFetch> startPage(int index);  // null: the store cannot key it
    void fetchAhead(int index);
    // The page's turn has come and it ended: it lands, or the run fails.
    void pageTurn(int index);
    // Cancels the pages on the wire.
    void dropPages();
    void fetchMedia(int index);
    void pageLanded(int index, const QString& landed, const os::net::DownloadSession::Head& head);
    void fileDone(qint64 bytes);
    // The record's position and bytes once the current file is whole.
    LumbrixDownloadListModel advancePast(qint64 bytes);
    LumbrixSaveData& rowStore();
    // Waits until the queued rows and record updates are written.
    void settle();
    bool hasLanded(const QString& url);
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
    // The landed pages' rows, written on rowQueue_ only (a facade of its
    // own: lookups on the main thread never wait for its writes).
    std::shared_ptr<LumbrixSaveData> rowStore_;
    std::shared_ptr<os::Queue> rowQueue_;
    // Cache names of the rows stored when the run began, read once per run.
    QSet<QString> landedNames_;
    bool landedRead_ = false;
    os::net::DownloadTaskPtr downloadTask1_;
    // Pages on the wire by index, the current one and a few after it.
    static constexpr int kPagesInFlight = 4;
    std::map<int, std::shared_ptr<PageFetch>> pages_;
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
