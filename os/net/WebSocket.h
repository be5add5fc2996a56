#pragma once

#include "os/foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace os::net {

class WebSocket;

// What a WebSocket tells its receiver, on the main thread. Every event is
// optional; a receiver that goes away first calls WebSocket::setReceiver(nullptr).
class WebSocketReceiver {
public:
    virtual ~WebSocketReceiver() = default;
    virtual void webSocketDidOpen(WebSocket& socket) { (void)socket; }
    // Opening failed (refused, TLS refused, bad handshake). No close follows.
    virtual void webSocketDidFail(WebSocket& socket, const os::Error& error) {
        (void)socket;
        (void)error;
    }
    virtual void webSocketDidReceiveMessage(WebSocket& socket, const QString& text) {
        (void)socket;
        (void)text;
    }
    virtual void webSocketDidReceivePong(WebSocket& socket, const QByteArray& payload) {
        (void)socket;
        (void)payload;
    }
    // An open socket ended: a close handshake (the peer's code and reason,
    // clean), or a connection lost without one (code 1006, not clean).
    virtual void webSocketDidClose(WebSocket& socket, int code, const QString& reason, bool wasClean) {
        (void)socket;
        (void)code;
        (void)reason;
        (void)wasClean;
    }
};

// A WebSocket client connection on Qt WebSockets. Made, used and dropped on
// the main thread; its events arrive there. TLS certificate errors are never
// ignored: a wss server the system does not trust fails to open.
class WebSocket {
public:
    static inline const QString kErrorDomain = QStringLiteral("os.net.WebSocket");
    // send on a socket that is not open.
    static constexpr int kNotOpenError = 2134;

    enum ReadyState { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

    explicit WebSocket(const QUrl& url);
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    const QUrl& url() const;
    // Not owned; null stops every further event.
    void setReceiver(WebSocketReceiver* receiver);
    WebSocketReceiver* receiver() const;

    // Starts connecting (once; later calls do nothing).
    void open();
    // Starts the close handshake (normal closure, 1000); a socket still
    // connecting is given up. The receiver hears the close.
    void close(int code = 1000, const QString& reason = {});

    // Sends one text frame; an error, and nothing sent, unless open.
    std::optional<os::Error> sendText(const QString& text);
    // Sends a ping frame; an error unless open.
    std::optional<os::Error> sendPing(const QByteArray& payload = {});

    // Connecting until opened or failed, Open, Closing after close(), Closed.
    ReadyState readyState() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace os::net
