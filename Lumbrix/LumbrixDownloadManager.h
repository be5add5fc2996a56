#pragma once

#include "Lumbrix/LumbrixDeficiencyDownloads.h"
#include "Lumbrix/LumbrixDownload.h"
#include "Lumbrix/LumbrixSaveData.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Timer.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

// The list of recorded classes kept for offline viewing and their downloads:
// at most downloadThreadNumber() run at once (1 unless set, at most 3), the
// others wait in the order they were started. Listeners register one
// callback per event name ("download:status", "download:progress") with
// on(). Pauses take effect 0.5 s after the last request (os clock). Main
// thread only: work and events run there, and calls from elsewhere stop
// the process.
class LumbrixDownloadManager {
public:
    using Callback = std::function<void(const QVariantMap& payload)>;

    static LumbrixDownloadManager& shareManager();
    // Tests: drops the manager (its downloads stopped); the next call makes a new one.
    static void reset();

    LumbrixDownloadManager();
    ~LumbrixDownloadManager();
    LumbrixDownloadManager(const LumbrixDownloadManager&) = delete;
    LumbrixDownloadManager& operator=(const LumbrixDownloadManager&) = delete;

    qint64 downloadThreadNumber() const { return downloadThreadNumber_; }
    void setDownloadThreadNumber(qint64 number);
    int cachePath() const { return cachePath_; }
    // The user agent of the file requests; LumbrixTools::getUserAgent() unless set.
    void setUserAgent(const QString& userAgent) { userAgent_ = userAgent; }
    void setCachePath(int choice);

    bool containsPlaybackID(const QString& playbackID);
    // The list record of a class, or none when it is not listed.
    std::optional<LumbrixDownloadListModel> getDownloadListModelWithPlaybackID(const QString& playbackID);
    // The entry of a listed class (see getInfoWithModel), or an empty map.
    QVariantMap getInfoWithPlaybackID(const QString& playbackID);
    QVariantMap getInfoWithModel(const LumbrixDownloadListModel& model);
    QList<QVariantMap> getDownloadList();

    // Lists the class (status 0) and asks for its description; a class
    // listed already is left alone. The description is kept only when
    // the provider accepts it.
    void appendDownloadWithAccessToken(const QString& accessToken, const QString& playbackID, const QString& title);
    void startDownload(const QString& playbackID);
    void pauseDownload(const QString& playbackID);
    void pauseAllDownload();
    // Removes the class's copy, description and entry (a class never started
    // included); the completion gets {"success": 0/1, "error": ...}.
    void deleteDownload(const QString& playbackID, const std::function<void(const QVariantMap&)>& completion = {});

    void on(const QString& name, Callback callback);
    void block(const QVariantMap& payload, const QString& name);

    // Running downloads and the waiting order (tests and the screens).
    QStringList runningPlaybackIDs() const;
    QStringList waitingPlaybackIDs() const;
    // The missing files of downloaded classes, fetched when the network
    // comes back over Wi-Fi (watched from the manager's start).
    const LumbrixDeficiencyDownloads& deficiencyDownloads() const { return *deficiency_; }

private:
    void downloadOrNot(const QString& accessToken, const QString& playbackID);
    void finishDownload(const QString& playbackID);
    void controlPlaybackKey(const QString& playbackID);
    void userDefaultUpdateData(const QVariant& value, const QString& name, const QString& playbackID);
    void handleDescription(const QString& playbackID, const QJsonObject& reply);
    QString offlineFolder() const;

    qint64 downloadThreadNumber_ = 1;
    int cachePath_ = 0;
    QMap<QString, std::shared_ptr<LumbrixDownload>> lbDownloadDict_;
    QMap<QString, QString> downloadQueueDict_;
    QStringList downloadOrderArray_;
    QMap<QString, Callback> broadcastCallbacks_;
    QString userAgent_;
    std::shared_ptr<os::Timer> timer_;
    QString pendingPause_;
    std::shared_ptr<LumbrixSaveData> dataManager_;
    std::unique_ptr<LumbrixDeficiencyDownloads> deficiency_ = std::make_unique<LumbrixDeficiencyDownloads>();
    os::NotificationCenter::Token finishObserver_ = 0;
    // Work queued for later finds out whether the manager is still there.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
