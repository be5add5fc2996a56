#pragma once

#include "Lumbrix/LumbrixDeficiencyDownload.h"
#include "os/foundation/NotificationCenter.h"
#include "os/net/ReachabilityMonitor.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// The download manager's missing-file side. When the network comes back over
// Wi-Fi (LumbrixUTLHelpper::NetWorkIsOK) after a loss, it reads the list
// store's missing-file lists and fetches them, at most three playbacks at a
// time, each by one LumbrixDeficiencyDownload; when its downloader finished,
// the addresses of that run leave the playback's row (those listed while it
// ran stay for the next run, and the row goes once empty). A failed run
// keeps its row for the next return. Main thread.
class LumbrixDeficiencyDownloads {
public:
    static constexpr int kMaxRunning = 3;

    LumbrixDeficiencyDownloads();
    ~LumbrixDeficiencyDownloads();
    LumbrixDeficiencyDownloads(const LumbrixDeficiencyDownloads&) = delete;
    LumbrixDeficiencyDownloads& operator=(const LumbrixDeficiencyDownloads&) = delete;

    // The network watch: a monitor of LumbrixConfig::reachabilityHost()
    // whose changes run judgeNetwork().
    void Networkcheck();
    // No network: remembered; network back after a loss: deficiencyDownload().
    void judgeNetwork();
    bool isNoNetwork() const { return isNoNetwork_; }

    // Reads the missing-file lists into the waiting table and starts what fits.
    void deficiencyDownload();
    // Starts waiting playbacks while fewer than three run.
    void startDeficiencyDownload();
    // LBDeficiencyDownloadFinish: the row and the playback's entries go.
    void deficiencyDownloadDone(const QString& playbackID);

    // Waiting lists and running downloaders, by playback id.
    const QMap<QString, QStringList>& lbDeficiencyQueueDict() const { return lbDeficiencyQueueDict_; }
    const QMap<QString, std::shared_ptr<LumbrixDeficiencyDownload>>& lbDeficiencyDownloadDict() const {
        return lbDeficiencyDownloadDict_;
    }

private:
    void stopped(const QString& playbackID);

    QMap<QString, QStringList> lbDeficiencyQueueDict_;
    QMap<QString, std::shared_ptr<LumbrixDeficiencyDownload>> lbDeficiencyDownloadDict_;
    // The list each running downloader was given, by playback id.
    QMap<QString, QStringList> runLists_;
    // The list store, used on its own queue: never I/O on the main thread.
    std::shared_ptr<LumbrixSaveData> listStore_;
    std::shared_ptr<os::Queue> storeQueue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<os::net::ReachabilityMonitor> hostReachability_;
    os::NotificationCenter::Token finishObserver_ = 0;
    os::NotificationCenter::Token networkObserver_ = 0;
    bool isNoNetwork_ = false;
};
