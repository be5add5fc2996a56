#pragma once

#include "os/foundation/Error.h"
#include "os/net/DownloadSession.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One file transfer of a lesson download (a segment or the key) on the
// background session "download".
class TLSegmentDownloader : public std::enable_shared_from_this<TLSegmentDownloader> {
public:
    static std::shared_ptr<TLSegmentDownloader> initWithUrl(const QString& urlString, const QString& fileName,
                                                            const QString& path);
    // `path` = `folder` followed by `fileName`.
    TLSegmentDownloader(QString urlString, const QString& fileName, const QString& folder);

    const QString& urlString() const { return urlString_; }
    const QString& path() const { return path_; }
    // The transfer of the current attempt; null before the first.
    const os::net::DownloadTaskPtr& task() const { return task_; }

    using SuccessBlock = std::function<void(TLSegmentDownloader* downloader)>;
    using FailBlock = std::function<void(std::optional<os::Error> error)>;
    using ReceivedBlock = std::function<void(TLSegmentDownloader* downloader)>;
    // Starts one attempt (the downloader is owned by a shared_ptr). Unless
    // the downloader is gone by then, exactly one block runs, on the main thread: the
    // success block once the file is in place at `path` (a 2xx reply, all
    // of it, on disk), else the failure block with the error (-999 after
    // stop()). `received`, when given, runs on the main thread before the
    // success block, once the whole body is in its ".part" file, before its
    // rename: the next transfer may start then.
    void startsuccessBlock(SuccessBlock success, FailBlock fail, ReceivedBlock received = nullptr);
    // Cancels the current attempt (a body already whole is still committed).
    void stop();

private:
    QString urlString_;
    QString path_;
    os::net::DownloadTaskPtr task_;
};
