/*
 * Runs HTTP requests as operations that one process-wide queue keeps alive. Starting an operation
 * hops to the main thread, where the queue stores it, picks the client for its time-out and calls
 * run. Progress and the final answer come back through callbacks, and finish is the single exit:
 * it records the reply, calls at most one outcome handler, clears the handlers and leaves the
 * queue. The handlers should be set before the start, since an unusable address finishes without
 * any transfer.
 */
#include "ChatKit/QVOperationNetworkKit.h"

#include "os/foundation/Dispatch.h"
#include "os/net/JsonFragment.h"

#include <QUrl>

#include <algorithm>
#include <map>
#include <set>

// The kit's one operation queue: it holds every operation until it finished
// and keeps one HTTP client per time-out the requests ask for.
class QVOperationQueue {
public:
    static QVOperationQueue& shared() {
        static auto* queue = new QVOperationQueue();  // lives as long as the process
        return *queue;
    }

    void add(const std::shared_ptr<QVOperationNetworkKit>& operation) {
        // Stored before it runs, because run may finish at once on a bad address and finish must
        // find the entry to remove; in the other order the operation would stay in the set.
        running_.insert(operation);
        operation->run(clientFor(operation->request().timeoutMs));
    }
    void remove(const std::shared_ptr<QVOperationNetworkKit>& operation) { running_.erase(operation); }
    int count() const { return int(running_.size()); }

private:
    os::net::HttpClient& clientFor(int timeoutMs) {
        // A time-out seen for the first time gets a null entry here, filled just below. Two
        // requests with 60000 ms share one client; one with 5000 ms gets another.
        std::unique_ptr<os::net::HttpClient>& client = clients_[timeoutMs];
        if (!client) {
            client = std::make_unique<os::net::HttpClient>();
            client->setTimeoutMs(timeoutMs);
        }
        return *client;
    }

    std::set<std::shared_ptr<QVOperationNetworkKit>> running_;
    std::map<int, std::unique_ptr<os::net::HttpClient>> clients_;
};

namespace {

bool isHttp(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace

std::shared_ptr<QVOperationNetworkKit> QVOperationNetworkKit::operationWithRequest(QVURLRequest request) {
    // The constructor is private, which rules out make_shared. Being owned by a shared_ptr from
    // the start is what lets shared_from_this work in the other methods.
    return std::shared_ptr<QVOperationNetworkKit>(new QVOperationNetworkKit(std::move(request)));
}

int QVOperationNetworkKit::operationCount() { return QVOperationQueue::shared().count(); }

void QVOperationNetworkKit::startRequest() {
    if (started_)
        return;
    // Set on the caller's side, before the hop, so a second call is ignored even while the first
    // still waits for the main thread.
    started_ = true;
    // The queue is the main thread's: the transfers and the handlers live there.
    os::dispatchMain([self = shared_from_this()] { QVOperationQueue::shared().add(self); });
}

void QVOperationNetworkKit::cancel() {
    os::dispatchMain([self = shared_from_this()] {
        // The handle is null before run has made the request and after finish, so a cancel at
        // those times does nothing.
        if (self->handle_ && !self->finished_)
            self->handle_->cancel();
    });
}

void QVOperationNetworkKit::run(os::net::HttpClient& client) {
    const QUrl url(request_.urlString);
    if (!isHttp(url)) {
        // Only http(s) addresses are asked for.
        finish({url, 0, {}, {}},
               os::Error(os::kURLErrorDomain, -1002,
                         {{os::kLocalizedDescriptionKey,
                           QStringLiteral("No http(s) address: \"%1\"").arg(request_.urlString)}}));
        return;
    }
    // The callbacks hold only a weak reference: the queue's set is what keeps the operation alive
    // during the transfer.
    std::weak_ptr<QVOperationNetworkKit> weak = weak_from_this();
    handle_ = client.requestRaw(
        request_.method, request_.urlString, request_.body, {},
        [weak](const os::net::Response& response, std::optional<os::Error> error) {
            if (auto self = weak.lock())
                self->finish(response, std::move(error));
        },
        [weak](int status, qint64 expected, qint64 received) {
            if (auto self = weak.lock())
                self->progressed(status, expected, received);
        });
}

void QVOperationNetworkKit::progressed(int status, qint64 expected, qint64 received) {
    response_.status = status;
    // Other statuses leave the length as it was, so the size of an error page is not taken for
    // that of the content.
    if (status == 200)
        expectedLength_ = expected;
    if (!progress_)
        return;
    // 50 bytes of 200 give 0.25 and 300 of 200 are capped at 1.0; a length of -1 or 0 gives 0.0
    // and avoids the division.
    const double fraction = expectedLength_ > 0 ? std::min(1.0, double(received) / double(expectedLength_)) : 0.0;
    progress_(expectedLength_, fraction);
}

void QVOperationNetworkKit::finish(const os::net::Response& response, std::optional<os::Error> error) {
    if (finished_)
        return;
    // Set before the handlers run, so a handler already sees the operation as finished, while the
    // queue's count still includes it.
    finished_ = true;
    handle_.reset();
    response_ = response;
    data_ = response.body;
    // The queue lets the operation go only after its handlers ran.
    std::shared_ptr<QVOperationNetworkKit> keep = shared_from_this();
    const bool answered = response.status > 0;
    // A 2xx reply without a success handler ends silently; the failure handler is not a fallback
    // for it.
    if (answered && response.status >= 200 && response.status <= 299) {
        if (success_)
            success_(data_, response_);
        else if (jsonSuccess_)
            jsonSuccess_(os::net::parseJSONFragment(data_), response_);
    } else if (failure_) {
        // A 404 passes no error, only its data and reply; status 0 means no answer came, and the
        // error goes along.
        failure_(data_, response_, answered ? std::nullopt : std::move(error));
    }
    // Handlers may capture the operation itself; clearing them breaks that cycle so it can be
    // freed.
    success_ = nullptr;
    jsonSuccess_ = nullptr;
    failure_ = nullptr;
    progress_ = nullptr;
    QVOperationQueue::shared().remove(keep);
}
