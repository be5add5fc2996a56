/*
 * Wraps a QWebSocket and turns its signals into receiver events with a fixed order: an opening
 * ends in either an open or a failure, and an opened socket ends in one close. The signal handlers
 * live in Impl, whose flags decide which event a Qt error or disconnect stands for, and whose
 * `finished` flag keeps the end from being reported twice. Events that Qt raises inside open() or
 * close() are queued, so the receiver hears them after the call has returned.
 */
#include "os/net/WebSocket.h"

#include "os/net/HttpErrors.h"
#include "os/net/TrustAnchors.h"

#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>
#include <QWebSocket>

namespace os::net {

namespace {

// Used through errorFor() for failures before the socket opened; errors after that end in a close
// event instead.
int urlErrorCodeForSocket(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return kURLErrorCannotConnectToHost;
    case QAbstractSocket::HostNotFoundError:
        return kURLErrorCannotFindHost;
    case QAbstractSocket::SocketTimeoutError:
        return kURLErrorTimedOut;
    case QAbstractSocket::RemoteHostClosedError:
        return kURLErrorNetworkConnectionLost;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return kURLErrorSecureConnectionFailed;
    case QAbstractSocket::NetworkError:
        return kURLErrorNotConnectedToInternet;
    default:
        return kURLErrorUnknown;
    }
}

// The WebSocket protocol reserves 1006 for a connection that ended without a close frame; it is
// never sent over the wire.
constexpr int kAbnormalClosure = 1006;

}  // namespace

// `opened` stays true once the connection was up, even after `state` moves on, and so tells a
// failed opening from a lost connection. `finished` is set as soon as the end is decided, which
// may be before the receiver hears of it.
struct WebSocket::Impl {
    QUrl url;
    WebSocketReceiver* receiver = nullptr;
    WebSocket* owner = nullptr;
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    // Context of the events deferred out of close(); dropped with us.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    bool insideClose = false;
    bool insideOpen = false;
    ReadyState state = Connecting;
    bool opened = false;
    bool started = false;
    bool finished = false;
    // The first error after opening; having a value is what makes the close unclean.
    std::optional<QString> lostReason;
    QStringList tlsProblems;

    // Keeps the domain and code of the URL error but replaces its description with the socket's
    // own text, followed by the recorded TLS problems, as in "text (first; second)".
    os::Error errorFor(QAbstractSocket::SocketError error) const {
        os::Error base = urlError(urlErrorCodeForSocket(error), url);
        QVariantMap info = base.userInfo();
        QString text = socket->errorString();
        if (!tlsProblems.isEmpty())
            text += QStringLiteral(" (") + tlsProblems.join(QStringLiteral("; ")) + QStringLiteral(")");
        if (!text.isEmpty())
            info.insert(os::kLocalizedDescriptionKey, text);
        return os::Error(base.domain(), base.code(), info);
    }

    // Each handler ends with the receiver's call: the receiver may drop the
    // WebSocket from inside it.
    void connectSignals() {
        // The socket is both sender and context of these connections, so disconnecting everything
        // from it silences all handlers at once.
        QWebSocket* s = socket.get();
        QObject::connect(s, &QWebSocket::connected, s, [this] {
            opened = true;
            state = Open;
            if (receiver)
                receiver->webSocketDidOpen(*owner);
        });
        QObject::connect(s, &QWebSocket::textMessageReceived, s, [this](const QString& text) {
            // Messages still count while closing, since the peer may send until it answers the
            // close frame.
            if (receiver && (state == Open || state == Closing))
                receiver->webSocketDidReceiveMessage(*owner, text);
        });
        QObject::connect(s, &QWebSocket::pong, s, [this](quint64, const QByteArray& payload) {
            if (receiver)
                receiver->webSocketDidReceivePong(*owner, payload);
        });
        QObject::connect(s, &QWebSocket::sslErrors, s, [this](const QList<QSslError>& errors) {
            // Recorded for the failure's description; never ignored.
            for (const QSslError& e : errors)
                tlsProblems.append(e.errorString());
        });
        QObject::connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), s, [this](QAbstractSocket::SocketError error) {
            if (finished)
                return;
            if (opened) {
                // Lost while open: reported as an unclean close on disconnect.
                if (!lostReason)
                    lostReason = socket->errorString();
                // While the socket is still going down, the disconnected handler makes the report.
                // Once it is unconnected the close is reported here, and `finished` makes a later
                // disconnected signal do nothing.
                if (socket->state() != QAbstractSocket::UnconnectedState)
                    return;
                finishClosed();
                return;
            }
            fail(errorFor(error));
        });
        QObject::connect(s, &QWebSocket::disconnected, s, [this] {
            if (finished)
                return;
            // A disconnect before opening is a failed opening, not a close.
            if (!opened) {
                fail(errorFor(socket->error()));
                return;
            }
            if (insideClose) {
                // Qt ends the connection inside close(): the receiver hears
                // of it afterwards, as of every close.
                finished = true;
                // Destroying `context` discards the queued call, so it cannot run on a deleted
                // Impl. Until it runs, the state stays Closing.
                QMetaObject::invokeMethod(context.get(), [this] { finishClosed(); }, Qt::QueuedConnection);
                return;
            }
            finishClosed();
        });
    }

    // The flags are set before the receiver is called, because after that call this object may be
    // gone. In the queued case the receiver is looked up when the call runs, so one cleared in
    // between hears nothing.
    void fail(const os::Error& error) {
        finished = true;
        state = Closed;
        if (insideOpen) {
            // A failure inside open() (a URL Qt refuses at once) is heard
            // after open() returned, as every failure.
            QMetaObject::invokeMethod(
                context.get(),
                [this, error] {
                    if (receiver)
                        receiver->webSocketDidFail(*owner, error);
                },
                Qt::QueuedConnection);
            return;
        }
        if (receiver)
            receiver->webSocketDidFail(*owner, error);
    }

    void finishClosed() {
        finished = true;
        state = Closed;
        // A peer closing with 1001 gives (1001, its reason, true); a connection that broke gives
        // (1006, the error text, false).
        const bool clean = !lostReason;
        const int code = clean ? int(socket->closeCode()) : kAbnormalClosure;
        const QString reason = clean ? socket->closeReason() : *lostReason;
        if (receiver)
            receiver->webSocketDidClose(*owner, code, reason, clean);
    }
};

