#include "TolvaneIM/TLIMClient.h"

#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLIMRecordValues.h"
#include "TolvaneIM/TLIMSocketAddress.h"
#include "os/foundation/Dispatch.h"
#include "os/net/HttpErrors.h"

#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcClient, "tl.im.client", QtInfoMsg)

const QString kCmd = QStringLiteral("cmd");

QString commandText(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::unique_ptr<TLIMClient>& sharedClientSlot() {
    static std::unique_ptr<TLIMClient> client;
    return client;
}

}  // namespace

TLIMClient* TLIMClient::sharedClient() {
    if (!sharedClientSlot())
        sharedClientSlot().reset(new TLIMClient);
    return sharedClientSlot().get();
}

void TLIMClient::resetClient() { sharedClientSlot().reset(); }

TLIMClient::TLIMClient() = default;

TLIMClient::~TLIMClient() {
    if (m_webSocket)
        m_webSocket->setReceiver(nullptr);
}

void TLIMClient::connectClientWithName(const QString& name, const QStringList& serverList,
                                       std::function<void()> success, std::function<void(os::Error)> error) {
    m_sentMessageList.clear();
    m_sendCallbacks.clear();
    m_seen.clear();
    if (const std::optional<QStringList> stored = TLIMDBManager::sharedManager()->selectLatestMessageNumbers())
        m_seen.append(*stored);
    m_offlineMessages.clear();
    m_connectSuccess = std::move(success);
    m_connectFail = std::move(error);
    m_serverList = serverList;
    m_clientName = name;
    m_reconnection.resetPace();
    reConnectClient();
}

QUrl TLIMClient::connectionUrl() const {
    if (m_serverList.isEmpty())
        return {};
    // The name is one query value: nothing in it can add a parameter.
    const QUrl address = TLIMSocketAddress(m_serverList.last());
    return QUrl::fromEncoded(address.toEncoded() + "&clientName=" + QUrl::toPercentEncoding(m_clientName));
}

void TLIMClient::dropSocket() {
    if (!m_webSocket)
        return;
    m_webSocket->setReceiver(nullptr);
    m_webSocket->close();
    m_webSocket.reset();
}

// What every end of a connection drops: the sends it did not confirm fail,
// and an offline collection it cut short goes (the server sends it again).
void TLIMClient::connectionLost() {
    failUnconfirmedSends(os::net::urlError(os::net::kURLErrorNetworkConnectionLost, connectionUrl()));
    m_offlineMessages.clear();
    m_waitingFrames.clear();
}

void TLIMClient::failUnconfirmedSends(const os::Error& error) {
    const QStringList pending = std::exchange(m_sentMessageList, {});
    QHash<QString, SendCallback> callbacks = std::exchange(m_sendCallbacks, {});
    for (const QString& uId : pending) {
        if (SendCallback callback = callbacks.take(uId))
            callback(error);
    }
}

void TLIMClient::reConnectClient() {
    m_reconnection.newRound();
    if (m_webSocket) {
        dropSocket();
        connectionLost();
    }
    if (m_serverList.isEmpty()) {
        if (m_delegate)
            m_delegate->connectionFailed();
        return;
    }
    m_webSocket = std::make_unique<os::net::WebSocket>(connectionUrl());
    m_webSocket->setReceiver(this);
    m_webSocket->open();
}

void TLIMClient::disconnectClient() {
    m_reconnection.newRound();
    dropSocket();
    // Nothing is to reconnect after leaving: the pong check goes too.
    m_keepAlive.stop();
    connectionLost();
}

void TLIMClient::sendPing() {
    if (m_webSocket)
        (void)m_webSocket->sendText(QStringLiteral("{\"cmd\":\"ping\"}"));
    m_keepAlive.pingSent();
}

void TLIMClient::sendAckWithMessageNo(const QString& msgNo) {
    if (m_webSocket)
        (void)m_webSocket->sendText(tl_im_values::orderedJsonText({{kCmd, QStringLiteral("ack")},
                                                                   {QStringLiteral("msgNo"), msgNo}}));
}

