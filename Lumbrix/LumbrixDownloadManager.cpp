/*
 * Keeps the list of classes, starts their downloads up to a limit and passes their events to the
 * registered listeners. A started class is written to the list store as waiting and joins the
 * queue; if a slot is free it moves at once to the running map, otherwise it waits until
 * finishDownload refills the slots. A run's end arrives as LBFinishDownload and is handled in a
 * later main-thread turn. While a pause is pending, timer_ is set and nothing new starts, so code
 * that ends a pause must clear timer_ before it refills the slots.
 */
#include "Lumbrix/LumbrixDownloadManager.h"

#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixDBManager.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixSDKHttpServer.h"
#include "Lumbrix/LumbrixShareData.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixUrlManager.h"
#include "os/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <mutex>

namespace {

constexpr auto kPauseDelay = std::chrono::milliseconds(500);
constexpr qint64 kMaxThreads = 3;

// Empty until the first shareManager() call and again after reset(); read or change it only with
// managerLock() held.
std::unique_ptr<LumbrixDownloadManager>& managerSlot() {
    static std::unique_ptr<LumbrixDownloadManager> manager;
    return manager;
}
std::mutex& managerLock() {
    static std::mutex lock;
    return lock;
}

// Tests for the empty string alone: a text of spaces is not blank here.
bool isBlank(const QString& text) { return text.isEmpty(); }

}  // namespace

// The manager is built while the lock is held and the lock is not recursive, so nothing its
// constructor runs on this thread may call shareManager(). A reference returned here dies with the
// next reset().
LumbrixDownloadManager& LumbrixDownloadManager::shareManager() {
    std::lock_guard guard(managerLock());
    if (!managerSlot())
        managerSlot() = std::make_unique<LumbrixDownloadManager>();
    return *managerSlot();
}

void LumbrixDownloadManager::reset() {
    // Declared outside the locked block so that the old manager is destroyed after the lock is
    // released; its destructor stops downloads and must not do so with the lock held.
    std::unique_ptr<LumbrixDownloadManager> gone;
    {
        std::lock_guard guard(managerLock());
        gone = std::move(managerSlot());
    }
}

LumbrixDownloadManager::LumbrixDownloadManager() {
    deficiency_->Networkcheck();
    // Registered with this as owner, which is how the destructor removes it. The weak alive_
    // covers the other gap: a block already queued for the main thread when the manager goes away.
    finishObserver_ = os::NotificationCenter::defaultCenter().addObserver(
        LBFinishDownload,
        [this, alive = std::weak_ptr<int>(alive_)](const os::Notification& note) {
            const QString id = note.userInfo.value("downloadKey").toString();
            // Posted inside a download's own call: its slot is freed once that call is over.
            os::dispatchMain([this, alive, id] {
                if (alive.lock())
                    finishDownload(id);
            });
        },
        this);
}

LumbrixDownloadManager::~LumbrixDownloadManager() {
    // The observer goes first, so nothing the stopping downloads post comes back into a manager
    // being torn down. A record left at status 2 this way is later shown as 3 by getInfoWithModel.
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    if (timer_)
        timer_->cancel();
    for (const auto& download : lbDownloadDict_) download->cancelTransfers();
    LUMBRIX_LOG("LumbrixDownloadManager", "_______downloadManagerDealloc_______");
}

void LumbrixDownloadManager::setDownloadThreadNumber(qint64 number) {
    if (number == downloadThreadNumber_)
        return;
    // Caps the limit: 5 is stored as 3. A new limit acts at the next start or finish; raising it
    // starts no waiting class by itself, and lowering it stops no running one.
    downloadThreadNumber_ = std::min(number, kMaxThreads);
}

void LumbrixDownloadManager::setCachePath(int choice) {
    if (choice == cachePath_)
        return;
    // Later calls build their paths from the new choice; nothing here moves files already stored
    // under the old one.
    cachePath_ = choice;
    LumbrixShareData::share().setCachePath(choice);
}

QString LumbrixDownloadManager::offlineFolder() const { return LumbrixTools::stringWithDirectory(cachePath_); }

namespace {

// Creates and configures the list store on first use, then returns the same one. Callers go
// through here rather than dataManager_, which is null until then.
LumbrixSaveData& listStoreOf(std::shared_ptr<LumbrixSaveData>& store) {
    if (!store) {
        store = std::make_shared<LumbrixSaveData>();
        store->setSql(LumbrixDBManager::kDownloadListSql);
        store->setKey(LumbrixDBManager::kListStoreKey);
        store->setModelName(QStringLiteral("LumbrixDownloadModel"));
    }
    return *store;
}

}  // namespace

