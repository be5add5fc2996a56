#include "os/net/DownloadSession.h"

#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"
#include "os/net/CurlEasy.h"
#include "os/net/CurlMulti.h"
#include "os/net/HttpErrors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace os::net {

namespace {

constexpr int kDownloadIdleTimeoutMs = 60 * 1000;
// The body of a failed reply is kept for its error, up to this much.
constexpr qsizetype kMaxDownloadErrorBody = 64 * 1024;
constexpr long kReadBufferBytes = 256 * 1024;

std::atomic<int> downloadTasksInFlight{0};

// One task counted in tasksInFlight() until its completion has run.
struct DownloadInFlight {
    DownloadInFlight() { downloadTasksInFlight.fetch_add(1); }
    ~DownloadInFlight() { downloadTasksInFlight.fetch_sub(1); }
    DownloadInFlight(const DownloadInFlight&) = delete;
    DownloadInFlight& operator=(const DownloadInFlight&) = delete;
};

os::Error downloadFileError(const QString& path, int error) {
    return os::fileWriteError(QFileInfo(path).absolutePath(), error);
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

}  // namespace

struct DownloadSession::Impl {
    QString identifier;
    QThread thread;
    QObject* worker = nullptr;  // lives on `thread`
    std::unique_ptr<SessionThreadQueue> queue;
    detail::CurlMulti* multi = nullptr;  // made on `thread`
    std::atomic<int> idleTimeoutMs{kDownloadIdleTimeoutMs};

    struct Transfer;
    static DownloadTaskPtr launch(const std::shared_ptr<Impl>& impl, std::shared_ptr<Transfer> transfer,
                                  const QUrl& url, const QString& destination);
    std::set<std::shared_ptr<Transfer>> active;  // session thread only

    void onThread(std::function<void()> block) { QMetaObject::invokeMethod(worker, std::move(block), Qt::QueuedConnection); }

    // Consecutive downloads from one host ride one kept connection.
    detail::CurlMulti& transfers() {
        if (!multi) multi = new detail::CurlMulti();
        return *multi;
    }
};

// One download, on the session's thread from start to end.
struct DownloadSession::Impl::Transfer final : DownloadTask,
                                               detail::CurlTransfer,
                                               std::enable_shared_from_this<Transfer> {
    std::weak_ptr<Impl> session;
    QUrl url;
    QString destination;
    QString part;
    Completion completion;
    Received received;
    Options options;
    HeadReceived headReceived;
    Progress progress;
    qint64 offset = 0;  // bytes of the ".part" asked to be continued
    bool appending = false;
    std::shared_ptr<std::atomic<qint64>> onDisk = std::make_shared<std::atomic<qint64>>(0);
    std::shared_ptr<std::atomic<bool>> progressPending = std::make_shared<std::atomic<bool>>(false);
    qint64 total = -1;
    // The head of a body that came whole with it, and that body's last
    // progress report: they go to the main thread with the completion, in
    // one hop instead of three.
    std::function<void()> heldHead;
    std::function<void()> heldProgress;
    std::shared_ptr<DownloadInFlight> inFlight = std::make_shared<DownloadInFlight>();

    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    detail::CurlMulti* multi = nullptr;
    detail::ReplyHead head;
    std::shared_ptr<os::Timer> idleTimer;
    os::Duration idleDelay{};
    os::TimePoint lastActivity{};
    int fd = -1;
    qint64 written = 0;
    QByteArray errorBody;
    std::optional<os::Error> failure;  // decided inside a libcurl callback
    bool done = false;

    ~Transfer() override { releaseEasy(); }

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
        multi = &s.transfers();
        easy = multi->takeEasy(url);
        if (!easy) {
            fail(urlError(kURLErrorUnknown, url));
            return;
        }
        // Bodies are written as sent: a compressed one would not match its length.
        headers = curl_slist_append(headers, "Accept-Encoding: identity");
        headers = curl_slist_append(headers, "Expect:");
        for (const auto& [name, value] : options.headers)
            headers = curl_slist_append(headers, (name + ": " + value).constData());
        if (!options.resumeValidator.isEmpty()) {
            const QFileInfo kept(part);
            offset = kept.isFile() ? kept.size() : 0;
        }
        if (offset > 0) {
            headers = curl_slist_append(headers, "Range: bytes=" + QByteArray::number(offset) + "-");
            headers = curl_slist_append(headers, "If-Range: " + options.resumeValidator.toUtf8());
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        // Larger reads: fewer calls per segment.
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBufferBytes);
        multi->add(easy, this);
        const int idleMs = s.idleTimeoutMs.load();
        if (idleMs > 0) {
            idleTimer = os::Timer::create(s.queue.get());
            std::weak_ptr<Transfer> weak = weak_from_this();
            idleTimer->setHandler([weak] {
                if (auto self = weak.lock())
                    self->idleCheck();
            });
            idleDelay = std::chrono::milliseconds(idleMs);
            lastActivity = os::clock::now();
            idleTimer->arm(idleDelay, os::Duration::zero(), false);
        }
    }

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