void TLIMClient::sendMessage(const TLMessageBody& body, const QString& convNo, SendCallback callback) {
    const QString uId = body.uId;
    m_sentMessageList.append(uId);
    if (callback)
        m_sendCallbacks.insert(uId, callback);
    const QString destinationType = body.destination ? body.destination->type : QString();
    const bool group = destinationType == QLatin1String("course") || destinationType == QLatin1String("classroom");
    const QString toId = group ? QStringLiteral("all") : (body.destination ? body.destination->uId : QString());
    const QJsonObject command{{kCmd, QStringLiteral("send")},
                              {QStringLiteral("toId"), toId},
                              {QStringLiteral("convNo"), convNo},
                              {QStringLiteral("msg"), body.jsonString()}};
    std::optional<os::Error> error = m_webSocket ? m_webSocket->sendText(commandText(command))
                                                 : os::Error(os::net::WebSocket::kErrorDomain,
                                                             os::net::WebSocket::kNotOpenError);
    if (error) {
        // Reported once, now: nothing waits for its confirmation.
        m_sentMessageList.removeOne(uId);
        m_sendCallbacks.remove(uId);
        if (callback)
            callback(*error);
    }
    // A ping follows only after a full interval without sends.
    m_keepAlive.postpone();
}

void TLIMClient::checkOfflineMessages() {
    if (!m_webSocket)
        return;
    (void)m_webSocket->sendText(
        commandText({{kCmd, QStringLiteral("offlineMsg")}, {QStringLiteral("lastMsgNo"), m_seen.newest()}}));
}

int TLIMClient::getConnectionStatus() const { return m_webSocket ? int(m_webSocket->readyState()) : 0; }

void TLIMClient::updateLatestMsgNoListByNoArray(const QStringList& numbers) { m_seen.append(numbers); }

void TLIMClient::webSocketDidOpen(os::net::WebSocket&) { m_keepAlive.start(); }

void TLIMClient::webSocketDidFail(os::net::WebSocket&, const os::Error& error) {
    // Dropped before the next one is made: this socket is gone either way.
    std::unique_ptr<os::net::WebSocket> failed = std::move(m_webSocket);
    failed->setReceiver(nullptr);
    connectionLost();
    if (!m_serverList.isEmpty())
        m_serverList.removeLast();
    if (!m_serverList.isEmpty()) {
        reConnectClient();
        return;
    }
    if (m_connectFail) {
        // The callback may start afresh.
        std::function<void(os::Error)> fail = m_connectFail;
        fail(error);
    }
}

void TLIMClient::webSocketDidClose(os::net::WebSocket& socket, int, const QString&, bool wasClean) {
    socket.setReceiver(nullptr);
    connectionLost();
    // A connection lost without a close handshake comes back now; after a
    // close by the server the ping timer brings the reconnection: its next
    // ping gets no pong.
    if (!wasClean)
        m_reconnection.schedule();
}

void TLIMClient::webSocketDidReceiveMessage(os::net::WebSocket&, const QString& text) {
    TLIMFrameReading reading = TLIMReadFrame(text);
    if (const os::Error* error = std::get_if<os::Error>(&reading)) {
        // The frame's text stays out of the log: it may carry tokens.
        qCInfo(lcClient) << "IM frame dropped:" << error->code();
        return;
    }
    handleFrame(std::get<TLIMFrame>(reading));
}

void TLIMClient::handleFrame(const TLIMFrame& frame) {
    switch (frame.kind) {
    case TLIMFrame::Kind::Pong:
        m_keepAlive.pongReceived();
        break;
    case TLIMFrame::Kind::Message:
        receivedMessage(frame);
        break;
    case TLIMFrame::Kind::Success:
        receivedSuccess(frame);
        break;
    case TLIMFrame::Kind::Connected:
        if (!frame.confirmed)
            return;
        m_reconnection.joined();
        if (m_connectSuccess) {
            std::function<void()> success = m_connectSuccess;
            success();
        }
        break;
    case TLIMFrame::Kind::OfflineBatch:
        receivedOfflineBatch(frame);
        break;
    case TLIMFrame::Kind::FlashMessage:
    case TLIMFrame::Kind::MemberJoined:
    case TLIMFrame::Kind::Replace:
    case TLIMFrame::Kind::Other:
        // A live room's frames: not this client's.
        break;
    }
}

