#include "Lumbrix/LumbrixDownload.h"

#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixSDKHttpServer.h"
#include "Lumbrix/LumbrixShareData.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixUrlManager.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr auto kPingInterval = std::chrono::seconds(60);

qint64 fileSize(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

}  // namespace

std::optional<LumbrixDownload::ResumeRecord> LumbrixDownload::ResumeRecord::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    ResumeRecord record;
    record.address = object.value("address").toString();
    record.etag = object.value("etag").toString();
    record.lastModified = object.value("lastModified").toString();
    record.bytes = qint64(object.value("bytes").toDouble());
    if (record.address.isEmpty())
        return std::nullopt;
    return record;
}

bool LumbrixDownload::ResumeRecord::write(const QString& path) const {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QJsonObject object{{"address", address}, {"etag", etag}, {"lastModified", lastModified},
                             {"bytes", double(bytes)}};
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) >= 0 &&
           file.commit();
}

LumbrixDownload::LumbrixDownload() = default;

LumbrixDownload::~LumbrixDownload() {
    if (logTimer_)
        logTimer_->cancel();
    // The owner drops a run before it deletes the class's folder or reads
    // its record (a pause of all, a delete, the manager's end): what the
    // run queued lands first. After LBFinishDownload nothing is left.
    settle();
}

void LumbrixDownload::settle() {
    if (writeQueue_)
        writeQueue_->sync([] {});
}

const std::shared_ptr<os::Queue>& LumbrixDownload::writeQueue() {
    if (!writeQueue_)
        writeQueue_ = os::makeSerialQueue(QStringLiteral("LumbrixDownload writes ") + key_);
    return writeQueue_;
}

void LumbrixDownload::makeFolderOf(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    if (madeFolders_.contains(folder))
        return;
    if (QDir().mkpath(folder))
        madeFolders_.insert(folder);
}

LumbrixSaveData& LumbrixDownload::rowStore() {
    if (!rowStore_) {
        rowStore_ = std::make_shared<LumbrixSaveData>();
        rowStore_->setModelName(QStringLiteral("LumbrixModel"));
        rowStore_->setKey(key_);
        rowStore_->setDownload(true);
        // Opened (made, for a new class) on the queue: the first pages go
        // on the wire meanwhile. Flushed once, when the run ends.
        writeQueue()->async([rows = rowStore_] { rows->writeWithoutFlush(); });
    }
    return *rowStore_;
}

void LumbrixDownload::block(const QVariantMap& params, const QString& name) {
    if (downloadCallback_)
        downloadCallback_(params, name);
}

void LumbrixDownload::readRecord(std::function<void(const LumbrixDownloadListModel&)> answer) {
    const auto read = [](const std::shared_ptr<LumbrixSaveData>& list, const QString& key) {
        if (list)
            if (auto model = list->getDownloadListModelWithPlaybackID(key))
                return *model;
        return LumbrixDownloadListModel();
    };
    if (!writeQueue_) {
        answer(read(dataManager2_, key_));
        return;
    }
    writeQueue_->async([read, list = dataManager2_, key = key_, weak = weak_from_this(), answer = std::move(answer)] {
        const LumbrixDownloadListModel model = read(list, key);
        os::dispatchMain([weak, answer, model] {
            if (auto self = weak.lock())
                answer(model);
        });
    });
}

// One field of the class's record, written at once; unknown ids change nothing.
void LumbrixDownload::userDefaultUpdateData(const QVariant& value, const QString& name) {
    LumbrixDownloadListModel update;
    if (name == "totalSize")
        update.totalBytesExpectedToWrite = value.toDouble();
    else if (name == "downloadStatus")
        update.downloadStatus = value.toInt();
    else if (name == "downloadingNum")
        update.downloadingNum = value.toInt();
    else if (name == "resumeBytes")
        update.resumeBytes = value.toDouble();
    else if (name == "totalFile")
        update.totalFile = value.toInt();
    else if (name == "downloadedSize")
        update.totalBytesWritten = value.toDouble();
    else if (value.isValid()) {
        const QString text = value.toString();
        if (name == "duration") update.duration = text;
        else if (name == "idTitle") update.idTitle = text;
        else if (name == "thumb") update.thumb = text;
        else if (name == "endDownloadTime") update.endDownloadTime = text;
    }
    updateRecord(update);
}

