/*
 * Runs a live room's chat over one replaceable socket. connectLiveClientWithUrl stores the
 * address, room and callbacks, and reConnectClient builds a socket from them, both then and at
 * later reconnections. The server's confirmed greeting, not the opening of the socket, triggers
 * the join and the success callback. Received text is parsed once and dispatched by kind to the
 * keep-alive, the reconnection pacing or the delegate. m_liveSocket may be empty between
 * connections, so the senders test it first.
 */
#include "TolvaneIM/TLLiveIMClient.h"

#include "TolvaneIM/TLIMFrame.h"
#include "TolvaneIM/TLIMRecordValues.h"
#include "TolvaneIM/TLIMSocketAddress.h"

#include <QJsonDocument>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcLiveClient, "tl.im.live", QtInfoMsg)

const QString kLiveCmd = QStringLiteral("cmd");

// The slot is a function-local static, made on first use; sharedClient fills it when empty and
// resetClient empties it.
std::unique_ptr<TLLiveIMClient>& sharedLiveSlot() {
    static std::unique_ptr<TLLiveIMClient> client;
    return client;
}

}  // namespace

TLLiveIMClient* TLLiveIMClient::sharedClient() {
    if (!sharedLiveSlot())
        sharedLiveSlot().reset(new TLLiveIMClient);
    return sharedLiveSlot().get();
}

void TLLiveIMClient::resetClient() { sharedLiveSlot().reset(); }

TLLiveIMClient::TLLiveIMClient() = default;

// The socket member is destroyed only after this body has run, so its receiver is cleared here to
// keep it from calling into a client that is going away.
TLLiveIMClient::~TLLiveIMClient() {
    if (m_liveSocket)
        m_liveSocket->setReceiver(nullptr);
    m_keepAlive.stop();
}

void TLLiveIMClient::connectLiveClientWithUrl(const QString& url, const QString& token, const QString& convNo,
                                              std::function<void()> success, std::function<void(os::Error)> error) {
    m_connectSuccess = std::move(success);
    m_connectFail = std::move(error);
    m_socketUrl = url;
    m_token = token;
    m_convNo = convNo;
    // Forgotten here but not in reConnectClient: a message that comes again after a reconnection
    // is still known by its number and is not delivered twice.
    m_seen.clear();
    // Has to be false before reConnectClient, which returns at once for a room that was left.
    m_left = false;
    m_reconnection.resetPace();
    reConnectClient();
}

void TLLiveIMClient::dropSocket() {
    if (!m_liveSocket)
        return;
    // The receiver goes before the close, so a deliberate close cannot come back through
    // webSocketDidClose and schedule a reconnection.
    m_liveSocket->setReceiver(nullptr);
    m_liveSocket->close();
    m_liveSocket.reset();
}

void TLLiveIMClient::reConnectClient() {
    if (m_left)
        return;
    m_reconnection.newRound();
    // The keep-alive also calls this when a pong is overdue, and the old socket may then still be
    // there.
    dropSocket();
    m_liveSocket = std::make_unique<os::net::WebSocket>(TLIMSocketAddress(m_socketUrl, TLIMSocketAddressEscapes::KeepValid));
    m_liveSocket->setReceiver(this);
    m_liveSocket->open();
}

void TLLiveIMClient::disconnectLiveClient() {
    // Set first, so that a later call of reConnectClient opens nothing until
    // connectLiveClientWithUrl clears the flag.
    m_left = true;
    m_reconnection.newRound();
    dropSocket();
    m_keepAlive.stop();
}

void TLLiveIMClient::sendPing() {
    if (m_liveSocket)
        (void)m_liveSocket->sendText(QStringLiteral("{\"cmd\":\"ping\"}"));
    // Noted even when there is no socket or the send was refused: the pong that never comes is
    // what then brings the reconnection, 15 seconds after the ping.
    m_keepAlive.pingSent();
}

void TLLiveIMClient::addLiveRoom() {
    if (m_liveSocket)
        (void)m_liveSocket->sendText(tl_im_values::orderedJsonText(
            {{kLiveCmd, QStringLiteral("add")}, {QStringLiteral("token"), m_token}, {QStringLiteral("convNo"), m_convNo}}));
}

void TLLiveIMClient::sendAckWithMessageNo(const QString& msgNo) {
    if (m_liveSocket)
        (void)m_liveSocket->sendText(
            tl_im_values::orderedJsonText({{kLiveCmd, QStringLiteral("ack")}, {QStringLiteral("msgNo"), msgNo}}));
}

