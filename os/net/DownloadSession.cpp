#include "os/net/DownloadSession.h"

#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"
#include "os/net/HttpErrors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace os::net {

namespace {

constexpr int kDownloadIdleTimeoutMs = 60 * 1000;
// The body of a failed reply is kept for its error, up to this much.
constexpr qsizetype kMaxDownloadErrorBody = 64 * 1024;

std::atomic<int> downloadTasksInFlight{0};

// One task counted in tasksInFlight() until its completion has run.
struct DownloadInFlight {
    DownloadInFlight() { downloadTasksInFlight.fetch_add(1); }
    ~DownloadInFlight() { downloadTasksInFlight.fetch_sub(1); }
    DownloadInFlight(const DownloadInFlight&) = delete;
    DownloadInFlight& operator=(const DownloadInFlight&) = delete;
};

os::Error downloadFileError(const QString& path, int error) {
    return DownloadSession::fileError(QFileInfo(path).absolutePath(), error);
}

// The blocks of the session's thread, as an os::Queue for its timers.
class SessionThreadQueue final : public os::Queue {
public:
    explicit SessionThreadQueue(QObject* context) : context_(context) {}
    void async(std::function<void()> block) override {
        QMetaObject::invokeMethod(context_, std::move(block), Qt::QueuedConnection);
    }
    void sync(std::function<void()> block) override {
        if (QThread::currentThread() == context_->thread())
            block();
        else
            QMetaObject::invokeMethod(context_, std::move(block), Qt::BlockingQueuedConnection);
    }
    QString label() const override { return QStringLiteral("DownloadSession"); }

private:
    QObject* context_;
};

bool isHttpDownloadUrl(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace

struct DownloadSession::Impl {
    QString identifier;
    QThread thread;
    QObject* worker = nullptr;  // lives on `thread`
    std::unique_ptr<SessionThreadQueue> queue;
    QNetworkAccessManager* nam = nullptr;  // made on `thread`
    std::atomic<int> idleTimeoutMs{kDownloadIdleTimeoutMs};
    // The fsync and rename of whole bodies, in the order they arrived, off
    // the session thread so that the next transfer need not wait for them.
    std::shared_ptr<os::Queue> commits = os::makeSerialQueue(QStringLiteral("DownloadSession commits"));
    // Cleared when the session goes away: commits still running then report nothing.
    std::shared_ptr<std::atomic<bool>> reporting = std::make_shared<std::atomic<bool>>(true);

    struct Transfer;
    std::set<std::shared_ptr<Transfer>> active;  // session thread only
    int commitsPending = 0;                      // session thread only
    void commitDone();

    void onThread(std::function<void()> block) { QMetaObject::invokeMethod(worker, std::move(block), Qt::QueuedConnection); }

    QNetworkAccessManager& manager() {
        if (!nam) {
            nam = new QNetworkAccessManager(worker);
            // Plain HTTP/1.1 with keep-alive: consecutive segments ride one connection.
            nam->setAutoDeleteReplies(false);
        }
        return *nam;
    }
};

// One download, on the session's thread from start to end.
struct DownloadSession::Impl::Transfer final : DownloadTask, std::enable_shared_from_this<Transfer> {
    std::weak_ptr<Impl> session;
    QUrl url;
    QString destination;
    QString part;
    Completion completion;
    Received received;
    std::shared_ptr<DownloadInFlight> inFlight = std::make_shared<DownloadInFlight>();

    QPointer<QNetworkReply> reply;
    std::shared_ptr<os::Timer> idleTimer;
    int fd = -1;
    qint64 written = 0;
    int status = 0;
    QByteArray errorBody;
    bool done = false;

    void cancel() override {
        std::weak_ptr<Transfer> weak = weak_from_this();
        if (auto s = session.lock()) {
            s->onThread([weak] {
                if (auto self = weak.lock())
                    self->fail(urlError(kURLErrorCancelled, self->url));
            });
        }
    }

    void start(Impl& s) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        // Bodies are written as sent: a compressed one would not match its length.
        request.setRawHeader("Accept-Encoding", "identity");
        reply = s.manager().get(request);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { touch(); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { onReadyRead(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this] { onFinished(); });
        const int idleMs = s.idleTimeoutMs.load();
        if (idleMs > 0) {
            idleTimer = os::Timer::create(s.queue.get());
            std::weak_ptr<Transfer> weak = weak_from_this();
            const auto idle = std::chrono::milliseconds(idleMs);
            idleTimer->setHandler([weak] {
                if (auto self = weak.lock())
                    self->idleCheck();
            });
            idleDelay = idle;
            lastActivity = os::clock::now();
            idleTimer->arm(idle, os::Duration::zero(), false);
        }
    }
    os::Duration idleDelay{};
    os::TimePoint lastActivity{};

    // Data moved: the idle time starts anew. The timer is armed once and
    // looks at the last activity when it fires (arming it for every piece
    // of a body would cost more than the transfer).
    void touch() {
        if (idleTimer)
            lastActivity = os::clock::now();
    }

    void idleCheck() {
        if (done || !idleTimer)
            return;
        const os::Duration idle = os::clock::now() - lastActivity;
        if (idle >= idleDelay)
            fail(urlError(kURLErrorTimedOut, url));
        else
            idleTimer->arm(idleDelay - idle, os::Duration::zero(), false);
    }

    int replyStatus() const {
        const QVariant value = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return value.isValid() ? value.toInt() : 0;
    }

    // Writes what arrived: to the ".part" file after a 2xx head, else into
    // the error's body only.
    bool take() {
        if (reply->bytesAvailable() <= 0)
            return true;
        status = replyStatus();
        // While an earlier body is still being committed the bytes wait in
        // the reply: the file after it is written only once it is in place.
        if (status >= 200 && status <= 299 && committing())
            return true;
        const QByteArray data = reply->readAll();
        if (status < 200 || status > 299) {
            errorBody += data.left(kMaxDownloadErrorBody - errorBody.size());
            return true;
        }
        if (fd < 0) {
            fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0) {
                fail(downloadFileError(part, errno));
                return false;
            }
        }
        const char* p = data.constData();
        qsizetype left = data.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                fail(downloadFileError(part, n < 0 ? errno : ENOSPC));
                return false;
            }
            p += n;
            left -= n;
            written += n;
        }
        // Starts writing back what arrived, so that the fsync at the end
        // finds little left to do.
        ::sync_file_range(fd, written - data.size(), data.size(), SYNC_FILE_RANGE_WRITE);
        return true;
    }

    void onReadyRead() {
        touch();
        take();
    }

    bool committing() const {
        auto s = session.lock();
        return s && s->commitsPending > 0;
    }

    // The commits ahead are done: what waited is written, a finished reply ended.
    void resume() {
        if (done || !reply)
            return;
        if (reply->isFinished())
            onFinished();
        else
            take();
    }

    void onFinished() {
        if (done || !reply)
            return;
        if (committing())
            return;  // resume() comes back
        if (!take())
            return;
        status = replyStatus();
        const int error = reply->error();
        const bool transportFailure = error > 0 && error < 200;
        if (transportFailure || (status <= 0 && error != QNetworkReply::NoError)) {
            fail(urlError(urlErrorCodeFor(reply->error()), url));
            return;
        }
        if (status < 200 || status > 299) {
            fail(statusError(status, errorBody, url));
            return;
        }
        bool known = false;
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && written != declared) {
            fail(urlError(kURLErrorNetworkConnectionLost, url));
            return;
        }
        if (fd < 0) {  // an empty body: still a file
            fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0) {
                fail(downloadFileError(part, errno));
                return;
            }
        }
        commit();
    }

    // The body is whole: the transfer ends here and the file is committed
    // on the session's commit queue.
    void commit() {
        auto s = session.lock();
        if (!s) {
            fail(urlError(kURLErrorCancelled, url));
            return;
        }
        const int file = fd;
        fd = -1;
        release();
        if (Received whole = std::move(received))
            os::dispatchMain(std::move(whole));
        ++s->commitsPending;
        s->commits->async([self = shared_from_this(), file, reporting = s->reporting, weak = session] {
            self->report(self->commitFile(file), reporting);
            if (auto impl = weak.lock())
                impl->onThread([weak] {
                    if (auto impl = weak.lock())
                        impl->commitDone();
                });
        });
    }

    // fsync, close and rename; on failure the ".part" is removed.
    std::optional<os::Error> commitFile(int file) const {
        const QByteArray partName = QFile::encodeName(part);
        std::optional<os::Error> error;
        if (::fsync(file) != 0)
            error = downloadFileError(part, errno);
        if (::close(file) != 0 && !error)
            error = downloadFileError(part, errno);
        if (!error && std::rename(partName.constData(), QFile::encodeName(destination).constData()) != 0)
            error = downloadFileError(destination, errno);
        if (error)
            ::unlink(partName.constData());
        return error;
    }

    // Runs the completion on the main thread (unless `reporting` says the
    // session is gone).
    void report(std::optional<os::Error> error, const std::shared_ptr<std::atomic<bool>>& reporting = nullptr) {
        Completion done = std::move(completion);
        completion = nullptr;
        if (reporting && !reporting->load())
            done = nullptr;
        os::dispatchMain([report = std::move(done), error = std::move(error), inFlight = std::move(inFlight)]() mutable {
            if (report)
                report(error);
            inFlight.reset();
        });
    }

    void fail(const os::Error& error) {
        if (done)
            return;
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        ::unlink(QFile::encodeName(part).constData());
        finish(error);
    }

    void finish(std::optional<os::Error> error) {
        if (done)
            return;
        release();
        received = nullptr;
        report(std::move(error));
    }

    // Ends the transfer on the session thread: no reply, timer or place
    // among the active ones is left; cancel() does nothing from here on.
    void release() {
        done = true;
        std::shared_ptr<Transfer> keep = shared_from_this();
        if (idleTimer) {
            idleTimer->cancel();
            idleTimer.reset();
        }
        if (QNetworkReply* r = reply.data()) {
            reply.clear();
            QObject::disconnect(r, nullptr, nullptr, nullptr);
            if (r->isRunning())
                r->abort();
            r->deleteLater();
        }
        if (auto s = session.lock())
            s->active.erase(keep);
    }

    // The session goes away: no completion.
    void abandon() {
        completion = nullptr;
        received = nullptr;
        fail(urlError(kURLErrorCancelled, url));
    }
};