void TLIMClient::receivedMessage(const TLIMFrame& frame) {
    // Behind an offline collection still being sorted, a live message waits
    // for it: it is handed on after the collection, as it came, and a number
    // the collection holds is then known.
    if (m_sorting) {
        m_waitingFrames.append(frame);
        return;
    }
    std::shared_ptr<TLMessage> message = frame.message;
    const QString msgNo = message->msgNo;
    if (msgNo.isEmpty()) {
        // Nothing to acknowledge it or to know it again by.
        if (m_delegate)
            m_delegate->onReceived(message, {});
        return;
    }
    if (m_seen.contains(msgNo)) {
        // Our acknowledgement was lost: say it again.
        sendAckWithMessageNo(msgNo);
        return;
    }
    // Unacknowledged, it comes again once someone listens.
    if (!m_delegate)
        return;
    // Acknowledged once the store holds it, not when it is handed on.
    std::weak_ptr<int> alive = m_alive;
    m_delegate->onReceived(message, [this, alive, msgNo](bool kept) {
        if (alive.expired() || !kept)
            return;
        updateLatestMsgNoListByNoArray({msgNo});
        sendAckWithMessageNo(msgNo);
    });
}

void TLIMClient::receivedSuccess(const TLIMFrame& frame) {
    const std::shared_ptr<TLMessageBody>& body = frame.sentBody;
    if (!body || !m_sentMessageList.contains(body->uId))
        return;
    m_sentMessageList.removeOne(body->uId);
    if (SendCallback callback = m_sendCallbacks.take(body->uId))
        callback(std::nullopt);
}

void TLIMClient::receivedOfflineBatch(const TLIMFrame& frame) {
    if (m_sorting) {
        m_waitingFrames.append(frame);
        return;
    }
    if (!frame.offlineMessages) {
        if (m_delegate)
            m_delegate->offlineMessages(std::nullopt, true);
        return;
    }
    m_offlineMessages.append(*frame.offlineMessages);
    if (!frame.finishesCollection)
        return;
    sortOfflineCollection();
}

void TLIMClient::sortOfflineCollection() {
    m_sorting = true;
    QList<TLIMOfflineMessage> collection = std::exchange(m_offlineMessages, {});
    const QSet<QString> seen = m_seen.set();
    std::weak_ptr<int> alive = m_alive;
    os::globalQueue().async([this, alive, collection = std::move(collection), seen]() mutable {
        // Only the main-thread part below touches the client.
        std::stable_sort(collection.begin(), collection.end(),
                         [](const TLIMOfflineMessage& a, const TLIMOfflineMessage& b) { return a.time < b.time; });
        QList<std::shared_ptr<TLMessage>> taken;
        QStringList numbers;
        QSet<QString> inCollection;
        for (const TLIMOfflineMessage& entry : std::as_const(collection)) {
            const QString msgNo = entry.message->msgNo;
            if (!msgNo.isEmpty()) {
                if (seen.contains(msgNo) || inCollection.contains(msgNo))
                    continue;
                inCollection.insert(msgNo);
                numbers.append(msgNo);
            }
            taken.append(entry.message);
        }
        os::dispatchMain([this, alive, taken = std::move(taken), numbers = std::move(numbers)] {
            if (alive.expired())
                return;
            m_sorting = false;
            if (m_delegate) {
                updateLatestMsgNoListByNoArray(numbers);
                m_delegate->offlineMessages(taken, true);
            }
            // Batches and live messages that came in meanwhile, in their order.
            const QList<TLIMFrame> waiting = std::exchange(m_waitingFrames, {});
            for (const TLIMFrame& frame : waiting)
                handleFrame(frame);
        });
    });
}
