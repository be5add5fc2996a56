#pragma once

#include "Lumbrix/LumbrixSaveData.h"
#include "os/foundation/Dispatch.h"
#include "os/net/HttpClient.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

// Posted when a playback's missing files have all been fetched, user info
// "downloadKey" = the playback id (main thread, no object).
inline const QString LBDeficiencyDownloadFinish = QStringLiteral("LBDeficiencyDownloadFinish");

// Fetches the missing files of one playback, one after another, into the
// playback's store; addresses already stored are skipped. A failed transfer
// ends the run without the notice (the playback's missing-file row stays, so
// a later run retries). Requests use no cache, no user agent of ours and an
// idle time-out of 10 s. Completions on the main thread; the store's work on
// a queue of the downloader's own. Made on, and destroyed on, the main thread.
class LumbrixDeficiencyDownload : public std::enable_shared_from_this<LumbrixDeficiencyDownload> {
public:
    static constexpr int kTimeoutMs = 10000;

    static std::shared_ptr<LumbrixDeficiencyDownload> create();
    ~LumbrixDeficiencyDownload();

    // Starts fetching `urls` for `playbackID`; nothing for an empty list or id.
    void downloadUrlList(const QStringList& urls, const QString& playbackID);
    // Runs on the main thread, later, when a failed transfer ended the run.
    void setFailureHandler(std::function<void(const QString& playbackID)> handler);

    QString key() const;
    QStringList urlStringsArray() const;
    // True from a start until the notice, or the failure that ended the run.
    bool isRunning() const;
    bool failed() const;

private:
    LumbrixDeficiencyDownload();
    void beginRequest();
    void requestFinished(const QString& url, const os::net::Response& response, std::optional<os::Error> error);
    void finishDownload();
    LumbrixSaveData& dataManager();

    mutable std::recursive_mutex lock_;
    QString key_;
    QStringList urlStringsArray_;
    int downloadUrlIndex_ = 0;
    bool running_ = false;
    bool failed_ = false;
    std::function<void(const QString&)> failureHandler_;
    std::unique_ptr<LumbrixSaveData> dataManager_;
    std::shared_ptr<os::Queue> queue_;
    std::unique_ptr<os::net::HttpClient> session_;  // main thread only
    os::net::RequestHandlePtr downloadTask_;
};