WebSocket::WebSocket(const QUrl& url) : impl_(std::make_unique<Impl>()) {
    impl_->url = url;
    impl_->owner = this;
    impl_->connectSignals();
}

WebSocket::~WebSocket() {
    // The Qt socket may be the sender of the signal whose handler drops us.
    QWebSocket* socket = impl_->socket.release();
    // Disconnected before abort(), whose signals would otherwise reach an Impl that is being
    // destroyed. Deletion waits for the event loop because one of the socket's own signals may
    // still be running.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater();
}

const QUrl& WebSocket::url() const { return impl_->url; }

void WebSocket::setReceiver(WebSocketReceiver* receiver) { impl_->receiver = receiver; }

WebSocketReceiver* WebSocket::receiver() const { return impl_->receiver; }

void WebSocket::open() {
    if (impl_->started)
        return;
    impl_->started = true;
    impl_->insideOpen = true;
    // Must happen before the socket opens, as the handshake uses the configuration set by then.
    // The anchors are added to the existing ones, not put in their place.
    if (const QList<QSslCertificate> anchors = extraTrustAnchors(); !anchors.isEmpty()) {
        QSslConfiguration tls = impl_->socket->sslConfiguration();
        tls.addCaCertificates(anchors);
        impl_->socket->setSslConfiguration(tls);
    }
    impl_->socket->open(impl_->url);
    // Since a failure inside open() is queued, its receiver has not yet had the chance to drop
    // this object, and impl_ can still be used.
    impl_->insideOpen = false;
}

void WebSocket::close(int code, const QString& reason) {
    if (impl_->finished || impl_->state == Closing)
        return;
    if (!impl_->opened) {
        // Given up before it opened: no open and no failure follow.
        impl_->finished = true;
        impl_->state = Closed;
        // Cut off first, so that abort() does not come back as a failure.
        QObject::disconnect(impl_->socket.get(), nullptr, nullptr, nullptr);
        impl_->socket->abort();
        return;
    }
    // The state changes before Qt is called, so sends are refused from here on, also from handlers
    // that run inside close().
    impl_->state = Closing;
    impl_->insideClose = true;
    impl_->socket->close(QWebSocketProtocol::CloseCode(code), reason);
    impl_->insideClose = false;
}

std::optional<os::Error> WebSocket::sendText(const QString& text) {
    // Connecting, Closing and Closed are all refused. The error goes back to the caller; the
    // receiver is not told.
    if (impl_->state != Open)
        return os::Error(kErrorDomain, kNotOpenError,
                         {{os::kLocalizedDescriptionKey,
                           QStringLiteral("Invalid State: Cannot call send: until connection is open")}});
    impl_->socket->sendTextMessage(text);
    return std::nullopt;
}

std::optional<os::Error> WebSocket::sendPing(const QByteArray& payload) {
    if (impl_->state != Open)
        return os::Error(kErrorDomain, kNotOpenError,
                         {{os::kLocalizedDescriptionKey,
                           QStringLiteral("Invalid State: Cannot call send: until connection is open")}});
    impl_->socket->ping(payload);
    return std::nullopt;
}

WebSocket::ReadyState WebSocket::readyState() const { return impl_->state; }

}  // namespace os::net
