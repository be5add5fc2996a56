#include "os/net/HttpClient.h"

#include "os/foundation/Clock.h"
#include "os/foundation/Timer.h"
#include "os/net/ContentDecoding.h"
#include "os/net/FormEncoding.h"
#include "os/net/HttpErrors.h"
#include "os/net/JsonFragment.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <set>

namespace os::net {

QByteArray Response::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

namespace {

constexpr int kDefaultIdleTimeoutMs = 60 * 1000;
const QByteArray kContentType = QByteArrayLiteral("Content-Type");
const QByteArray kAcceptEncoding = QByteArrayLiteral("Accept-Encoding");
const QByteArray kFormContentType = QByteArrayLiteral("application/x-www-form-urlencoded");
const QByteArray kJsonContentType = QByteArrayLiteral("application/json");

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Network objects live on the main thread; work asked for elsewhere moves there.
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
// caller's request()/cancel() nor inside a Qt network signal.
void postToMain(std::function<void()> block) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

QByteArray verbOf(Method method) {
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

// One request counted in HttpClient::requestsInFlight() while it lives.
class InFlight {
public:
    InFlight() { requestsInFlightCount.fetch_add(1); }
    ~InFlight() { requestsInFlightCount.fetch_sub(1); }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

// Everything a request needs, as plain values, so it can move to the main thread.
struct Prepared {
    Method method = Method::Get;
    QUrl url;
    HeaderList headers;
    bool hasBody = false;
    QByteArray body;
    QByteArray contentType;  // set unless the instance headers already name one
    bool multipart = false;
    QList<FormPair> fields;
    QList<MultipartPart> parts;
    int timeoutMs = 0;
    int idleTimeoutMs = kDefaultIdleTimeoutMs;
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
};

// Whether the head declared more body than arrived. Replies that carry no
// body are not measured; a body the network stack decompressed has no
// declared length left (it drops the header).
bool bodyCutShort(const QNetworkReply& reply, int status, qint64 received) {
    if (status < 200 || status == 204 || status == 304 || reply.operation() == QNetworkAccessManager::HeadOperation)
        return false;
    bool known = false;
    const qint64 declared = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    return known && received < declared;
}

struct ClientState;

class Call final : public RequestHandle, public std::enable_shared_from_this<Call> {
public:
    Call(std::weak_ptr<ClientState> state, HttpClient::Completion completion)
        : state_(std::move(state)), completion_(std::move(completion)) {}

    void cancel() override {
        std::weak_ptr<Call> weak = weak_from_this();
        runOnMain([weak] {
            if (auto self = weak.lock()) self->fail(urlError(kURLErrorCancelled, self->url_));
        });
    }

    void start(QNetworkAccessManager& nam, const Prepared& p);
    void fail(const os::Error& error) { finish(Response{url_, 0, {}, {}}, error); }
    // Ends the request without reporting (the client goes away).
    void abandon();

private:
    void connectReply();
    void onMetaData();
    void onReadyRead();
    void onFinished();
    // Data moved: the idle time-out starts anew.
    void touch();
    // The idle timer fired: a time-out, or the rest of the wait after data moved.
    void onIdleTimer();
    // The body as sent, decoded; false when the call failed instead.
    bool decodeBody(Response& response);
    bool overLimit(qint64 bytes) const { return maxBodyBytes_ >= 0 && bytes > maxBodyBytes_; }
    void releaseReply();
    void finish(const Response& response, std::optional<os::Error> error);

    std::weak_ptr<ClientState> state_;
    HttpClient::Completion completion_;
    // Until the completion has run (or was dropped); copies of the handle a
    // caller keeps do not hold it.
    std::shared_ptr<InFlight> inFlight_ = std::make_shared<InFlight>();
    QPointer<QNetworkReply> reply_;
    QList<QMetaObject::Connection> connections_;
    std::shared_ptr<os::Timer> timer_;
    std::shared_ptr<os::Timer> idleTimer_;
    os::Duration idleTimeout_{};
    os::TimePoint lastActivity_{};
    QUrl url_;
    QByteArray body_;
    qint64 maxBodyBytes_ = kDefaultMaxBodyBytes;
    bool decodes_ = false;  // asked for compressed replies: they arrive as sent
    bool done_ = false;
};

}  // namespace

// Shared by the client and its calls; the client's destruction marks it dead.
namespace {
struct ClientState {
    QNetworkAccessManager* nam = nullptr;  // main thread
    std::set<std::shared_ptr<Call>> active;
    bool alive = true;

    QNetworkAccessManager& manager() {
        if (!nam) nam = new QNetworkAccessManager();
        return *nam;
    }
};
}  // namespace

void Call::start(QNetworkAccessManager& nam, const Prepared& p) {
    url_ = p.url;
    maxBodyBytes_ = p.maxBodyBytes;
    if (!p.url.isValid() || p.url.isEmpty()) {
        fail(urlError(kURLErrorBadURL, p.url));
        return;
    }
    QNetworkRequest request(p.url);
    for (const auto& [name, value] : p.headers) {
        if (p.multipart && name.compare(kContentType, Qt::CaseInsensitive) == 0) continue;
        request.setRawHeader(name, value);
    }
    if (!p.contentType.isEmpty()) request.setRawHeader(kContentType, p.contentType);
    // Asked for by the client, compressed replies keep their declared length
    // (the network stack would drop it when it decoded them itself), so that
    // a cut one is seen; unless the caller names its own encodings.
    decodes_ = !request.hasRawHeader(kAcceptEncoding);
    if (decodes_) request.setRawHeader(kAcceptEncoding, "gzip, deflate");

    const QByteArray verb = verbOf(p.method);
    QNetworkReply* reply = nullptr;
    if (p.multipart) {
        auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const FormPair& field : p.fields) {
            QHttpPart part;
            part.setRawHeader("Content-Disposition", "form-data; name=" + quotedHeaderParam(field.field));
            part.setBody(field.value ? field.value->toUtf8() : QByteArray());
            multipart->append(part);
        }
        for (const MultipartPart& file : p.parts) {
            QHttpPart part;
            QByteArray disposition = "form-data; name=" + quotedHeaderParam(file.name);
            if (!file.fileName.isEmpty()) disposition += "; filename=" + quotedHeaderParam(file.fileName);
            part.setRawHeader("Content-Disposition", disposition);
            if (!file.mimeType.isEmpty()) part.setRawHeader(kContentType, file.mimeType.toUtf8());
            part.setBody(file.data);
            multipart->append(part);
        }
        reply = nam.post(request, multipart);
        multipart->setParent(reply);
    } else if (!p.hasBody && p.method == Method::Get) {
        reply = nam.get(request);
    } else if (!p.hasBody && p.method == Method::Delete) {
        reply = nam.deleteResource(request);
    } else {
        reply = nam.sendCustomRequest(request, verb, p.body);
    }
    reply_ = reply;
    connectReply();
    std::weak_ptr<Call> weak = weak_from_this();
    auto timedOut = [weak] {
        if (auto self = weak.lock()) self->fail(urlError(kURLErrorTimedOut, self->url_));
    };
    if (p.timeoutMs > 0)
        timer_ = os::Timer::schedule(std::chrono::milliseconds(p.timeoutMs), os::Duration::zero(), false, timedOut);
    if (p.idleTimeoutMs > 0) {
        idleTimeout_ = std::chrono::milliseconds(p.idleTimeoutMs);
        idleTimer_ = os::Timer::create();
        idleTimer_->setHandler([weak] {
            if (auto self = weak.lock()) self->onIdleTimer();
        });
        touch();
        idleTimer_->arm(idleTimeout_, os::Duration::zero(), false);
    }
}

// Moving data only notes the time: re-arming the timer for every signal of
// the reply would cost a round through the timer thread each time.
void Call::touch() {
    if (idleTimer_) lastActivity_ = os::clock::now();
}

void Call::onIdleTimer() {
    if (done_ || !idleTimer_) return;
    const os::Duration idle = os::clock::now() - lastActivity_;
    if (idle >= idleTimeout_)
        fail(urlError(kURLErrorTimedOut, url_));
    else
        idleTimer_->arm(idleTimeout_ - idle, os::Duration::zero(), false);
}

void Call::connectReply() {
    QNetworkReply* reply = reply_.data();
    // The reply outlives no call: these connections end with releaseReply().
    connections_ << QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { onMetaData(); });
    connections_ << QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { onReadyRead(); });
    connections_ << QObject::connect(reply, &QNetworkReply::finished, reply, [this] { onFinished(); });
    connections_ << QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this] { touch(); });
    connections_ << QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [this] { touch(); });
}