    bool succeeded() const { return head.status >= 200 && head.status <= 299; }

    static size_t onHeader(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        detail::CurlMulti::noteTaken(size * count);
        t->touch();
        t->head.take(data, size * count);
        return size * count;
    }

    // What arrives goes straight into the ".part" file after a 2xx head,
    // else into the error's body only.
    static size_t onBody(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t bytes = size * count;
        detail::CurlMulti::noteTaken(bytes);
        t->touch();
        if (!t->succeeded()) {
            t->errorBody += QByteArray(data, qsizetype(bytes)).left(kMaxDownloadErrorBody - t->errorBody.size());
            return bytes;
        }
        if (!t->write(data, bytes))
            return 0;
        const std::optional<qint64> declared = t->head.contentLength();
        if (t->heldHead && declared && t->written >= *declared) {
            // Whole with its head: both wait for the completion.
            t->holdProgress();
            return bytes;
        }
        t->sendHead();
        t->reportProgress();
        return bytes;
    }

    // "bytes first-last/total" of a 206 must start at the kept offset.
    bool continuesPart(qint64& whole) const {
        const QByteArray range = head.header("Content-Range").trimmed();
        if (!range.startsWith("bytes "))
            return false;
        const qsizetype dash = range.indexOf('-');
        const qsizetype slash = range.indexOf('/');
        if (dash < 0 || slash < dash)
            return false;
        bool ok = false;
        const qint64 first = range.mid(6, dash - 6).toLongLong(&ok);
        if (!ok || first != offset)
            return false;
        whole = range.mid(slash + 1).toLongLong(&ok);
        if (!ok)
            whole = -1;
        return true;
    }

    // The head is known at the first body byte (or at the end of an empty
    // body): the ".part" is continued or started anew, and the caller told.
    bool openPart() {
        if (fd >= 0)
            return true;
        appending = false;
        if (head.status == 206 && offset > 0) {
            if (!continuesPart(total)) {
                failure = urlError(kURLErrorBadServerResponse, url);
                return false;
            }
            appending = true;
        } else {
            const std::optional<qint64> length = head.contentLength();
            total = length ? *length : -1;
        }
        const int mode = appending ? O_APPEND : O_TRUNC;
        fd = ::open(QFile::encodeName(part).constData(), O_WRONLY | O_CREAT | mode | O_CLOEXEC, 0600);
        if (fd < 0) {
            failure = downloadFileError(part, errno);
            return false;
        }
        onDisk->store(appending ? offset : 0);
        reportHead();
        return true;
    }

