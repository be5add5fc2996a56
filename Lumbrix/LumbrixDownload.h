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
// and renamed when whole; keeping the class's download record up to date
// and reporting "download:status" and "download:progress". Once the run
// has its write queue (from its first file on), every write of the run (a
// landed page's row, the record, the resume record, the thumbnail's copy)
// goes on it in order while the next file transfers, the class's store is
// opened there, and a read that must see those writes (the stored rows,
// the record at the finish) goes through it and answers on the main
// thread: the main thread never waits for them. The run's end flushes the
// stores to the disk once, on that queue, then posts LBFinishDownload, so
// whoever reads after it sees every write.
// A media file in progress lives in its ".part" beside its final name with
// a resume record (address, validators, bytes) at videoTmp/MD5(file key),
// so a later run, even after the process was killed, continues it with
// Range and If-Range. Main thread; a run ends with LBFinishDownload exactly
// once. Dropping the object waits for its queued writes: its owner may
// delete the class's folder or read its record right after.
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
    // Stops every transfer without a word (the manager's teardown of a run);
    // queued writes still land.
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
    // The record as it stands after every write queued so far, handed to
    // `answer` on the main thread (at once while the run has no queue; not
    // at all once the object is gone).
    void readRecord(std::function<void(const LumbrixDownloadListModel&)> answer);
    void startWith(const LumbrixDownloadListModel& model, const QString& accessToken);
    void finishWith(const LumbrixDownloadListModel& model);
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
    // The run's serial queue of writes, made on first use.
    const std::shared_ptr<os::Queue>& writeQueue();
    // Waits until the queued writes are done (teardown only).
    void settle();
    // Makes the folder of `file` unless this run made it already.
    void makeFolderOf(const QString& file);
    void readLanded(int from);
    bool hasLanded(const QString& url);
    void transferFailed(const os::Error& error, const QString& url);
    void finishDownload();
    void sendPing();
    qint64 downloadedFigure(qint64 current) const;

    QString key_;
    QString accessToken_;
    int num_ = 1;
    int pn_ = 0;
    bool isPaused_ = false;
    bool finished_ = false;  // LBFinishDownload posted for this run
    int cachePath_ = 0;
    // The offline folder, made once per run.
    QString offlineFolder_;
    QSet<QString> madeFolders_;
    int downloadStatus_ = 0;
    std::shared_ptr<LumbrixSaveData> dataManager2_;
    std::unique_ptr<LumbrixSaveData> dataManager_;
    // The landed pages' rows, written on writeQueue_ only (a facade of its
    // own: lookups on the main thread never wait for its writes).
    std::shared_ptr<LumbrixSaveData> rowStore_;
    std::shared_ptr<os::Queue> writeQueue_;
    // Cache names of the rows stored when the run began, read once per run
    // (none for a class whose store did not exist).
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
