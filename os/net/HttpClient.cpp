#include "os/net/HttpClient.h"

#include "os/foundation/Clock.h"
#include "os/foundation/Timer.h"
#include "os/net/ContentDecoding.h"
#include "os/net/CurlEasy.h"
#include "os/net/CurlMulti.h"
#include "os/net/FormEncoding.h"
#include "os/net/HeaderLines.h"
#include "os/net/HttpErrors.h"
#include "os/net/IdleWatch.h"
#include "os/net/JsonFragment.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace os::net {

QByteArray Response::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

namespace {

constexpr int kDefaultIdleTimeoutMs = 60 * 1000;
constexpr qint64 kBodyReserveBytes = 1 << 20;
// How long a connection may have been idle to carry a request (libcurl's default).
constexpr long kReuseMaxIdleSeconds = 118;
constexpr long kSingleSendReuseMaxIdleSeconds = 2;
const QByteArray kContentType = QByteArrayLiteral("Content-Type");
const QByteArray kFormContentType = QByteArrayLiteral("application/x-www-form-urlencoded");
const QByteArray kJsonContentType = QByteArrayLiteral("application/json");

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Transfers live on the main thread; work asked for elsewhere moves there.
void runOnMain(std::function<void()> block) {
    if (onMainThread()) {
        block();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;  // no event loop will ever run it
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

// Always later, from the main event loop: a completion never runs inside the
// caller's request()/cancel() nor inside a libcurl callback.
void postToMain(std::function<void()> block) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

const char* verbOf(Method method) {
    switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
    case Method::Patch: return "PATCH";
    }
    return "GET";
}

bool paramsInQuery(Method method) { return method == Method::Get || method == Method::Delete; }

QUrl withQuery(QUrl url, const QByteArray& encoded) {
    if (encoded.isEmpty()) return url;
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) query += QLatin1Char('&');
    query += QString::fromLatin1(encoded);
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

QByteArray quotedHeaderParam(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    utf8.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + utf8 + '"';
}

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

std::atomic<int> requestsInFlightCount{0};

// One request counted in HttpClient::requestsInFlight() while its count is
// held; moving hands the count on.
class InFlight {
public:
    InFlight() { requestsInFlightCount.fetch_add(1); }
    InFlight(InFlight&& other) noexcept : counted_(std::exchange(other.counted_, false)) {}
    InFlight& operator=(InFlight&&) = delete;
    ~InFlight() { end(); }
    void end() {
        if (counted_) requestsInFlightCount.fetch_sub(1);
        counted_ = false;
    }

private:
    bool counted_ = true;
};

// Everything a request needs, as plain values, so it can move to the main thread.
struct Prepared {
    Method method = Method::Get;
    QUrl url;
    QByteArray encodedUrl;  // url.toEncoded(), when already known
    bool knownHttp = false;  // url was found to be an http(s) address
    HeaderList headers;
    std::shared_ptr<const detail::HeaderLines> headerLines;  // made by the client unless multipart
    bool hasBody = false;
    QByteArray body;
    QByteArray contentType;  // set unless the instance headers already name one
    bool multipart = false;
    QList<FormPair> fields;
    QList<MultipartPart> parts;
    int timeoutMs = 0;
    int idleTimeoutMs = kDefaultIdleTimeoutMs;
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
    HttpClient::Progress progress;
};

struct ClientState;

class Call final : public RequestHandle,
                   public detail::CurlTransfer,
                   public detail::IdleWatched,
                   public std::enable_shared_from_this<Call> {
public:
    Call(std::weak_ptr<ClientState> state, HttpClient::Completion completion)
        : state_(std::move(state)), completion_(std::move(completion)) {}
    ~Call() override {
        if (idleWatched_) detail::IdleWatch::main().unwatch(*this);
        releaseTransfer();
    }

    void cancel() override {
        std::weak_ptr<Call> weak = weak_from_this();
        runOnMain([weak] {
            if (auto self = weak.lock()) self->fail(urlError(kURLErrorCancelled, self->url_));
        });
    }

    // When a completion runs: posted to the loop (the caller's own call may
    // be running), or at once, from the loop's turn that ended the transfer.
    enum class Report { Later, Now };

    void start(Prepared&& prepared);
    void fail(const os::Error& error, Report report = Report::Later) {
        finish(Response{url_, 0, {}, {}}, error, report);
    }
    // Ends the request without reporting (the client goes away).
    void abandon();

    void transferDone(CURLcode result) override;
    void idleTimedOut() override;

    std::size_t activeIndex = 0;  // its place in ClientState::active while there

private:
    // An app resource or a local file, read whole: status 0 and the bytes,
    // as for an address without HTTP.
    void readLocal(const QUrl& url);
    // Puts the request on the wire (again, for the one retry of a GET).
    bool launch(bool freshConnection);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
    static int onSend(void* self, char*, char*, int, int);
    void reportProgress();
    // Data moved: the idle time-out starts anew.
    void touch();
    // The body as sent, decoded; the error code when it does not decode.
    std::optional<int> decodeBody(Response& response);
    bool overLimit(qint64 bytes) const { return maxBodyBytes_ >= 0 && bytes > maxBodyBytes_; }
    void releaseTransfer();
    // Everything the running request held. Its handle, idle watch and the
    // bytes it sent may wait until a completion that runs at once returned
    // (releaseRest()).
    enum class Rest { Now, AfterCompletion };
    void release(Rest rest = Rest::Now);
    void releaseRest();
    void leaveActive(ClientState& state);
    void finish(const Response& response, std::optional<os::Error> error, Report report = Report::Later);

    std::weak_ptr<ClientState> state_;
    HttpClient::Completion completion_;
    // Until the completion has run (or was dropped); copies of the handle a
    // caller keeps do not hold it.
    InFlight inFlight_;
    Prepared request_;
    CURL* easy_ = nullptr;
    std::shared_ptr<const detail::HeaderLines> headerLines_;
    QPointer<detail::CurlMulti> multi_;
    detail::ReplyHead head_;
    std::shared_ptr<os::Timer> timer_;
    bool idleWatched_ = false;    // on IdleWatch::main() while it runs
    std::uint64_t touchedAt_ = 0;  // CurlMulti::actions() when idleSince was read
    curl_off_t uploaded_ = 0;
    QUrl url_;
    QByteArray sendBody_;
    QByteArray body_;
    qint64 maxBodyBytes_ = kDefaultMaxBodyBytes;
    std::optional<int> failure_;  // decided inside a libcurl callback
    int sends_ = 0;               // times the request went on the wire this attempt
    bool answered_ = false;       // a byte of a reply arrived
    bool retried_ = false;
    bool decodes_ = false;  // asked for compressed replies: they arrive as sent
    bool done_ = false;
};

}  // namespace

// Shared by the client and its calls; the client's destruction marks it dead.
namespace {
struct ClientState {
    // Running calls; each knows its place (Call::activeIndex).
    std::vector<std::shared_ptr<Call>> active;
    bool alive = true;
};

// Only GET may go on the wire twice: a request that changes something is
// never sent again by the transport once any byte of it was sent.
bool mayResend(Method method) { return method == Method::Get; }

QByteArray multipartBody(const Prepared& p, const QByteArray& boundary) {
    QByteArray body;
    auto part = [&](const QByteArray& disposition, const QByteArray& type, const QByteArray& data) {
        body += "--" + boundary + "\r\nContent-Disposition: " + disposition + "\r\n";
        if (!type.isEmpty()) body += kContentType + ": " + type + "\r\n";
        body += "\r\n" + data + "\r\n";
    };
    for (const FormPair& field : p.fields)
        part("form-data; name=" + quotedHeaderParam(field.field), {}, field.value ? field.value->toUtf8() : QByteArray());
    for (const MultipartPart& file : p.parts) {
        QByteArray disposition = "form-data; name=" + quotedHeaderParam(file.name);
        if (!file.fileName.isEmpty()) disposition += "; filename=" + quotedHeaderParam(file.fileName);
        part(disposition, file.mimeType.toUtf8(), file.data);
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

QByteArray newBoundary() {
    return "boundary_.oOo._" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

}  // namespace

void Call::start(Prepared&& prepared) {
    request_ = std::move(prepared);
    const Prepared& p = request_;
    url_ = p.url;
    maxBodyBytes_ = p.maxBodyBytes;
    if (!p.knownHttp) {
        if (!p.url.isValid() || p.url.isEmpty()) {
            fail(urlError(kURLErrorBadURL, p.url));
            return;
        }
        if (p.url.scheme() == QLatin1String("qrc") || p.url.isLocalFile()) {
            readLocal(p.url);
            return;
        }
        if (!detail::isHttpUrl(p.url)) {
            fail(urlError(kURLErrorUnsupportedURL, p.url));
            return;
        }
    }
    if (p.multipart) {
        const QByteArray boundary = newBoundary();
        request_.contentType = "multipart/form-data; boundary=" + boundary;
        sendBody_ = multipartBody(p, boundary);
        request_.hasBody = true;
        request_.fields.clear();
        request_.parts.clear();
    } else {
        sendBody_ = p.body;
    }
    request_.body.clear();
    // Shared with the client's other requests of the same headers, except
    // for a multipart body's own content type.
    headerLines_ = p.headerLines ? p.headerLines
                                 : detail::makeHeaderLines(p.headers, p.contentType, p.multipart, p.hasBody);
    decodes_ = headerLines_->decodes;
    if (!launch(false)) return;

    if (p.timeoutMs > 0) {
        std::weak_ptr<Call> weak = weak_from_this();
        auto timedOut = [weak] {
            if (auto self = weak.lock()) self->fail(urlError(kURLErrorTimedOut, self->url_));
        };
        timer_ = os::Timer::schedule(std::chrono::milliseconds(p.timeoutMs), os::Duration::zero(), false, timedOut);
    }
    if (p.idleTimeoutMs > 0) {
        idleBound = std::chrono::milliseconds(p.idleTimeoutMs);
        idleSince = os::clock::now();
        idleWatched_ = true;
        detail::IdleWatch::main().watch(*this);
    }
}

void Call::readLocal(const QUrl& url) {
    QFile file(url.isLocalFile() ? url.toLocalFile() : QLatin1Char(':') + url.path());
    if (!file.open(QIODevice::ReadOnly)) {
        fail(urlError(kURLErrorUnknown, url));
        return;
    }
    if (overLimit(file.size())) {
        fail(urlError(kURLErrorDataLengthExceedsMaximum, url));
        return;
    }
    finish(Response{url, 0, {}, file.readAll()}, std::nullopt);
}

bool Call::launch(bool freshConnection) {
    releaseTransfer();
    head_ = {};
    body_.clear();
    sends_ = 0;
    answered_ = false;
    uploaded_ = 0;
    multi_ = &detail::CurlMulti::main();
    if (request_.encodedUrl.isEmpty()) request_.encodedUrl = url_.toEncoded();
    // A handle this client gave back comes as it was left: every option
    // that differs between transfers is set below for each one, whether or
    // not it applies.
    bool asLeft = false;
    easy_ = multi_->takeEasy(request_.encodedUrl, detail::CurlMulti::Reuse::AsLeft, &asLeft);
    if (!easy_) {
        fail(urlError(kURLErrorUnknown, url_));
        return false;
    }
    const char* verb = verbOf(request_.method);
    if (request_.hasBody) {
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(sendBody_.size()));
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, sendBody_.constData());
    } else {
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(-1));
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    }
    const bool customVerb = request_.hasBody ? request_.method != Method::Post : request_.method != Method::Get;
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, customVerb ? verb : nullptr);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerLines_->list);
    // Options the same for every call stay from the handle's first call.
    if (!asLeft) {
        // The agent goes in the header list (start()); bodies arrive as sent.
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, nullptr);
        curl_easy_setopt(easy_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Call::onHeader);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Call::onBody);
        curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &Call::onSend);
    }
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    // A request that may not go twice reuses only a connection idle for a
    // moment: servers close idle ones after a few seconds (5 s is common),
    // and a send into one that has just closed would fail it.
    curl_easy_setopt(easy_, CURLOPT_MAXAGE_CONN,
                     mayResend(request_.method) ? kReuseMaxIdleSeconds : kSingleSendReuseMaxIdleSeconds);
    curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
    // An upload that moves holds off the idle time-out too.
    const bool watchesUpload = request_.hasBody && request_.idleTimeoutMs > 0;
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, watchesUpload ? &Call::onProgress : nullptr);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, watchesUpload ? this : nullptr);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, watchesUpload ? 0L : 1L);
    curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
    if (!multi_->add(easy_, this)) {
        fail(urlError(kURLErrorUnknown, url_));
        return false;
    }
    return true;
}