void DownloadSession::Impl::commitDone() {
    if (--commitsPending > 0)
        return;
    const auto waiting = active;
    for (const auto& transfer : waiting) transfer->resume();
}

DownloadSession& DownloadSession::shared() {
    // Kept for the life of the process, as the platform keeps its sessions.
    static DownloadSession* session = new DownloadSession(QStringLiteral("download"));
    return *session;
}

DownloadSession::DownloadSession(QString identifier) : impl_(std::make_shared<Impl>()) {
    impl_->identifier = std::move(identifier);
    impl_->thread.setObjectName(QStringLiteral("DownloadSession ") + impl_->identifier);
    impl_->worker = new QObject;
    impl_->worker->moveToThread(&impl_->thread);
    impl_->queue = std::make_unique<SessionThreadQueue>(impl_->worker);
    QObject::connect(&impl_->thread, &QThread::finished, impl_->worker, &QObject::deleteLater);
    impl_->thread.start();
}

DownloadSession::~DownloadSession() {
    std::shared_ptr<Impl> impl = impl_;
    impl->reporting->store(false);
    impl->queue->sync([impl] {
        auto active = std::move(impl->active);
        for (const auto& transfer : active) transfer->abandon();
        delete impl->nam;
        impl->nam = nullptr;
    });
    // Bodies already whole still become their files. Waited for while the
    // session thread still runs: a finished commit posts its bookkeeping to
    // the thread's worker, which goes away with the thread.
    impl->commits->sync([] {});
    impl->thread.quit();
    impl->thread.wait();
}