bool LumbrixDownloadManager::containsPlaybackID(const QString& playbackID) {
    OS_ASSERT_MAIN_THREAD();
    // The id is checked before the store is opened, so a malformed id reads as not listed.
    if (!LumbrixOfflineCopy::isValidPlaybackID(playbackID))
        return false;
    return listStoreOf(dataManager_).getDownloadListModelWithPlaybackID(playbackID).has_value();
}

std::optional<LumbrixDownloadListModel> LumbrixDownloadManager::getDownloadListModelWithPlaybackID(const QString& playbackID) {
    OS_ASSERT_MAIN_THREAD();
    if (!LumbrixOfflineCopy::isValidPlaybackID(playbackID))
        return std::nullopt;
    return listStoreOf(dataManager_).getDownloadListModelWithPlaybackID(playbackID);
}

QVariantMap LumbrixDownloadManager::getInfoWithPlaybackID(const QString& playbackID) {
    OS_ASSERT_MAIN_THREAD();
    if (!LumbrixOfflineCopy::isValidPlaybackID(playbackID))
        return {};
    const auto model = listStoreOf(dataManager_).getDownloadListModelWithPlaybackID(playbackID);
    return model ? getInfoWithModel(*model) : QVariantMap();
}

// Builds the map listeners and screens see, correcting the stored figures and status by what is
// running now. Texts that are unset or empty are left out, so a reader must expect those names to
// be missing.
QVariantMap LumbrixDownloadManager::getInfoWithModel(const LumbrixDownloadListModel& model) {
    OS_ASSERT_MAIN_THREAD();
    QVariantMap info;
    const auto setText = [&info](const char* name, const std::optional<QString>& value) {
        if (value && !value->isEmpty()) info.insert(QString::fromLatin1(name), *value);
    };
    setText("thumb", model.thumb);
    const double total = model.totalBytesExpectedToWrite.value_or(0);
    // Landed bytes plus those of a partly loaded file, held to the total: 700 + 400 of 1000 gives
    // 1000. While the total is still 0, the downloaded size is 0 too, and status 4 counts as the
    // full total.
    double downloaded = model.totalBytesWritten.value_or(0) + model.resumeBytes.value_or(0);
    if (downloaded > total) downloaded = total;
    const int stored = model.downloadStatus.value_or(0);
    if (stored == 4) downloaded = total;
    info.insert("totalSize", total == 0 ? QVariant(0) : QVariant(total));
    info.insert("downloadedSize", downloaded == 0 ? QVariant(0) : QVariant(downloaded));
    setText("duration", model.duration);
    const QString id = model.playbackID.value_or(QString());
    QString title = model.title.value_or(QString());
    // Falls back from the given title to idTitle, then to the playback id.
    if (title.isEmpty()) title = model.idTitle.value_or(QString()).isEmpty() ? id : *model.idTitle;
    info.insert("title", title);
    setText("endDownloadTime", model.endDownloadTime);
    setText("startDownloadTime", model.startDownloadTime);
    int reported = stored;
    // A stored 2 or 1 holds only while the class is in the running map or the waiting order. After
    // a restart both are empty, so an interrupted class is reported as 3; the record itself is not
    // changed.
    if (stored == 2 && !lbDownloadDict_.contains(id)) reported = 3;
    if (stored == 1 && !downloadOrderArray_.contains(id)) reported = 3;
    info.insert("downloadStatus", reported);
    // Unlike the texts above, an empty token is still inserted.
    if (model.access_token) info.insert("access_token", *model.access_token);
    setText("playbackID", model.playbackID);
    return info;
}

QList<QVariantMap> LumbrixDownloadManager::getDownloadList() {
    OS_ASSERT_MAIN_THREAD();
    QList<QVariantMap> list;
    for (const LumbrixDownloadListModel& model : listStoreOf(dataManager_).getDownloadList()) {
        LUMBRIX_LOG("LumbrixDownloadManager", "%d id:%s", model.downloadStatus.value_or(0),
                    qUtf8Printable(model.playbackID.value_or(QString())));
        list.push_back(getInfoWithModel(model));
    }
    return list;
}