// Before each time the request goes on the wire: libcurl sends a request
// again by itself when a reused connection dies before the reply. Only a
// GET may go twice.
int Call::onSend(void* self, char*, char*, int, int) {
    auto* call = static_cast<Call*>(self);
    ++call->sends_;
    if (call->sends_ > 1 && (!mayResend(call->request_.method) || call->retried_)) {
        call->failure_ = kURLErrorNetworkConnectionLost;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

size_t Call::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* call = static_cast<Call*>(self);
    const size_t bytes = size * count;
    detail::CurlMulti::noteTaken(bytes);
    call->answered_ = true;
    call->touch();
    if (call->head_.take(data, bytes)) {
        const std::optional<qint64> declared = call->head_.contentLength();
        if (declared && call->overLimit(*declared)) {
            call->failure_ = kURLErrorDataLengthExceedsMaximum;
            return 0;
        }
        // The body in one piece, up to a bound (a head may claim more than comes).
        if (declared) call->body_.reserve(qsizetype(std::min<qint64>(*declared, kBodyReserveBytes)));
    }
    return bytes;
}

size_t Call::onBody(char* data, size_t size, size_t count, void* self) {
    auto* call = static_cast<Call*>(self);
    const size_t bytes = size * count;
    detail::CurlMulti::noteTaken(bytes);
    call->touch();
    if (call->overLimit(call->body_.size() + qint64(bytes))) {
        call->failure_ = kURLErrorDataLengthExceedsMaximum;
        return 0;
    }
    call->body_.append(data, qsizetype(bytes));
    if (call->request_.progress) call->reportProgress();
    return bytes;
}

// Posted like the completion, so every report runs before it; none runs
// once the client went away.
void Call::reportProgress() {
    const int status = head_.status;
    const qint64 expected = head_.contentLength().value_or(-1);
    const qint64 received = body_.size();
    postToMain([weakState = state_, progress = request_.progress, status, expected, received] {
        auto state = weakState.lock();
        if (state && state->alive) progress(status, expected, received);
    });
}

int Call::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto* call = static_cast<Call*>(self);
    if (uploaded != call->uploaded_) {
        call->uploaded_ = uploaded;
        call->touch();
    }
    return 0;
}

