#include "os/net/CurlMulti.h"

#include "os/net/CurlEasy.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>

#include <unistd.h>

namespace os::net::detail {

namespace {

std::atomic<std::uint64_t> takenBytes{0};
thread_local std::uint64_t actionCount = 0;

// libcurl's process-wide set-up, once, before the first handle.
void initCurlOnce() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// Parallel connections per host, as Qt Network allowed.
constexpr long kConnectionsPerHost = 6;
// Easy handles kept for reuse: as many as run at once on a busy host.
constexpr std::size_t kSpareEasies = kConnectionsPerHost;

}  // namespace

// A socket libcurl watches, or watched: a kept-alive connection that goes
// back to the cache between requests keeps its notifiers (re-making them
// for every request would cost more than the request), and they are
// switched off only when one fires while libcurl does not want it.
struct CurlMulti::Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
    int wanted = 0;  // CURL_CSELECT_IN/OUT that libcurl asked for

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
    for (const SpareEasy& spare : spareEasies_) curl_easy_cleanup(spare.easy);
    spareEasies_.clear();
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

bool CurlMulti::add(CURL* easy, CurlTransfer* owner) {
    curl_easy_setopt(easy, CURLOPT_PRIVATE, owner);
    // A connection keeps the close callback of the handle that opened it:
    // its socket's notifiers go before the socket does.
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlMulti::onClose);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    adding_ = true;
    const CURLMcode added = curl_multi_add_handle(multi_, easy);
    adding_ = false;
    if (added != CURLM_OK) return false;
    added_.push_back(easy);
    // libcurl asks for a 0 ms time-out to start the transfer (onTimer);
    // running it here rather than from the timer saves a turn of the loop
    // per request.
    int running = 0;
    ++actionCount;
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    // Every earlier end was read already, so fewer running than added means
    // one ended just now (a refused connection, say): never reported inside add().
    if (running < int(added_.size())) reportDoneLater();
    return true;
}

void CurlMulti::remove(CURL* easy) {
    if (forget(added_, easy) || forget(ended_, easy)) curl_multi_remove_handle(multi_, easy);
}

bool CurlMulti::forget(std::vector<CURL*>& handles, CURL* easy) {
    const auto found = std::find(handles.begin(), handles.end(), easy);
    if (found == handles.end()) return false;
    *found = handles.back();
    handles.pop_back();
    return true;
}

CURL* CurlMulti::takeEasy(const QUrl& url) { return takeEasy(url.toEncoded()); }

CURL* CurlMulti::takeEasy(const QByteArray& encodedUrl, Reuse reuse, bool* asLeft) {
    QByteArray anchors = currentTrustAnchors();
    CURL* easy = nullptr;
    if (asLeft) *asLeft = false;
    if (reuse == Reuse::AsLeft) {
        for (auto spare = spareEasies_.rbegin(); spare != spareEasies_.rend(); ++spare) {
            if (spare->reuse != Reuse::AsLeft || spare->anchors != anchors) continue;
            easy = spare->easy;
            spareEasies_.erase(std::next(spare).base());
            curl_easy_setopt(easy, CURLOPT_URL, encodedUrl.constData());
            rememberTaken(easy, std::move(anchors));
            if (asLeft) *asLeft = true;
            return easy;
        }
    }
    if (spareEasies_.empty()) {
        easy = curl_easy_init();
        if (!easy) return nullptr;
    } else {
        easy = spareEasies_.back().easy;
        spareEasies_.pop_back();
        curl_easy_reset(easy);
    }
    setUpEasy(easy, encodedUrl, anchors);
    rememberTaken(easy, std::move(anchors));
    return easy;
}

void CurlMulti::rememberTaken(CURL* easy, QByteArray anchors) { taken_.push_back({easy, std::move(anchors)}); }

void CurlMulti::giveBack(CURL* easy, Reuse reuse) {
    remove(easy);
    QByteArray anchors;
    const auto taken = std::find_if(taken_.begin(), taken_.end(), [easy](const TakenEasy& t) { return t.easy == easy; });
    if (taken != taken_.end()) {
        anchors = std::move(taken->anchors);
        *taken = std::move(taken_.back());
        taken_.pop_back();
    } else {
        // Not one of ours to set up: never reused as it was left.
        reuse = Reuse::Reset;
    }
    if (spareEasies_.size() < kSpareEasies)
        spareEasies_.push_back({easy, reuse, std::move(anchors)});
    else
        curl_easy_cleanup(easy);
}