void Call::onMetaData() {
    touch();
    bool known = false;
    const qint64 declared = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && overLimit(declared)) fail(urlError(kURLErrorDataLengthExceedsMaximum, url_));
}

void Call::onReadyRead() {
    touch();
    body_ += reply_->readAll();
    if (overLimit(body_.size())) fail(urlError(kURLErrorDataLengthExceedsMaximum, url_));
}

void Call::onFinished() {
    QNetworkReply* reply = reply_.data();
    body_ += reply->readAll();
    if (overLimit(body_.size())) {
        fail(urlError(kURLErrorDataLengthExceedsMaximum, url_));
        return;
    }
    Response response;
    response.url = reply->url();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    response.status = status.isValid() ? status.toInt() : 0;
    response.headers = reply->rawHeaderPairs();
    response.body = body_;

    const int error = reply->error();
    const bool transportFailure = error > 0 && error < 200;  // network and proxy layers
    if (transportFailure || (response.status <= 0 && error != QNetworkReply::NoError)) {
        fail(urlError(urlErrorCodeFor(reply->error()), url_));
    } else if (bodyCutShort(*reply, response.status, body_.size())) {
        // The network stack may end such a reply without an error (and may
        // have sent the request again first): the connection was lost all the same.
        fail(urlError(kURLErrorNetworkConnectionLost, url_));
    } else if (!decodeBody(response)) {
        return;
    } else if (response.status > 0 && (response.status < 200 || response.status > 299)) {
        finish(response, statusError(response.status, response.body, response.url));
    } else {
        finish(response, std::nullopt);
    }
}