// Moving data only notes the time: re-arming the timer for every piece
// would cost a round through the timer thread each time.
void Call::touch() {
    if (!idleWatched_) return;
    const std::uint64_t action = detail::CurlMulti::actions();
    if (action == touchedAt_) return;
    touchedAt_ = action;
    idleSince = os::clock::now();
}

void Call::idleTimedOut() {
    idleWatched_ = false;
    if (done_) return;
    // Ending it may drop the last reference the client held.
    std::shared_ptr<Call> keep = shared_from_this();
    fail(urlError(kURLErrorTimedOut, url_));
}

// Runs from the loop's turn that ended the transfer, outside libcurl and
// outside any caller's call: the completion runs here, without another turn.
void Call::transferDone(CURLcode result) {
    if (done_) return;
    if (failure_) {
        fail(urlError(*failure_, url_), Report::Now);
        return;
    }
    if (result != CURLE_OK) {
        const int code = urlErrorCodeForCurl(result);
        // A GET whose connection closed before any answer, and that libcurl
        // did not send again itself, goes once more on a fresh connection.
        if (code == kURLErrorNetworkConnectionLost && mayResend(request_.method) && !answered_ && sends_ == 1 &&
            !retried_) {
            retried_ = true;
            launch(true);
            return;
        }
        fail(urlError(code, url_), Report::Now);
        return;
    }
    Response response;
    response.url = url_;
    long redirects = 0;
    curl_easy_getinfo(easy_, CURLINFO_REDIRECT_COUNT, &redirects);
    if (redirects > 0) {
        const char* effective = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
        if (effective) response.url = QUrl::fromEncoded(effective);
    }
    response.status = head_.status;
    response.headers = head_.headers;
    response.body = std::move(body_);
    body_.clear();
    if (const std::optional<int> undecodable = decodeBody(response)) {
        fail(urlError(*undecodable, url_), Report::Now);
        return;
    }
    if (response.status > 0 && (response.status < 200 || response.status > 299))
        finish(response, statusError(response.status, response.body, response.url), Report::Now);
    else
        finish(response, std::nullopt, Report::Now);
}