void LumbrixDownloadManager::appendDownloadWithAccessToken(const QString& accessToken, const QString& playbackID,
                                                           const QString& title) {
    OS_ASSERT_MAIN_THREAD();
    if (isBlank(accessToken) || !LumbrixOfflineCopy::isValidPlaybackID(playbackID))
        return;
    LumbrixSaveData& store = listStoreOf(dataManager_);
    // Models read back from the store have every field set, so any listed class stops here and
    // keeps its title, token and progress.
    if (const auto stored = store.getDownloadListModelWithPlaybackID(playbackID); stored && stored->access_token)
        return;
    LumbrixDownloadListModel model;
    model.playbackID = playbackID;
    model.title = title;
    model.downloadStatus = 0;
    model.access_token = accessToken;
    model.version = QCoreApplication::applicationVersion();
    // The row must exist before the description is asked for: handleDescription ignores a reply
    // for a class that is not listed.
    store.saveDownloadListModel(model, playbackID);
    block({{"playbackID", playbackID}, {"downloadStatus", 0}}, "download:status");
    const QString address = LumbrixUrlManager::descriptionAddress(accessToken);
    // The reply is handled on the main thread, where alive tells whether the manager still exists;
    // a reply that is not a JSON object is dropped and the class stays listed without a
    // description.
    LumbrixSDKHttpServer::post(address, {}, [this, alive = std::weak_ptr<int>(alive_), playbackID](const QJsonValue& reply) {
        os::dispatchMain([this, alive, playbackID, reply] {
            if (alive.lock() && reply.isObject())
                handleDescription(playbackID, reply.toObject());
        });
    });
}

// Only an accepted description is kept: a refusal must not stand for the class.
void LumbrixDownloadManager::handleDescription(const QString& playbackID, const QJsonObject& reply) {
    OS_ASSERT_MAIN_THREAD();
    // A class deleted meanwhile stays deleted.
    if (!LumbrixOfflineCopy::acceptsDescription(reply) ||
        !listStoreOf(dataManager_).getDownloadListModelWithPlaybackID(playbackID))
        return;
    const QJsonObject info = reply.value("info").toObject();
    LUMBRIX_LOG("LumbrixDownloadManager", "roomInfo:%s", QJsonDocument(info).toJson(QJsonDocument::Compact).constData());
    // A missing duration, title or thumb leaves its field as it was, but a missing filesize is
    // written as 0, because totalSize is handled before the null check in userDefaultUpdateData.
    userDefaultUpdateData(info.value("totalDuration").toVariant(), "duration", playbackID);
    userDefaultUpdateData(info.value("filesize").toVariant(), "totalSize", playbackID);
    userDefaultUpdateData(info.value("title").toVariant(), "idTitle", playbackID);
    userDefaultUpdateData(reply.value("thumb").toVariant(), "thumb", playbackID);
    // QSaveFile replaces the target only on commit, so a failed open or write leaves an earlier
    // description intact.
    QSaveFile file(LumbrixOfflineCopy::descriptionCacheFile(offlineFolder(), playbackID));
    if (file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(reply).toJson(QJsonDocument::Compact)) >= 0)
        file.commit();
}

// Writes one field of a listed class, chosen by name. The update carries just the id and that
// field, and unset fields are not written, so the rest of the row survives.
void LumbrixDownloadManager::userDefaultUpdateData(const QVariant& value, const QString& name,
                                                   const QString& playbackID) {
    OS_ASSERT_MAIN_THREAD();
    LumbrixSaveData& store = listStoreOf(dataManager_);
    // Saving can also create a row, as appendDownloadWithAccessToken relies on, so without this
    // check a late update could bring a deleted class back.
    if (!store.getDownloadListModelWithPlaybackID(playbackID))
        return;
    LumbrixDownloadListModel update;
    update.playbackID = playbackID;
    if (name == "totalSize") update.totalBytesExpectedToWrite = value.toDouble();
    else if (name == "downloadStatus") update.downloadStatus = value.toInt();
    else if (!value.isValid() || value.isNull()) return;
    else if (name == "duration") update.duration = value.toString();
    else if (name == "idTitle") update.idTitle = value.toString();
    else if (name == "thumb") update.thumb = value.toString();
    else if (name == "startDownloadTime") update.startDownloadTime = value.toString();
    else if (name == "endDownloadTime") update.endDownloadTime = value.toString();
    // The save itself is an argument of this log call: removing the line would remove the write.
    LUMBRIX_LOG("LumbrixDownloadManager", "%d", store.saveDownloadListModel(update, playbackID) ? 1 : 0);
}