bool Call::decodeBody(Response& response) {
    if (!decodes_) return true;
    DecodedContent decoded = decodeContent(response.header("Content-Encoding"), response.body, maxBodyBytes_);
    switch (decoded.status) {
    case DecodedContent::Status::Ok: response.body = std::move(decoded.body); return true;
    case DecodedContent::Status::TooLarge: fail(urlError(kURLErrorDataLengthExceedsMaximum, url_)); return false;
    case DecodedContent::Status::Undecodable: fail(urlError(kURLErrorCannotDecodeContentData, url_)); return false;
    }
    return true;
}

void Call::releaseReply() {
    for (const auto& c : connections_) QObject::disconnect(c);
    connections_.clear();
    for (auto* timer : {&timer_, &idleTimer_}) {
        if (*timer) {
            (*timer)->cancel();
            timer->reset();
        }
    }
    if (QNetworkReply* reply = reply_.data()) {
        reply_.clear();
        if (reply->isRunning()) reply->abort();
        reply->deleteLater();
    }
}

void Call::abandon() {
    done_ = true;
    completion_ = nullptr;
    inFlight_.reset();
    releaseReply();
}

void Call::finish(const Response& response, std::optional<os::Error> error) {
    if (done_) return;
    done_ = true;
    std::shared_ptr<Call> keep = shared_from_this();
    releaseReply();
    std::weak_ptr<ClientState> weakState = state_;
    if (auto state = weakState.lock()) state->active.erase(keep);
    HttpClient::Completion completion = std::move(completion_);
    completion_ = nullptr;
    std::shared_ptr<InFlight> inFlight = std::move(inFlight_);
    if (!completion) return;
    postToMain([weakState, completion = std::move(completion), response, error = std::move(error),
                inFlight = std::move(inFlight)]() mutable {
        auto state = weakState.lock();
        if (state && state->alive) completion(response, error);
        inFlight.reset();  // only once the completion has run
    });
}

struct HttpClient::Impl {
    QUrl baseUrl;
    HeaderList headers;
    int timeoutMs = 0;
    int idleTimeoutMs = kDefaultIdleTimeoutMs;
    qint64 maxBodyBytes = kDefaultMaxBodyBytes;
    std::shared_ptr<ClientState> state = std::make_shared<ClientState>();

    RequestHandlePtr send(Prepared prepared, Completion completion) {
        prepared.headers = headers;
        prepared.timeoutMs = timeoutMs;
        prepared.idleTimeoutMs = idleTimeoutMs;
        prepared.maxBodyBytes = maxBodyBytes;
        auto call = std::make_shared<Call>(state, std::move(completion));
        std::weak_ptr<ClientState> weakState = state;
        runOnMain([weakState, call, prepared = std::move(prepared)] {
            auto state = weakState.lock();
            if (!state || !state->alive) {
                call->abandon();
                return;
            }
            state->active.insert(call);
            call->start(state->manager(), prepared);
        });
        return call;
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
        if (state->nam) state->nam->deleteLater();
        state->nam = nullptr;
    };
    runOnMain(teardown);
}

const QUrl& HttpClient::baseUrl() const { return impl_->baseUrl; }

void HttpClient::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& h : impl_->headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    impl_->headers.append({name, value});
}

void HttpClient::removeHeader(const QByteArray& name) {
    impl_->headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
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
    const QByteArray encoded = formEncode(params);
    if (paramsInQuery(method)) {
        p.url = withQuery(resolve(path), encoded);
    } else {
        p.url = resolve(path);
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
    if (paramsInQuery(method)) {
        p.url = withQuery(resolve(path), body.isObject() ? formEncode(body.toObject().toVariantMap()) : QByteArray());
    } else {
        p.url = resolve(path);
        p.hasBody = true;
        p.body = jsonFragmentBytes(body);
        if (!impl_->hasHeader(kContentType)) p.contentType = kJsonContentType;
    }
    return impl_->send(std::move(p), std::move(completion));
}

RequestHandlePtr HttpClient::requestRaw(Method method, const QString& path, const QByteArray& body,
                                        const QByteArray& contentType, Completion completion) {
    Prepared p;
    p.method = method;
    p.url = resolve(path);
    p.hasBody = !body.isEmpty() || !paramsInQuery(method);
    p.body = body;
    p.contentType = contentType;
    return impl_->send(std::move(p), std::move(completion));
}

RequestHandlePtr HttpClient::upload(const QString& path, const QVariantMap& fields, const QList<MultipartPart>& parts,
                                    Completion completion) {
    Prepared p;
    p.method = Method::Post;
    p.url = resolve(path);
    p.multipart = true;
    p.fields = formPairs(fields);
    p.parts = parts;
    return impl_->send(std::move(p), std::move(completion));
}

}  // namespace os::net