std::optional<int> Call::decodeBody(Response& response) {
    // Most replies name no encoding: nothing to decode.
    if (!decodes_ || head_.contentEncoding().isEmpty()) return std::nullopt;
    DecodedContent decoded = decodeContent(head_.contentEncoding(), response.body, maxBodyBytes_);
    switch (decoded.status) {
    case DecodedContent::Status::Ok: response.body = std::move(decoded.body); return std::nullopt;
    case DecodedContent::Status::TooLarge: return kURLErrorDataLengthExceedsMaximum;
    case DecodedContent::Status::Undecodable: return kURLErrorCannotDecodeContentData;
    }
    return std::nullopt;
}

void Call::releaseTransfer() {
    if (!easy_) return;
    if (multi_)
        multi_->giveBack(easy_, detail::CurlMulti::Reuse::AsLeft);
    else
        curl_easy_cleanup(easy_);
    easy_ = nullptr;
}

void Call::release(Rest rest) {
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    if (rest == Rest::Now) releaseRest();
}

void Call::releaseRest() {
    if (idleWatched_) {
        idleWatched_ = false;
        detail::IdleWatch::main().unwatch(*this);
    }
    releaseTransfer();
    headerLines_.reset();
    sendBody_.clear();
}

void Call::leaveActive(ClientState& state) {
    auto& active = state.active;
    if (activeIndex >= active.size() || active[activeIndex].get() != this) return;
    if (activeIndex + 1 != active.size()) {
        active[activeIndex] = std::move(active.back());
        active[activeIndex]->activeIndex = activeIndex;
    }
    active.pop_back();
}