void TLLiveIMClient::sendLiveMessage(const TLLiveMssageBody& body, SendCallback callback) {
    const QJsonObject command{{kLiveCmd, QStringLiteral("flashSend")},
                              {QStringLiteral("toId"), QStringLiteral("all")},
                              {QStringLiteral("toName"), QStringLiteral("all")},
                              {QStringLiteral("convNo"), body.convNo},
                              {QStringLiteral("msg"), body.jsonString()}};
    const QString text = QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact));
    std::optional<os::Error> error =
        m_liveSocket ? m_liveSocket->sendText(text)
                     : os::Error(os::net::WebSocket::kErrorDomain, os::net::WebSocket::kNotOpenError);
    if (error && callback)
        callback(*error);
    m_keepAlive.postpone();
}

int TLLiveIMClient::getLiveConnectionStatus() const {
    return m_liveSocket ? int(m_liveSocket->readyState()) : int(os::net::WebSocket::Closed);
}

void TLLiveIMClient::webSocketDidOpen(os::net::WebSocket&) { m_keepAlive.start(); }

void TLLiveIMClient::webSocketDidFail(os::net::WebSocket&, const os::Error& error) {
    // Moving the socket out makes getLiveConnectionStatus report closed at once, while the local
    // keeps the object alive until this handler, which runs on its behalf, returns.
    std::unique_ptr<os::net::WebSocket> failed = std::move(m_liveSocket);
    failed->setReceiver(nullptr);
    // With no address there is nothing to retry, and this is the one case that reaches the error
    // callback; other failures are retried without telling the caller.
    if (m_socketUrl.isEmpty()) {
        if (m_connectFail) {
            // Called through a copy, because the callback may connect again and so replace
            // m_connectFail while it is running.
            std::function<void(os::Error)> fail = m_connectFail;
            fail(error);
        }
        return;
    }
    m_reconnection.schedule();
}

void TLLiveIMClient::webSocketDidClose(os::net::WebSocket&, int, const QString&, bool wasClean) {
    std::unique_ptr<os::net::WebSocket> closed = std::move(m_liveSocket);
    closed->setReceiver(nullptr);
    // A connection lost without a close handshake comes back now; after a
    // close by the server the ping timer brings the reconnection: its next
    // ping gets no pong.
    if (!wasClean)
        m_reconnection.schedule();
}

void TLLiveIMClient::deliver(const TLLiveIMClientReceiveMessageDelegate::LiveMessage& message) {
    if (m_delegate)
        m_delegate->onReceivedLiveMessage(message);
}

void TLLiveIMClient::webSocketDidReceiveMessage(os::net::WebSocket&, const QString& text) {
    TLIMFrameReading reading = TLIMReadFrame(text);
    if (const os::Error* error = std::get_if<os::Error>(&reading)) {
        // The frame's text stays out of the log: it may carry tokens.
        qCInfo(lcLiveClient) << "live room frame dropped:" << error->code();
        return;
    }
    const TLIMFrame& frame = std::get<TLIMFrame>(reading);
    switch (frame.kind) {
    case TLIMFrame::Kind::Pong:
        m_keepAlive.pongReceived();
        break;
    case TLIMFrame::Kind::Connected:
        // A greeting that is not confirmed joins nothing and leaves the reconnection pacing as it
        // was.
        if (!frame.confirmed)
            return;
        m_reconnection.joined();
        addLiveRoom();
        if (m_connectSuccess) {
            // Copied for the same reason as the error callback. The member is kept, so success is
            // called again after each reconnection that the server confirms.
            std::function<void()> success = m_connectSuccess;
            success();
        }
        break;
    case TLIMFrame::Kind::Message: {
        const QString msgNo = frame.message->msgNo;
        if (msgNo.isEmpty()) {
            // Nothing to acknowledge it or to know it again by.
            deliver(frame.message);
            return;
        }
        // Acknowledged before the check for repeats: a number that arrives twice in a row gets two
        // acknowledgements but one delivery.
        sendAckWithMessageNo(msgNo);
        if (m_seen.contains(msgNo))
            return;
        m_seen.append({msgNo});
        deliver(frame.message);
        break;
    }
    case TLIMFrame::Kind::FlashMessage:
        // Flash messages are neither acknowledged nor checked for repeats, so one that arrives
        // twice is delivered twice.
        deliver(frame.message);
        break;
    case TLIMFrame::Kind::MemberJoined:
    case TLIMFrame::Kind::Replace:
        deliver(frame.object);
        break;
    case TLIMFrame::Kind::Success:
    case TLIMFrame::Kind::OfflineBatch:
    case TLIMFrame::Kind::Other:
        // The IM client's frames: not this one's.
        break;
    }
}