// Several fields of the record in one statement, with no read before it:
// an UPDATE of an unknown id changes nothing.
void LumbrixDownload::updateRecord(const LumbrixDownloadListModel& update) {
    if (key_.isEmpty() || !dataManager2_)
        return;
    if (writeQueue_) {
        // Behind the run's earlier writes, in their order: the main thread
        // never waits for the store here.
        writeQueue_->async([list = dataManager2_, key = key_, update] {
            LUMBRIX_LOG("LumbrixDownload", "%d", list->updateDownloadListModel(update, key) ? 1 : 0);
        });
        return;
    }
    LUMBRIX_LOG("LumbrixDownload", "%d", dataManager2_->updateDownloadListModel(update, key_) ? 1 : 0);
}

void LumbrixDownload::downloadAccessToken(const QString& accessToken, const QString& key) {
    if (accessToken.isEmpty() || !LumbrixOfflineCopy::isValidPlaybackID(key))
        return;
    markVideosArray_.clear();
    pn_ = 0;
    num_ = 1;
    isPaused_ = false;
    finished_ = false;
    landedRead_ = false;
    cachePath_ = LumbrixShareData::share().cachePath();
    offlineFolder_ = LumbrixTools::stringWithDirectory(cachePath_);
    madeFolders_.clear();
    key_ = key;
    accessToken_ = accessToken;
    // Each step's record update is flushed with the run's end, not on its own.
    if (dataManager2_)
        dataManager2_->writeWithoutFlush();
    readRecord([this, accessToken](const LumbrixDownloadListModel& model) { startWith(model, accessToken); });
}

void LumbrixDownload::startWith(const LumbrixDownloadListModel& model, const QString& accessToken) {
    totalBytesWritten_ = qint64(model.totalBytesWritten.value_or(0));
    totalBytesExpectedToWrite_ = qint64(model.totalBytesExpectedToWrite.value_or(0));
    userDefaultUpdateData(2, "downloadStatus");
    if (downloadStatus_ != 2)
        block({{"playbackID", key_},
               {"downloadStatus", 2},
               {"totalSize", double(totalBytesExpectedToWrite_)},
               {"downloadedSize", double(downloadedFigure(0))},
               {"duration", model.duration.value_or(QString()).toDouble()}},
              "download:status");
    downloadStatus_ = 2;
    QFile cached(LumbrixOfflineCopy::descriptionCacheFile(offlineFolder_, key_));
    if (cached.open(QIODevice::ReadOnly)) {
        dealWithBytes(cached.readAll(), accessToken);
        return;
    }
    std::weak_ptr<LumbrixDownload> weak = weak_from_this();
    LumbrixSDKHttpServer::post(LumbrixUrlManager::descriptionAddress(accessToken), {}, [weak, accessToken](const QJsonValue& reply) {
        os::dispatchMain([weak, accessToken, reply] {
            if (auto self = weak.lock())
                self->dealWithData(reply.toObject(), accessToken);
        });
    });
}

void LumbrixDownload::dealWithBytes(const QByteArray& reply, const QString& accessToken) {
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (!document.isObject()) {
        // Unreadable bytes are no description: the run ends as refused.
        dealWithData({}, accessToken);
        return;
    }
    dealWithData(document.object(), accessToken);
}

// The run cannot go on: status 5 recorded and announced.
void LumbrixDownload::fail(bool finish) {
    userDefaultUpdateData(5, "downloadStatus");
    block({{"playbackID", key_}, {"downloadStatus", 5}}, "download:status");
    if (finish)
        postFinish();
}

void LumbrixDownload::postFinish() {
    if (finished_)
        return;
    finished_ = true;
    // Behind the run's writes: they reach the disk together, once, and
    // whoever reads after the notice sees them.
    writeQueue()->async([rows = rowStore_, list = dataManager2_, key = key_] {
        if (rows)
            rows->flush();
        if (list)
            list->flush();
        os::dispatchMain(
            [key] { os::NotificationCenter::defaultCenter().post(LBFinishDownload, {}, {{"downloadKey", key}}); });
    });
}

