/*
 * Fetches files that are missing from offline copies once a lost network returns. A network change
 * leads to a read of the stored lists on storeQueue_, and the result goes back to the main thread,
 * which refills the waiting table and starts downloaders. Each run ends through the finish
 * notification or its failure handler; both free its slot and start the next waiting playback. The
 * tables belong to the main thread, while the store's reads and deletes go through the serial
 * queue in order.
 */
#include "Lumbrix/LumbrixDeficiencyDownloads.h"

#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixUTLHelpper.h"
#include "os/foundation/Dispatch.h"

LumbrixDeficiencyDownloads::LumbrixDeficiencyDownloads()
    : listStore_(std::make_shared<LumbrixSaveData>()),
      storeQueue_(os::makeSerialQueue(QStringLiteral("LumbrixDeficiencyDownloads"))) {
    listStore_->setKey(LumbrixDBManager::kListStoreKey);
    listStore_->setSql(LumbrixDBManager::kDeficiencyListSql);
    finishObserver_ = os::NotificationCenter::defaultCenter().addObserver(
        LBDeficiencyDownloadFinish, [this](const os::Notification& note) {
            deficiencyDownloadDone(note.userInfo.value(QStringLiteral("downloadKey")).toString());
        });
}

LumbrixDeficiencyDownloads::~LumbrixDeficiencyDownloads() {
    // Goes first: blocks still queued for the main thread hold only a weak pointer to this, so
    // their lock fails and they return before touching members.
    alive_.reset();
    os::NotificationCenter::defaultCenter().removeObserver(finishObserver_);
    // The token stays 0 until Networkcheck() has run.
    if (networkObserver_)
        os::NotificationCenter::defaultCenter().removeObserver(networkObserver_);
}

void LumbrixDeficiencyDownloads::Networkcheck() {
    // The monitor doubles as the "already watching" mark; a second observer would overwrite the
    // first one's token, and the destructor could not remove it.
    if (hostReachability_)
        return;
    // Any monitor's change: the network as a whole is judged again.
    networkObserver_ = os::NotificationCenter::defaultCenter().addObserver(
        os::net::kReachabilityChangedNotification, [this](const os::Notification&) { judgeNetwork(); });
    hostReachability_ = os::net::ReachabilityMonitor::forHost(LumbrixConfig::reachabilityHost());
    hostReachability_->startNotifier();
}

void LumbrixDeficiencyDownloads::judgeNetwork() {
    if (!LumbrixUTLHelpper::NetWorkIsOK()) {
        isNoNetwork_ = true;
    } else if (isNoNetwork_) {
        // Cleared before the fetch, so further changes while online start no second read until
        // another loss is seen.
        isNoNetwork_ = false;
        deficiencyDownload();
    }
}

void LumbrixDeficiencyDownloads::deficiencyDownload() {
    std::weak_ptr<bool> alive = alive_;
    storeQueue_->async([this, alive, store = listStore_] {
        const QMap<QString, QStringList> lists = store->getDeficiencyDict();
        os::dispatchMain([this, alive, lists] {
            if (!alive.lock())
                return;
            // Rebuilt, not merged, and running ids are left out so none gets a second downloader.
            // With A running and A, B, C, D stored, B and C start and D waits.
            lbDeficiencyQueueDict_.clear();
            for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
                if (!lbDeficiencyDownloadDict_.contains(it.key()))
                    lbDeficiencyQueueDict_.insert(it.key(), it.value());
            }
            startDeficiencyDownload();
        });
    });
}

void LumbrixDeficiencyDownloads::startDeficiencyDownload() {
    while (lbDeficiencyDownloadDict_.size() < kMaxRunning && !lbDeficiencyQueueDict_.isEmpty()) {
        const QString playbackID = lbDeficiencyQueueDict_.firstKey();
        // Taking the entry out shrinks the table on every pass, so the loop ends even if nothing
        // starts.
        const QStringList urls = lbDeficiencyQueueDict_.take(playbackID);
        std::shared_ptr<LumbrixDeficiencyDownload> download = LumbrixDeficiencyDownload::create();
        std::weak_ptr<bool> alive = alive_;
        download->setFailureHandler([this, alive](const QString& failed) {
            if (alive.lock())
                stopped(failed);
        });
        lbDeficiencyDownloadDict_.insert(playbackID, download);
        runLists_.insert(playbackID, urls);
        download->downloadUrlList(urls, playbackID);
        if (!download->isRunning()) {
            // nothing to fetch (empty id or list)
            lbDeficiencyDownloadDict_.remove(playbackID);
            runLists_.remove(playbackID);
        }
    }
}

// A repeated notice for the same id finds no entry and deletes nothing.
void LumbrixDeficiencyDownloads::deficiencyDownloadDone(const QString& playbackID) {
    if (!lbDeficiencyDownloadDict_.contains(playbackID))
        return;
    // Only what this run was given leaves the row: addresses listed while
    // it ran wait for the next run.
    storeQueue_->async([store = listStore_, playbackID, fetched = runLists_.take(playbackID)] {
        // On the serial queue, so a read queued later sees the row without these addresses.
        store->deleteDeficiencyUrlStrings(fetched, playbackID);
    });
    lbDeficiencyQueueDict_.remove(playbackID);
    lbDeficiencyDownloadDict_.remove(playbackID);
    startDeficiencyDownload();
}

void LumbrixDeficiencyDownloads::stopped(const QString& playbackID) {
    // The row stays: the next return of the network tries again.
    lbDeficiencyDownloadDict_.remove(playbackID);
    runLists_.remove(playbackID);
    // The failed id is not put back in the waiting table, so it cannot retry in a tight loop; only
    // other waiting playbacks take the slot.
    startDeficiencyDownload();
}