std::uint64_t CurlMulti::bytesTaken() { return takenBytes.load(std::memory_order_relaxed); }
void CurlMulti::noteTaken(std::size_t bytes) { takenBytes.fetch_add(bytes, std::memory_order_relaxed); }
std::uint64_t CurlMulti::actions() { return actionCount; }

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    static_cast<CurlMulti*>(self)->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self) {
    auto* multi = static_cast<CurlMulti*>(self);
    QTimer* timer = multi->timer_;
    // add() runs the due time-out itself right after; an acted-on time-out
    // is re-armed by libcurl only when another one is left, so a timer left
    // running here would only wake the loop for nothing.
    if (timeoutMs < 0 || (timeoutMs == 0 && multi->adding_))
        timer->stop();
    else
        timer->start(int(timeoutMs));  // 0: from the loop, never from inside libcurl
    return 0;
}

int CurlMulti::onClose(void* self, curl_socket_t socket) {
    auto& watches = static_cast<CurlMulti*>(self)->watches_;
    auto found = watches.find(socket);
    if (found != watches.end()) {
        found->second->drop();
        watches.erase(found);
    }
    return ::close(socket);
}

void CurlMulti::watch(curl_socket_t socket, int what) {
    if (what == CURL_POLL_REMOVE) {
        // Kept until the socket closes (onClose) or a notifier fires unwanted.
        auto found = watches_.find(socket);
        if (found != watches_.end()) found->second->wanted = 0;
        return;
    }
    std::unique_ptr<Watch>& watch = watches_[socket];
    if (!watch) watch = std::make_unique<Watch>();
    watch->wanted = (what == CURL_POLL_IN || what == CURL_POLL_INOUT ? CURL_CSELECT_IN : 0) |
                    (what == CURL_POLL_OUT || what == CURL_POLL_INOUT ? CURL_CSELECT_OUT : 0);
    auto notifier = [&](QSocketNotifier*& n, QSocketNotifier::Type type, int mask) {
        if (!(watch->wanted & mask)) {
            if (n) n->setEnabled(false);
            return;
        }
        if (!n) {
            n = new QSocketNotifier(socket, type, this);
            connect(n, &QSocketNotifier::activated, this, [this, socket, mask] { notified(socket, mask); });
        }
        n->setEnabled(true);
    };
    notifier(watch->read, QSocketNotifier::Read, CURL_CSELECT_IN);
    notifier(watch->write, QSocketNotifier::Write, CURL_CSELECT_OUT);
}

void CurlMulti::notified(curl_socket_t socket, int mask) {
    auto found = watches_.find(socket);
    if (found == watches_.end()) return;
    Watch& watch = *found->second;
    if (!(watch.wanted & mask)) {
        // An idle connection in the cache (the server closed it, say):
        // libcurl sees that when it next takes the connection.
        QSocketNotifier* n = mask == CURL_CSELECT_IN ? watch.read : watch.write;
        if (n) n->setEnabled(false);
        return;
    }
    act(socket, mask);
}

void CurlMulti::act(curl_socket_t socket, int mask) {
    int running = 0;
    ++actionCount;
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
        // No longer running; it stays on the multi handle (its connection
        // went back to the cache already) until its owner gives it back or
        // the report returns: taking it off costs a good part of a small
        // request, and a completion that asks for the next one need not wait
        // for that.
        forget(added_, easy);
        ended_.push_back(easy);
        // May start or end other transfers: libcurl drops the message of a
        // handle taken off, so the loop only ever meets live ones.
        if (owner) owner->transferDone(result);
        if (forget(ended_, easy)) curl_multi_remove_handle(multi_, easy);
    }
}

void CurlMulti::reportDoneLater() {
    if (reportPosted_) return;
    reportPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            reportPosted_ = false;
            reportDone();
        },
        Qt::QueuedConnection);
}

}  // namespace os::net::detail