void LumbrixDownload::dealWithData(const QJsonObject& reply, const QString& accessToken) {
    if (isPaused_ || finished_)
        return;
    // A missing or refused description ends the run, so the queue moves on.
    if (reply.isEmpty() || !LumbrixOfflineCopy::acceptsDescription(reply)) {
        fail(true);
        return;
    }
    const QJsonObject info = reply.value("info").toObject();
    LUMBRIX_LOG("LumbrixDownload", "download duration:%s", qUtf8Printable(info.value("totalDuration").toVariant().toString()));
    userDefaultUpdateData(info.value("totalDuration").toVariant(), "duration");
    userDefaultUpdateData(info.value("title").toVariant(), "idTitle");
    if (info.contains("filesize")) {
        totalBytesExpectedToWrite_ = qint64(info.value("filesize").toDouble());
        userDefaultUpdateData(double(totalBytesExpectedToWrite_), "totalSize");
    }
    if (reply.value("thumb").isString())
        userDefaultUpdateData(reply.value("thumb").toString(), "thumb");
    if (info.value("user").isObject()) {
        user_ = info.value("user").toObject().toVariantMap();
        std::weak_ptr<LumbrixDownload> weak = weak_from_this();
        logTimer_ = os::Timer::schedule(kPingInterval, kPingInterval, true, [weak] {
            if (auto self = weak.lock())
                self->sendPing();
        });
        sendPing();
    }
    const LumbrixOfflineCopy::FileList list =
        LumbrixOfflineCopy::fileList(reply, accessToken, LumbrixConfig::openPlatformHost());
    urlStringsArray1_ = list.files;
    markVideosArray_ = list.media;
    LUMBRIX_LOG("LumbrixDownload", "html:%d files", int(urlStringsArray1_.size()));
    if (!downloadTask1_)
        scan(num_ == 1 ? 0 : num_);
}

// The statistics ping: its values are percent-encoded by the client.
void LumbrixDownload::sendPing() {
    const auto value = [this](const char* name) { return user_.value(QString::fromLatin1(name)).toString(); };
    const LumbrixSDKHttpServer::Params params{
        {"cid", value("asset_id")}, {"xid", value("xid")},           {"rid", value("roomid")},
        {"uid", value("uid")},      {"pid", value("partner_id")},    {"pf", "iOS-SDK"},
        {"type", "playing"},        {"pl", "0"},                     {"pt", "2"},
        {"pn", pn_},                {"ctype", value("asset_type")},
    };
    ++pn_;
    LumbrixSDKHttpServer::get(QStringLiteral("https://%1/stats/play.html").arg(LumbrixConfig::logHost()), params,
                              [](const QJsonValue&) {});
}

qint64 LumbrixDownload::downloadedFigure(qint64 current) const {
    const qint64 sum = totalBytesWritten_ + std::max<qint64>(current, 0);
    return totalBytesExpectedToWrite_ > 0 ? std::min(sum, totalBytesExpectedToWrite_) : sum;
}

void LumbrixDownload::scan(int from) {
    const QString& folder = offlineFolder_;
    for (int i = std::max(from, 0); i < urlStringsArray1_.size(); ++i) {
        const QString& url = urlStringsArray1_[i];
        const bool media = markVideosArray_.contains(url);
        if (media) {
            if (QFileInfo::exists(LumbrixOfflineCopy::mediaFilePath(folder, key_, url, LumbrixConfig::domain())))
                continue;
            num_ = i;
            fetchMedia(i);
            return;
        }
        if (!dataManager_) {
            // Lookups only: the rows are written through rowStore().
            dataManager_ = std::make_unique<LumbrixSaveData>();
            dataManager_->setModelName(QStringLiteral("LumbrixModel"));
            dataManager_->setKey(key_);
            dataManager_->setDownload(true);
            // A class with no store yet has no rows to skip: nothing waits
            // for its store to be made.
            if (!QFileInfo::exists(LumbrixOfflineCopy::classDatabasePath(folder, key_))) {
                landedNames_.clear();
                landedRead_ = true;
            }
            rowStore();
        }
        if (!landedRead_) {
            readLanded(i);
            return;
        }
        if (hasLanded(url))
            continue;
        num_ = i;
        fetchPage(i);
        return;
    }
    finishDownload();
}