void Call::abandon() {
    done_ = true;
    completion_ = nullptr;
    inFlight_.end();
    release();
}

void Call::finish(const Response& response, std::optional<os::Error> error, Report report) {
    if (done_) return;
    done_ = true;
    std::shared_ptr<Call> keep = shared_from_this();
    // Progress reports are posted: the completion queues behind them.
    const bool reportsNow = report == Report::Now && !request_.progress && completion_;
    // A completion that runs now mostly asks for the next request, which
    // goes on the wire inside it: taking the handle off the multi handle and
    // the rest wait until it returned, and with this request still watched
    // the next one finds the idle timer armed early enough and this one
    // leaves it so, instead of a cancel and a new arm per request. A firing
    // meanwhile is harmless (done_ is set).
    release(reportsNow ? Rest::AfterCompletion : Rest::Now);
    std::weak_ptr<ClientState> weakState = state_;
    if (auto state = weakState.lock()) leaveActive(*state);
    HttpClient::Completion completion = std::move(completion_);
    completion_ = nullptr;
    InFlight inFlight = std::move(inFlight_);
    if (!completion) return;
    if (reportsNow) {
        auto state = weakState.lock();
        if (state && state->alive) completion(response, error);
        releaseRest();
        return;
    }
    postToMain([weakState, completion = std::move(completion), response, error = std::move(error),
                inFlight = std::make_shared<InFlight>(std::move(inFlight))]() mutable {
        auto state = weakState.lock();
        if (state && state->alive) completion(response, error);
        inFlight.reset();  // only once the completion has run
    });
}

