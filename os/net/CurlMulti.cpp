#include "os/net/CurlMulti.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>

namespace os::net::detail {

namespace {

std::atomic<std::uint64_t> takenBytes{0};

// libcurl's process-wide set-up, once, before the first handle.
void initCurlOnce() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// Parallel connections per host, as Qt Network allowed.
constexpr long kConnectionsPerHost = 6;

}  // namespace

struct CurlMulti::Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;

    // Notifiers go away later: one may be inside its own signal now.
    void drop() {
        for (QSocketNotifier** n : {&read, &write}) {
            if (*n) {
                (*n)->setEnabled(false);
                (*n)->deleteLater();
                *n = nullptr;
            }
        }
    }
};

CurlMulti::CurlMulti() {
    initCurlOnce();
    multi_ = curl_multi_init();
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, kConnectionsPerHost);
}

CurlMulti::~CurlMulti() {
    for (auto& [socket, watch] : watches_) watch->drop();
    watches_.clear();
    curl_multi_cleanup(multi_);
}

CurlMulti& CurlMulti::main() {
    static QPointer<CurlMulti> instance;
    if (!instance) {
        instance = new CurlMulti();
        // Goes with the application object: its notifiers belong to that loop.
        if (QCoreApplication* app = QCoreApplication::instance()) instance->setParent(app);
    }
    return *instance;
}

void CurlMulti::add(CURL* easy, CurlTransfer* owner) {
    curl_easy_setopt(easy, CURLOPT_PRIVATE, owner);
    curl_multi_add_handle(multi_, easy);
}

void CurlMulti::remove(CURL* easy) { curl_multi_remove_handle(multi_, easy); }

std::uint64_t CurlMulti::bytesTaken() { return takenBytes.load(std::memory_order_relaxed); }
void CurlMulti::noteTaken(std::size_t bytes) { takenBytes.fetch_add(bytes, std::memory_order_relaxed); }

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    static_cast<CurlMulti*>(self)->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self) {
    QTimer* timer = static_cast<CurlMulti*>(self)->timer_;
    if (timeoutMs < 0)
        timer->stop();
    else
        timer->start(int(timeoutMs));  // 0: from the loop, never from inside libcurl
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what) {
    if (what == CURL_POLL_REMOVE) {
        auto found = watches_.find(socket);
        if (found != watches_.end()) {
            found->second->drop();
            watches_.erase(found);
        }
        return;
    }
    std::unique_ptr<Watch>& watch = watches_[socket];
    if (!watch) watch = std::make_unique<Watch>();
    auto notifier = [&](QSocketNotifier*& n, QSocketNotifier::Type type, int mask, bool wanted) {
        if (!wanted) {
            if (n) n->setEnabled(false);
            return;
        }
        if (!n) {
            n = new QSocketNotifier(socket, type, this);
            connect(n, &QSocketNotifier::activated, this, [this, socket, mask] { act(socket, mask); });
        }
        n->setEnabled(true);
    };
    notifier(watch->read, QSocketNotifier::Read, CURL_CSELECT_IN, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    notifier(watch->write, QSocketNotifier::Write, CURL_CSELECT_OUT, what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlMulti::act(curl_socket_t socket, int mask) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, mask, &running);
    reportDone();
}

void CurlMulti::reportDone() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        CurlTransfer* owner = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
        curl_multi_remove_handle(multi_, easy);
        if (owner) owner->transferDone(result);
    }
}

}  // namespace os::net::detail