// The rows stored before the run, read once per run on the queue (behind
// the store's opening); the scan goes on from `from` with them.
void LumbrixDownload::readLanded(int from) {
    writeQueue()->async([rows = rowStore_, weak = weak_from_this(), from] {
        QSet<QString> names;
        for (const LumbrixUrlCacheModel& row : rows->storedResponses())
            names.insert(row.url);
        os::dispatchMain([weak, names, from] {
            auto self = weak.lock();
            if (!self || self->isPaused_ || self->finished_ || self->landedRead_)
                return;
            self->landedNames_ = names;
            self->landedRead_ = true;
            self->scan(from);
        });
    });
}

// A page whose row was stored before the run and whose body is on the
// disk (a stat, not a read).
bool LumbrixDownload::hasLanded(const QString& url) {
    const QString body = dataManager_->bodyPathForUrlString(url);
    return !body.isEmpty() && landedNames_.contains(QFileInfo(body).fileName()) && QFileInfo(body).isFile();
}

void LumbrixDownload::fetchPage(int index) {
    std::shared_ptr<PageFetch> fetch;
    if (const auto found = pages_.find(index); found != pages_.end())
        fetch = found->second;
    else
        fetch = startPage(index);
    if (!fetch) {
        // An address the store cannot key is no page file of the copy.
        LUMBRIX_LOG("LumbrixDownload", "skipped:%s", qUtf8Printable(urlStringsArray1_[index]));
        fileDone(0);
        return;
    }
    downloadTask1_ = fetch->task;
    fetchAhead(index);
    if (fetch->done)
        pageTurn(index);
}

// The pages after `index` up to the next media file go on the wire while
// the ones before them land; each still lands in its turn, in order.
void LumbrixDownload::fetchAhead(int index) {
    for (int i = index + 1; i < urlStringsArray1_.size() && int(pages_.size()) < kPagesInFlight; ++i) {
        const QString& url = urlStringsArray1_[i];
        if (markVideosArray_.contains(url))
            return;
        if (pages_.count(i) || hasLanded(url))
            continue;
        startPage(i);
    }
}

std::shared_ptr<LumbrixDownload::PageFetch> LumbrixDownload::startPage(int index) {
    if (!session_)
        session_ = std::make_unique<os::net::DownloadSession>(QStringLiteral("LumbrixDownload ") + key_);
    const QString url = urlStringsArray1_[index];
    // Landed in place through a temporary name: a body file is whole
    // whenever the app is killed, and its row follows it.
    const QString destination = dataManager_->bodyPathForUrlString(url);
    if (destination.isEmpty())
        return nullptr;
    makeFolderOf(destination);
    auto fetch = std::make_shared<PageFetch>();
    fetch->destination = destination;
    os::net::DownloadSession::Options options;
    options.headers = {{"User-Agent", userAgent_.toUtf8()}};
    os::net::DownloadSession::Callbacks callbacks;
    std::weak_ptr<LumbrixDownload> weak = weak_from_this();
    std::weak_ptr<PageFetch> weakFetch = fetch;
    callbacks.head = [weakFetch](const os::net::DownloadSession::Head& h) {
        if (auto f = weakFetch.lock())
            f->head = h;
    };
    // No progress reports: a page is small and never resumed from a part,
    // and each report would be one more hop to the main thread.
    callbacks.completion = [weak, weakFetch, index](std::optional<os::Error> error) {
        auto self = weak.lock();
        auto f = weakFetch.lock();
        if (!self || !f || self->isPaused_ || self->finished_)
            return;
        f->done = true;
        f->error = std::move(error);
        if (index == self->num_)
            self->pageTurn(index);
    };
    // A page's position reaches the record with its bytes, one record
    // write per file.
    fetch->task = session_->download(QUrl(url), destination, options, std::move(callbacks));
    pages_[index] = fetch;
    return fetch;
}

void LumbrixDownload::pageTurn(int index) {
    const auto found = pages_.find(index);
    if (found == pages_.end())
        return;
    const std::shared_ptr<PageFetch> fetch = found->second;
    pages_.erase(found);
    downloadTask1_.reset();
    if (fetch->error)
        transferFailed(*fetch->error, urlStringsArray1_[index]);
    else
        pageLanded(index, fetch->destination, fetch->head);
}

void LumbrixDownload::dropPages() {
    for (const auto& [index, fetch] : pages_)
        if (fetch->task && !fetch->done)
            fetch->task->cancel();
    pages_.clear();
}