const QString& DownloadSession::identifier() const { return impl_->identifier; }

void DownloadSession::setIdleTimeoutMs(int ms) { impl_->idleTimeoutMs = ms > 0 ? ms : 0; }

int DownloadSession::tasksInFlight() { return downloadTasksInFlight.load(); }

os::Error DownloadSession::fileError(const QString& folder, int error) {
    int code = kFileWriteUnknownError;
    if (error == ENOSPC || error == EDQUOT)
        code = kFileWriteOutOfSpaceError;
    else if (error == EACCES || error == EPERM || error == EROFS || error == ENOTDIR || error == ENOENT)
        code = kFileWriteNoPermissionError;
    const QString cause = QString::fromLocal8Bit(std::strerror(error));
    return os::Error(os::kCocoaErrorDomain, code,
                     {{os::kLocalizedDescriptionKey, QStringLiteral("Cannot write into %1: %2").arg(folder, cause)},
                      {kFolderKey, folder},
                      {kErrnoKey, error}});
}

QString DownloadSession::partPath(const QString& destination) { return destination + QStringLiteral(".part"); }

DownloadTaskPtr DownloadSession::download(const QUrl& url, const QString& destination, Completion completion) {
    return download(url, destination, std::move(completion), nullptr);
}

DownloadTaskPtr DownloadSession::download(const QUrl& url, const QString& destination, Completion completion,
                                          Received received) {
    auto transfer = std::make_shared<Impl::Transfer>();
    transfer->session = impl_;
    transfer->url = url;
    transfer->destination = destination;
    transfer->part = partPath(destination);
    transfer->completion = std::move(completion);
    transfer->received = std::move(received);
    std::weak_ptr<Impl> weak = impl_;
    impl_->onThread([weak, transfer] {
        auto impl = weak.lock();
        if (!impl)
            return;
        if (transfer->done)
            return;
        if (!isHttpDownloadUrl(transfer->url)) {
            transfer->fail(urlError(kURLErrorBadURL, transfer->url));
            return;
        }
        impl->active.insert(transfer);
        transfer->start(*impl);
    });
    return transfer;
}

}  // namespace os::net