void LumbrixDownloadManager::startDownload(const QString& playbackID) {
    OS_ASSERT_MAIN_THREAD();
    if (!LumbrixOfflineCopy::isValidPlaybackID(playbackID))
        return;
    const auto model = listStoreOf(dataManager_).getDownloadListModelWithPlaybackID(playbackID);
    if (model)
        downloadOrNot(model->access_token.value_or(QString()), playbackID);
}

// Queues a class and starts it if a slot is free. Does nothing while a pause is pending, for an
// unlisted or finished (4) class, or for one already running.
void LumbrixDownloadManager::downloadOrNot(const QString& accessToken, const QString& playbackID) {
    OS_ASSERT_MAIN_THREAD();
    if (isBlank(accessToken) || timer_)
        return;
    const auto model = listStoreOf(dataManager_).getDownloadListModelWithPlaybackID(playbackID);
    if (!model || model->downloadStatus.value_or(0) == 4 || lbDownloadDict_.contains(playbackID))
        return;
    // Set on the first start only, so resuming keeps the original time.
    if (model->startDownloadTime.value_or(QString()).isEmpty())
        userDefaultUpdateData(LumbrixTools::getCurrentDateString(), "startDownloadTime", playbackID);
    userDefaultUpdateData(1, "downloadStatus", playbackID);
    block({{"playbackID", playbackID}, {"downloadStatus", 1}}, "download:status");
    // A class already waiting gets the new token but keeps its place. With a limit of 1 and one
    // class running, the method returns just below and this one stays queued with status 1.
    downloadQueueDict_.insert(playbackID, accessToken);
    if (!downloadOrderArray_.contains(playbackID))
        downloadOrderArray_.append(playbackID);
    if (quint64(lbDownloadDict_.size()) >= quint64(downloadThreadNumber_))
        return;
    if (userAgent_.isEmpty())
        userAgent_ = LumbrixTools::getUserAgent();
    auto download = std::make_shared<LumbrixDownload>();
    download->setDataManager2(dataManager_);
    download->setUserAgent(userAgent_);
    download->setDownloadCallback([this](const QVariantMap& payload, const QString& name) { block(payload, name); });
    // Entered in the running map and taken off the queue before the run begins, so events raised
    // during the call below already find it as running.
    lbDownloadDict_.insert(playbackID, download);
    downloadQueueDict_.remove(playbackID);
    downloadOrderArray_.removeAll(playbackID);
    download->downloadAccessToken(accessToken, playbackID);
}

// Frees the slot of an ended run, whatever ended it, and fills free slots from the front of the
// queue. A class already taken out of the map by pauseAllDownload or deleteDownload gets no end
// time here.
void LumbrixDownloadManager::finishDownload(const QString& playbackID) {
    OS_ASSERT_MAIN_THREAD();
    if (auto download = lbDownloadDict_.take(playbackID)) {
        download->cancelTransfers();
        userDefaultUpdateData(LumbrixTools::getCurrentDateString(), "endDownloadTime", playbackID);
    }
    // A pending pause keeps the waiting ones where they are.
    while (!timer_ && !downloadOrderArray_.isEmpty() &&
           quint64(lbDownloadDict_.size()) < quint64(downloadThreadNumber_)) {
        // Both entries are removed before the start, and downloadOrNot puts them back only while
        // it works. With a limit of 2, one running and A and B waiting, A starts and B stays. A
        // class that can no longer start is dropped and the loop moves on.
        const QString next = downloadOrderArray_.takeFirst();
        const QString token = downloadQueueDict_.take(next);
        downloadOrNot(token, next);
    }
}

void LumbrixDownloadManager::pauseDownload(const QString& playbackID) {
    OS_ASSERT_MAIN_THREAD();
    // Each request restarts the delay and replaces the id: requests at 0 ms and 300 ms give one
    // pause at 800 ms, for the second id.
    if (timer_)
        timer_->cancel();
    pendingPause_ = playbackID;
    timer_ = os::Timer::schedule(kPauseDelay, os::Duration::zero(), false, [this] {
        // A copy is needed because controlPlaybackKey takes its id by reference and clears
        // pendingPause_ before using it.
        const QString id = pendingPause_;
        // The firing timer is dropped once its handler is over.
        os::dispatchMain([keep = std::move(timer_)] {});
        controlPlaybackKey(id);
    });
}