void LumbrixDownload::pageLanded(int index, const QString& landed, const os::net::DownloadSession::Head& head) {
    const QString url = urlStringsArray1_[index];
    const qint64 bytes = fileSize(landed);
    if (LumbrixOfflineCopy::kindOf(url, markVideosArray_) == LumbrixOfflineCopy::FileKind::Thumbnail) {
        const QString copy = LumbrixOfflineCopy::thumbnailCopyPath(os::paths::cachesDir(), url);
        writeQueue()->async([landed, copy] {
            QFile body(landed);
            if (QFileInfo(QFileInfo(copy).absolutePath()).isDir() && !QFileInfo::exists(copy) &&
                body.open(QIODevice::ReadOnly))
                os::paths::writePrivateFile(copy, body.readAll());
        });
    }
    // Stored under the listed address, whatever address answered.
    os::net::Response response;
    response.url = QUrl(url);
    response.status = head.status;
    response.headers = head.headers;
    const LumbrixDownloadListModel update = advancePast(bytes);
    // The row follows its body: a kill before it is written only fetches
    // the page again. The next file starts meanwhile.
    writeQueue_->async([rows = rowStore_, list = dataManager2_, key = key_, url, response, update] {
        rows->setResponse(response);
        rows->saveLandedModelWithUrlString(url);
        if (list && !key.isEmpty())
            LUMBRIX_LOG("LumbrixDownload", "%d", list->updateDownloadListModel(update, key) ? 1 : 0);
    });
    scan(num_ + 1);
}

void LumbrixDownload::fetchMedia(int index) {
    if (!session_)
        session_ = std::make_unique<os::net::DownloadSession>(QStringLiteral("LumbrixDownload ") + key_);
    const QString url = urlStringsArray1_[index];
    const QString& folder = offlineFolder_;
    const QString destination = LumbrixOfflineCopy::mediaFilePath(folder, key_, url, LumbrixConfig::domain());
    const QString recordPath = LumbrixOfflineCopy::resumeRecordPath(folder, key_, url, LumbrixConfig::domain());
    const QString part = os::net::DownloadSession::partPath(destination);
    makeFolderOf(destination);
    os::net::DownloadSession::Options options;
    options.headers = {{"User-Agent", userAgent_.toUtf8()}};
    options.keepPartial = true;
    // A kept ".part" continues only under the validators it was fetched with.
    if (const auto record = ResumeRecord::read(recordPath);
        record && record->address == url && !record->validator().isEmpty() && QFileInfo::exists(part))
        options.resumeValidator = record->validator();
    else
        QFile::remove(part);
    totalBytes_ = fileSize(part);
    os::net::DownloadSession::Callbacks callbacks;
    std::weak_ptr<LumbrixDownload> weak = weak_from_this();
    // The resume record is written (and later removed) on the run's queue,
    // behind its earlier writes: whole through a rename, and never on the
    // main thread.
    const std::shared_ptr<os::Queue> writes = writeQueue();
    callbacks.head = [writes, recordPath, url](const os::net::DownloadSession::Head& head) {
        const ResumeRecord record{url, head.etag, head.lastModified, head.offset};
        writes->async([record, recordPath] { record.write(recordPath); });
    };
    callbacks.progress = [weak](qint64 onDisk, qint64) {
        auto self = weak.lock();
        if (!self || self->isPaused_ || self->finished_)
            return;
        self->totalBytes_ = onDisk;
        self->block({{"playbackID", self->key_},
                     {"downloadedSize", double(self->downloadedFigure(onDisk))},
                     {"totalSize", double(self->totalBytesExpectedToWrite_)}},
                    "download:progress");
    };
    callbacks.completion = [weak, writes, url, destination, recordPath](std::optional<os::Error> error) {
        auto self = weak.lock();
        if (!self || self->isPaused_ || self->finished_)
            return;
        self->downloadTask1_.reset();
        if (error) {
            self->transferFailed(*error, url);
            return;
        }
        writes->async([recordPath] { QFile::remove(recordPath); });
        LUMBRIX_LOG("LumbrixDownload", "%s", qUtf8Printable(destination));
        self->fileDone(fileSize(destination));
    };
    downloadTask1_ = session_->download(QUrl(url), destination, options, std::move(callbacks));
    afterResume(index);
}