    void reportHead() {
        if (!headReceived)
            return;
        Head h;
        h.status = head.status;
        char* effective = nullptr;
        if (easy && curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            h.url = QUrl(QString::fromUtf8(effective));
        else
            h.url = url;
        h.etag = QString::fromUtf8(head.header("ETag"));
        h.lastModified = QString::fromUtf8(head.header("Last-Modified"));
        h.offset = appending ? offset : 0;
        h.headers = head.headers;
        if (total >= 0)
            h.total = total;
        heldHead = [report = std::move(headReceived), h] { report(h); };
        headReceived = nullptr;
    }

    // A body still on its way: the caller learns of its head now.
    void sendHead() {
        if (heldHead)
            os::dispatchMain(std::move(heldHead));
        heldHead = nullptr;
    }

    void holdProgress() {
        if (!progress)
            return;
        heldProgress = [report = progress, count = onDisk, whole = total] { report(count->load(), whole); };
    }

    // One report in flight at a time; it reads the latest count when it runs.
    void reportProgress() {
        if (!progress || progressPending->exchange(true))
            return;
        os::dispatchMain([report = progress, count = onDisk, pending = progressPending, whole = total] {
            pending->store(false);
            report(count->load(), whole);
        });
    }

    bool write(const char* p, size_t left) {
        if (!openPart())
            return false;
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failure = downloadFileError(part, n < 0 ? errno : ENOSPC);
                return false;
            }
            p += n;
            left -= size_t(n);
            written += n;
            onDisk->fetch_add(n);
        }
        return true;
    }

    void transferDone(CURLcode result) override {
        if (done)
            return;
        if (failure) {
            fail(*failure);
            return;
        }
        if (result != CURLE_OK) {
            fail(urlError(urlErrorCodeForCurl(result), url));
            return;
        }
        if (!succeeded()) {
            fail(statusError(head.status, errorBody, url));
            return;
        }
        const std::optional<qint64> declared = head.contentLength();
        if (declared && written != *declared) {
            fail(urlError(kURLErrorNetworkConnectionLost, url));
            return;
        }
        if (!openPart()) {  // an empty body: still a file
            fail(*failure);
            return;
        }
        commit();
    }

    // The body is whole: the ".part" file is closed and renamed onto its
    // destination. No flush: the rename makes the whole file appear at once
    // to every process, whatever moment the app is killed at.
    void commit() {
        const QByteArray partName = QFile::encodeName(part);
        std::optional<os::Error> error;
        if (::close(fd) != 0)
            error = downloadFileError(part, errno);
        fd = -1;
        if (Received whole = std::move(received); whole && !error) {
            sendHead();
            os::dispatchMain(std::move(whole));
        }
        if (!error && std::rename(partName.constData(), QFile::encodeName(destination).constData()) != 0)
            error = downloadFileError(destination, errno);
        if (error)
            ::unlink(partName.constData());
        finish(std::move(error));
    }

    // Runs the completion on the main thread, after a head and progress
    // report held for it.
    void report(std::optional<os::Error> error) {
        Completion done = std::move(completion);
        completion = nullptr;
        os::dispatchMain([head = std::move(heldHead), progressed = std::move(heldProgress), report = std::move(done),
                          error = std::move(error), inFlight = std::move(inFlight)]() mutable {
            if (head)
                head();
            if (progressed)
                progressed();
            if (report)
                report(error);
            inFlight.reset();
        });
        heldHead = nullptr;
        heldProgress = nullptr;
    }

    void fail(const os::Error& error) {
        if (done)
            return;
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        if (!options.keepPartial)
            ::unlink(QFile::encodeName(part).constData());
        finish(error);
    }

    void finish(std::optional<os::Error> error) {
        if (done)
            return;
        // Releasing drops the session's reference, which may be the last
        // one once the caller let its task go: the transfer lives until its
        // report is sent.
        const std::shared_ptr<Transfer> keep = shared_from_this();
        release();
        received = nullptr;
        headReceived = nullptr;
        progress = nullptr;
        report(std::move(error));
    }

    void releaseEasy() {
        if (!easy)
            return;
        if (multi)
            multi->giveBack(easy);
        else
            curl_easy_cleanup(easy);
        easy = nullptr;
        curl_slist_free_all(headers);
        headers = nullptr;
    }

    // Ends the transfer on the session thread: no handle, timer or place
    // among the active ones is left; cancel() does nothing from here on.
    void release() {
        done = true;
        std::shared_ptr<Transfer> keep = shared_from_this();
        if (idleTimer) {
            idleTimer->cancel();
            idleTimer.reset();
        }
        releaseEasy();
        if (auto s = session.lock())
            s->active.erase(keep);
    }

    // The session goes away: no completion.
    void abandon() {
        heldHead = nullptr;
        heldProgress = nullptr;
        completion = nullptr;
        received = nullptr;
        headReceived = nullptr;
        progress = nullptr;
        fail(urlError(kURLErrorCancelled, url));
    }
};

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
    impl->queue->sync([impl] {
        auto active = std::move(impl->active);
        for (const auto& transfer : active) transfer->abandon();
        delete impl->multi;
        impl->multi = nullptr;
    });
    impl->thread.quit();
    impl->thread.wait();
}

const QString& DownloadSession::identifier() const { return impl_->identifier; }

void DownloadSession::setIdleTimeoutMs(int ms) { impl_->idleTimeoutMs = ms > 0 ? ms : 0; }

int DownloadSession::tasksInFlight() { return downloadTasksInFlight.load(); }

QString DownloadSession::partPath(const QString& destination) { return destination + QStringLiteral(".part"); }

DownloadTaskPtr DownloadSession::download(const QUrl& url, const QString& destination, Completion completion) {
    return download(url, destination, std::move(completion), nullptr);
}

DownloadTaskPtr DownloadSession::download(const QUrl& url, const QString& destination, Completion completion,
                                          Received received) {
    auto transfer = std::make_shared<Impl::Transfer>();
    transfer->completion = std::move(completion);
    transfer->received = std::move(received);
    return Impl::launch(impl_, std::move(transfer), url, destination);
}

DownloadTaskPtr DownloadSession::download(const QUrl& url, const QString& destination, const Options& options,
                                          Callbacks callbacks) {
    auto transfer = std::make_shared<Impl::Transfer>();
    transfer->completion = std::move(callbacks.completion);
    transfer->headReceived = std::move(callbacks.head);
    transfer->progress = std::move(callbacks.progress);
    transfer->options = options;
    return Impl::launch(impl_, std::move(transfer), url, destination);
}

DownloadTaskPtr DownloadSession::Impl::launch(const std::shared_ptr<Impl>& session, std::shared_ptr<Transfer> transfer,
                                              const QUrl& url, const QString& destination) {
    transfer->session = session;
    transfer->url = url;
    transfer->destination = destination;
    transfer->part = partPath(destination);
    std::weak_ptr<Impl> weak = session;
    session->onThread([weak, transfer] {
        auto impl = weak.lock();
        if (!impl)
            return;
        if (transfer->done)
            return;
        if (!detail::isHttpUrl(transfer->url)) {
            transfer->fail(urlError(kURLErrorBadURL, transfer->url));
            return;
        }
        impl->active.insert(transfer);
        transfer->start(*impl);
    });
    return transfer;
}

}  // namespace os::net
