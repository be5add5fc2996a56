#pragma once

#include "os/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace os::net {

// A running download; cancel() ends it with code -999 (cancelled).
class DownloadTask {
public:
    virtual ~DownloadTask() = default;
    virtual void cancel() = 0;
};
using DownloadTaskPtr = std::shared_ptr<DownloadTask>;

// The background transfer session: downloads into files, on a thread of its
// own driving libcurl's multi interface, so transfers go on whatever the
// main thread does. Consecutive downloads from one host reuse one connection.
//
// A task writes the body straight into "<destination>.part" beside its
// destination as it arrives (no body is held in memory). It succeeds only
// after a 2xx reply, the whole declared length and the rename onto the
// destination; on any failure the ".part" file is removed and the
// destination is left as it was, so an error body is never stored. The
// file is not flushed to the disk: a destination in place is whole to
// every process whenever the app is killed, and a caller that needs it to
// survive a power loss flushes once for many files.
// Failures:
//   - a status outside 200-299: NSURLErrorDomain -1011 with the status and
//     the body under kResponseStatusKey / kResponseDataKey (as HttpClient);
//   - transport failures: NSURLErrorDomain codes (-1005 a cut body, -1004
//     cannot connect, ...); -999 after cancel(); -1001 when no byte moved
//     for the idle time-out (60 s on os::clock by default);
//   - the file: NSCocoaErrorDomain 640 (the disk is full) or 513 (the
//     folder cannot be written), else 512, with a description naming the
//     folder and the system's cause, the folder under kFolderKey and the
//     error number under kErrnoKey.
// The completion runs once, on the main thread. Consecutive downloads reuse
// the session's easy handles as well as its connection. cancel() of a task whose
// body is already whole lets its rename finish (success or a file error).
class DownloadSession {
public:
    // NSCocoaErrorDomain codes of file failures (os::fileWriteError's).
    enum FileErrorCode {
        kFileWriteUnknownError = os::kFileWriteUnknownError,
        kFileWriteNoPermissionError = os::kFileWriteNoPermissionError,
        kFileWriteOutOfSpaceError = os::kFileWriteOutOfSpaceError,
    };
    static inline const QString kFolderKey = os::kFilePathKey;
    static inline const QString kErrnoKey = os::kErrnoKey;

    // The process's session "download", made on first use and kept for the
    // life of the process.
    static DownloadSession& shared();

    explicit DownloadSession(QString identifier);
    // Cancels what still runs (without completions) and ends the thread.
    ~DownloadSession();
    DownloadSession(const DownloadSession&) = delete;
    DownloadSession& operator=(const DownloadSession&) = delete;

    const QString& identifier() const;

    // A time-out of 0 disables the idle bound.
    void setIdleTimeoutMs(int ms);

    using Completion = std::function<void(std::optional<os::Error> error)>;
    // GET `url` into the file `destination` (its folder must exist).
    DownloadTaskPtr download(const QUrl& url, const QString& destination, Completion completion);
    // As above; `received` runs on the main thread once the whole body of a
    // 2xx reply is in the ".part" file, before its rename, and always before
    // a successful completion.
    using Received = std::function<void()>;
    DownloadTaskPtr download(const QUrl& url, const QString& destination, Completion completion, Received received);

    // A download that may continue where an earlier one stopped.
    struct Options {
        // Further request headers (a user agent, ...), in order.
        QList<QPair<QByteArray, QByteArray>> headers;
        // Continue the ".part" file already beside the destination: ask for
        // the bytes past its size ("Range") under "If-Range" with this
        // validator (an entity tag or a Last-Modified date). A 206 from that
        // offset appends; a 200 (the file changed) starts the ".part" anew.
        // Empty, or no ".part" there: from the first byte.
        QString resumeValidator;
        // A failed or cancelled download leaves its ".part" file (for a later
        // resume) instead of removing it.
        bool keepPartial = false;
    };
    // The final head of a 2xx reply (after redirects), before its body.
    struct Head {
        int status = 0;
        QUrl url;                     // the address that answered
        QString etag;                 // "ETag", as sent
        QString lastModified;         // "Last-Modified", as sent
        qint64 offset = 0;            // bytes kept from the ".part" (206)
        std::optional<qint64> total;  // the whole file's size, when known
        QList<QPair<QByteArray, QByteArray>> headers;  // as sent
    };
    using HeadReceived = std::function<void(const Head& head)>;
    // Bytes in the ".part" file now (kept ones included) and the whole
    // size (-1 when unknown); reports coalesce while the main thread is busy.
    using Progress = std::function<void(qint64 onDisk, qint64 total)>;
    struct Callbacks {
        Completion completion;
        // Main thread, before any progress. The head of a body that
        // arrived whole with it comes in the same main-thread event as
        // its completion (just before it): a small file costs one hop.
        HeadReceived head;
        Progress progress;  // main thread
    };
    DownloadTaskPtr download(const QUrl& url, const QString& destination, const Options& options,
                             Callbacks callbacks);

    // Tasks of every session that were started and have not yet been
    // reported (their completion still to run included); tests wait for 0.
    static int tasksInFlight();

    // The ".part" file a download into `destination` writes.
    static QString partPath(const QString& destination);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace os::net