// A file has started: its position, no bytes of an interrupted one.
void LumbrixDownload::afterResume(int index) {
    LumbrixDownloadListModel update;
    update.downloadingNum = index + 1;
    update.resumeBytes = 0;
    updateRecord(update);
}

LumbrixDownloadListModel LumbrixDownload::advancePast(qint64 bytes) {
    totalBytes_ = 0;
    totalBytesWritten_ += bytes;
    LumbrixDownloadListModel update;
    update.downloadingNum = num_ + 1;
    update.resumeBytes = 0;
    update.totalBytesWritten = double(totalBytesWritten_);
    update.totalFile = int(urlStringsArray1_.size());
    return update;
}

void LumbrixDownload::fileDone(qint64 bytes) {
    updateRecord(advancePast(bytes));
    scan(num_ + 1);
}

void LumbrixDownload::transferFailed(const os::Error& error, const QString& url) {
    dropPages();
    userDefaultUpdateData(double(totalBytes_), "resumeBytes");
    fail(false);
    postLumbrixError(LumbrixErrorDownload, QStringLiteral("离线数据请求失败"),
                     {{"error", error.localizedDescription()}, {"request", url}});
    totalBytes_ = 0;
    postFinish();
}

void LumbrixDownload::finishDownload() {
    if (logTimer_) {
        sendPing();
        logTimer_->cancel();
        logTimer_.reset();
    }
    downloadTask1_.reset();
    // Read behind the run's own writes; a pause meanwhile ends the run instead.
    readRecord([this](const LumbrixDownloadListModel& model) {
        if (!isPaused_ && !finished_)
            finishWith(model);
    });
}

void LumbrixDownload::finishWith(const LumbrixDownloadListModel& model) {
    if (model.downloadStatus.value_or(0) == 4) {
        num_ = 1;
        postFinish();
        return;
    }
    const int count = int(urlStringsArray1_.size());
    userDefaultUpdateData(4, "downloadStatus");
    userDefaultUpdateData(double(totalBytesWritten_), "downloadedSize");
    userDefaultUpdateData(count, "downloadingNum");
    userDefaultUpdateData(count, "totalFile");
    userDefaultUpdateData(LumbrixTools::getCurrentDateString(), "endDownloadTime");
    // The finish writes no duration: the record's, as read.
    const QString duration = model.duration.value_or(QString());
    block({{"playbackID", key_},
           {"downloadedSize", double(totalBytesExpectedToWrite_)},
           {"totalSize", double(totalBytesExpectedToWrite_)},
           {"downloadStatus", 4},
           {"duration", duration.isEmpty() ? QStringLiteral("0") : duration}},
          "download:status");
    num_ = 1;
    postFinish();
}

void LumbrixDownload::pause() {
    if (isPaused_ || finished_)
        return;
    isPaused_ = true;
    if (logTimer_) {
        logTimer_->cancel();
        logTimer_.reset();
    }
    LUMBRIX_LOG("LumbrixDownload", "暂停下载");
    downloadStatus_ = 3;
    userDefaultUpdateData(3, "downloadStatus");
    userDefaultUpdateData(double(totalBytes_), "resumeBytes");
    block({{"playbackID", key_}, {"downloadStatus", 3}}, "download:status");
    if (num_ >= 0 && num_ < urlStringsArray1_.size() && markVideosArray_.contains(urlStringsArray1_[num_])) {
        const QString url = urlStringsArray1_[num_];
        const QString recordPath =
            LumbrixOfflineCopy::resumeRecordPath(offlineFolder_, key_, url, LumbrixConfig::domain());
        // Through the queue: the record read is the one its head wrote.
        writeQueue()->async([recordPath, bytes = totalBytes_] {
            if (auto record = ResumeRecord::read(recordPath)) {
                record->bytes = bytes;
                LUMBRIX_LOG("LumbrixDownload", "cus;%d", record->write(recordPath) ? 1 : 0);
            }
        });
    }
    if (downloadTask1_) {
        downloadTask1_->cancel();
        downloadTask1_.reset();
    }
    dropPages();
    totalBytes_ = 0;
    postFinish();
}

void LumbrixDownload::cancelTransfers() {
    downloadTask1_.reset();
    pages_.clear();
    session_.reset();
}