struct HttpClient::Impl {
    QUrl baseUrl;
    // The last path asked for, resolved and encoded: a client mostly asks
    // for a few paths again and again. Any thread may ask.
    std::mutex lastPathLock;
    bool hasLastPath = false;
    QString lastPath;
    QUrl lastUrl;
    QByteArray lastEncoded;
    bool lastIsHttp = false;
    HeaderList headers;
    std::uint64_t headersGeneration = 1;  // moves on with every change of `headers`
    detail::HeaderLinesCache headerLines;
    int timeoutMs = 0;
    int idleTimeoutMs = kDefaultIdleTimeoutMs;
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
    std::shared_ptr<ClientState> state = std::make_shared<ClientState>();

    RequestHandlePtr send(Prepared&& prepared, Completion completion) {
        prepared.headers = headers;
        if (!prepared.multipart)
            prepared.headerLines =
                headerLines.linesFor(headersGeneration, headers, prepared.contentType, prepared.hasBody);
        prepared.timeoutMs = timeoutMs;
        prepared.idleTimeoutMs = idleTimeoutMs;
        prepared.maxBodyBytes = maxBodyBytes;
        auto call = std::make_shared<Call>(state, std::move(completion));
        // On the main thread (the common case) it starts at once, without
        // a block or another copy of the request.
        if (onMainThread()) {
            begin(state, call, std::move(prepared));
            return call;
        }
        std::weak_ptr<ClientState> weakState = state;
        runOnMain([weakState, call, prepared = std::move(prepared)]() mutable {
            begin(weakState.lock(), call, std::move(prepared));
        });
        return call;
    }

    static void begin(const std::shared_ptr<ClientState>& state, const std::shared_ptr<Call>& call, Prepared&& prepared) {
        if (!state || !state->alive) {
            call->abandon();
            return;
        }
        call->activeIndex = state->active.size();
        state->active.push_back(call);
        call->start(std::move(prepared));
    }

    // `path` resolved (as resolve() does) into `p`, with its encoded form.
    void resolveInto(const HttpClient& client, const QString& path, Prepared& p) {
        {
            std::lock_guard guard(lastPathLock);
            if (hasLastPath && path == lastPath) {
                p.url = lastUrl;
                p.encodedUrl = lastEncoded;
                p.knownHttp = lastIsHttp;
                return;
            }
        }
        p.url = client.resolve(path);
        p.encodedUrl = p.url.toEncoded();
        p.knownHttp = p.url.isValid() && !p.url.isEmpty() && detail::isHttpUrl(p.url);
        std::lock_guard guard(lastPathLock);
        hasLastPath = true;
        lastPath = path;
        lastUrl = p.url;
        lastEncoded = p.encodedUrl;
        lastIsHttp = p.knownHttp;
    }

    // The parameters of a GET or DELETE join the query.
    static void addQuery(Prepared& p, const QByteArray& encoded) {
        if (encoded.isEmpty()) return;
        p.url = withQuery(p.url, encoded);
        p.encodedUrl.clear();
    }

    bool hasHeader(const QByteArray& name) const {
        for (const auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
        }
        return false;
    }
};

int HttpClient::requestsInFlight() { return requestsInFlightCount.load(); }

HttpClient::HttpClient(QUrl baseUrl) : impl_(std::make_unique<Impl>()) {
    // A base path without its final "/" would lose its last segment when
    // relative paths resolve against it.
    if (!baseUrl.path().isEmpty() && !baseUrl.path().endsWith(QLatin1Char('/')))
        baseUrl.setPath(baseUrl.path() + QLatin1Char('/'));
    impl_->baseUrl = std::move(baseUrl);
}