void LumbrixDownloadManager::controlPlaybackKey(const QString& playbackID) {
    OS_ASSERT_MAIN_THREAD();
    // Must come first: while timer_ is set, finishDownload at the end would start nothing.
    timer_.reset();
    pendingPause_.clear();
    // The paused run stays in the map, still holding its slot, until its LBFinishDownload is
    // handled.
    if (const auto download = lbDownloadDict_.value(playbackID))
        download->pause();
    if (downloadOrderArray_.contains(playbackID)) {
        userDefaultUpdateData(3, "downloadStatus", playbackID);
        block({{"playbackID", playbackID}, {"downloadStatus", 3}}, "download:status");
        downloadOrderArray_.removeAll(playbackID);
        downloadQueueDict_.remove(playbackID);
    }
    // Waiting ones held back by the pending pause may run now.
    finishDownload(QString());
}

void LumbrixDownloadManager::pauseAllDownload() {
    OS_ASSERT_MAIN_THREAD();
    // A pending single pause is covered by pausing everything, and leaving timer_ set would block
    // later starts.
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    for (const QString& id : downloadOrderArray_) userDefaultUpdateData(3, "downloadStatus", id);
    downloadQueueDict_.clear();
    downloadOrderArray_.clear();
    // The copy keeps the downloads alive while the map is emptied first. Their finish notices then
    // find no entry, so no end time is written, and with the queue empty nothing new starts.
    const auto running = lbDownloadDict_;
    lbDownloadDict_.clear();
    for (const auto& download : running) {
        download->pause();
        download->cancelTransfers();
    }
}

void LumbrixDownloadManager::deleteDownload(const QString& playbackID,
                                            const std::function<void(const QVariantMap&)>& completion) {
    OS_ASSERT_MAIN_THREAD();
    if (!LumbrixOfflineCopy::isValidPlaybackID(playbackID)) {
        if (completion) completion({{"success", 0}, {"error", "deleteError"}});
        return;
    }
    // The run is stopped and its object released at the end of this block, which waits for its
    // queued writes. Only then may the folder and row go; otherwise a late write could land in
    // them again.
    if (auto download = lbDownloadDict_.take(playbackID)) {
        download->pause();
        download->cancelTransfers();
    }
    downloadOrderArray_.removeAll(playbackID);
    downloadQueueDict_.remove(playbackID);
    const QString folder = offlineFolder();
    QFile::remove(LumbrixOfflineCopy::descriptionCacheFile(folder, playbackID));
    const QString classFolder = LumbrixOfflineCopy::classFolder(folder, playbackID);
    // A class never started has no folder: its entry still goes.
    const bool removed = !QFileInfo::exists(classFolder) || QDir(classFolder).removeRecursively();
    // The entry goes even if the folder could not be removed; success needs both steps, while the
    // error text speaks of the folder alone.
    const bool deleted = listStoreOf(dataManager_).deleteDownloadListModelWithPlaybackID(playbackID);
    QVariantMap result{{"success", removed && deleted ? 1 : 0}};
    if (!removed) result.insert("error", "deleteError");
    LUMBRIX_LOG("LumbrixDownloadManager", "deleteError:%s", removed ? "(null)" : "deleteError");
    if (completion) completion(result);
}

void LumbrixDownloadManager::on(const QString& name, Callback callback) {
    if (name.isEmpty())
        return;
    // One callback per name: a new one replaces the old, and an empty one just unregisters it.
    broadcastCallbacks_.remove(name);
    if (callback)
        broadcastCallbacks_.insert(name, std::move(callback));
}

void LumbrixDownloadManager::block(const QVariantMap& payload, const QString& name) {
    OS_ASSERT_MAIN_THREAD();
    // Called through a copy, so a callback may replace or remove itself with on() while it runs.
    const Callback callback = broadcastCallbacks_.value(name);
    if (callback)
        callback(payload);
}

QStringList LumbrixDownloadManager::runningPlaybackIDs() const {
    OS_ASSERT_MAIN_THREAD();
    // In order of id, as the map sorts them, not in order of start.
    return lbDownloadDict_.keys();
}

QStringList LumbrixDownloadManager::waitingPlaybackIDs() const {
    OS_ASSERT_MAIN_THREAD();
    return downloadOrderArray_;
}