HttpClient::~HttpClient() {
    auto state = impl_->state;
    state->alive = false;
    auto teardown = [state] {
        auto active = std::move(state->active);
        for (const auto& call : active) call->abandon();
    };
    runOnMain(teardown);
}

const QUrl& HttpClient::baseUrl() const { return impl_->baseUrl; }

void HttpClient::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& h : impl_->headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            if (h.second == value) return;
            h.second = value;
            ++impl_->headersGeneration;
            return;
        }
    }
    impl_->headers.append({name, value});
    ++impl_->headersGeneration;
}

void HttpClient::removeHeader(const QByteArray& name) {
    if (impl_->headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; }) > 0)
        ++impl_->headersGeneration;
}

QByteArray HttpClient::header(const QByteArray& name) const {
    for (const auto& h : impl_->headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    }
    return {};
}

void HttpClient::setTimeoutMs(int ms) { impl_->timeoutMs = ms > 0 ? ms : 0; }
void HttpClient::setIdleTimeoutMs(int ms) { impl_->idleTimeoutMs = ms > 0 ? ms : 0; }
void HttpClient::setMaxBodyBytes(qint64 bytes) { impl_->maxBodyBytes = bytes; }

QUrl HttpClient::resolve(const QString& path) const {
    const QUrl relative(path, QUrl::TolerantMode);
    if (impl_->baseUrl.isEmpty()) return relative;
    return impl_->baseUrl.resolved(relative);
}

RequestHandlePtr HttpClient::request(Method method, const QString& path, const QVariantMap& params,
                                     Completion completion) {
    Prepared p;
    p.method = method;
    const QByteArray encoded = params.isEmpty() ? QByteArray() : formEncode(params);
    impl_->resolveInto(*this, path, p);
    if (paramsInQuery(method)) {
        Impl::addQuery(p, encoded);
    } else {
        p.hasBody = true;
        p.body = encoded;
        if (!impl_->hasHeader(kContentType)) p.contentType = kFormContentType;
    }
    return impl_->send(std::move(p), std::move(completion));
}

RequestHandlePtr HttpClient::requestJSON(Method method, const QString& path, const QJsonValue& body,
                                         Completion completion) {
    Prepared p;
    p.method = method;
    impl_->resolveInto(*this, path, p);
    if (paramsInQuery(method)) {
        Impl::addQuery(p, body.isObject() ? formEncode(body.toObject().toVariantMap()) : QByteArray());
    } else {
        p.hasBody = true;
        p.body = jsonFragmentBytes(body);
        if (!impl_->hasHeader(kContentType)) p.contentType = kJsonContentType;
    }
    return impl_->send(std::move(p), std::move(completion));
}

RequestHandlePtr HttpClient::requestRaw(Method method, const QString& path, const QByteArray& body,
                                        const QByteArray& contentType, Completion completion) {
    return requestRaw(method, path, body, contentType, std::move(completion), {});
}

RequestHandlePtr HttpClient::requestRaw(Method method, const QString& path, const QByteArray& body,
                                        const QByteArray& contentType, Completion completion, Progress progress) {
    Prepared p;
    p.progress = std::move(progress);
    p.method = method;
    impl_->resolveInto(*this, path, p);
    p.hasBody = !body.isEmpty() || !paramsInQuery(method);
    p.body = body;
    p.contentType = contentType;
    return impl_->send(std::move(p), std::move(completion));
}

RequestHandlePtr HttpClient::upload(const QString& path, const QVariantMap& fields, const QList<MultipartPart>& parts,
                                    Completion completion) {
    Prepared p;
    p.method = Method::Post;
    impl_->resolveInto(*this, path, p);
    p.multipart = true;
    p.fields = formPairs(fields);
    p.parts = parts;
    return impl_->send(std::move(p), std::move(completion));
}

}  // namespace os::net
