#pragma once

#include "TolvaneIM/TLMessage.h"
#include "TolvaneIM/TLMessageBody.h"
#include "TolvaneIM/TLIMFrame.h"
#include "TolvaneIM/TLIMKeepAlive.h"
#include "TolvaneIM/TLIMReconnection.h"
#include "TolvaneIM/TLIMSeenNumbers.h"
#include "os/foundation/Error.h"
#include "os/net/WebSocket.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What the IM client hands on: live messages, offline collections and the
// loss of every server. Called on the main thread.
class TLIMClientReceiveMessageDelegate {
public:
    virtual ~TLIMClientReceiveMessageDelegate() = default;
    // Called once, on the main thread, when the filing of a live message
    // ended: `kept` when the store holds it (or it is one to drop), false
    // when it could not be stored.
    using Filed = std::function<void(bool kept)>;
    // `filed` may be empty (a message without a number).
    virtual void onReceived(std::shared_ptr<TLMessage> message, Filed filed) = 0;
    // The messages of one offline fetch, oldest first (nullopt: none), and
    // whether the fetch finished (always true).
    virtual void offlineMessages(std::optional<QList<std::shared_ptr<TLMessage>>> messages, bool finished) = 0;
    virtual void connectionFailed() = 0;
};

// The app's one WebSocket to the IM service: it connects to the last of a
// list of server addresses and works down the list on failures, pings
// every 270 seconds and reconnects when no pong comes within 15, hands each
// new message to its delegate and acknowledges it, collects offline
// batches and sends the user's messages.
//
// All on the main thread; timers run on os::clock. A connection lost
// without a close handshake is opened again to the same address, at once
// when it had been confirmed a while, otherwise after a pause that doubles
// up to 60 seconds (TLIMReconnection); a close by the server waits for the
// next ping. A lost connection fails every send not confirmed yet; a message is acknowledged (and remembered
// as seen) only once the delegate's filing kept it, so that without a
// delegate, after a failed filing or a crash before the store committed it,
// it comes again; a repeat meanwhile goes to the delegate, which knows it.
// The delegate gets live messages and offline collections in the order they
// came: a live message behind a collection still being sorted waits for it.
// The seen numbers are a fast path only: the delegate still drops a number
// it already holds.
class TLIMClient : public os::net::WebSocketReceiver {
public:
    using SendCallback = std::function<void(std::optional<os::Error> error)>;

    static constexpr int kPingIntervalSeconds = 270;
    static constexpr int kPongWaitSeconds = 15;
    static constexpr int kSeenNumbersBound = 1000;

    static TLIMClient* sharedClient();
    // Drops the client (its socket and timers); the next sharedClient() is new.
    static void resetClient();

    // Starts afresh: the seen numbers from the message store, the list of
    // addresses (the last one first), the callbacks; then connects.
    void connectClientWithName(const QString& name, const QStringList& serverList, std::function<void()> success,
                               std::function<void(os::Error)> error);
    // Drops the current socket and connects to the current address (the
    // delegate's connectionFailed when no address is left).
    void reConnectClient();
    // Closes the socket and stops pinging, the pending pong check included.
    void disconnectClient();
    void sendPing();
    void sendAckWithMessageNo(const QString& msgNo);
    // Sends one message; the callback runs once: with no error when the
    // server confirms the body's uId, with an error when the socket refuses
    // the send or the connection is lost first.
    void sendMessage(const TLMessageBody& body, const QString& convNo, SendCallback callback);
    // Asks for the messages after the newest number seen.
    void checkOfflineMessages();
    // 0 connecting (or no socket), 1 open, 2 closing, 3 closed.
    int getConnectionStatus() const;
    // Appends numbers to the seen numbers, the oldest going beyond the bound.
    void updateLatestMsgNoListByNoArray(const QStringList& numbers);

    TLIMClientReceiveMessageDelegate* delegate() const { return m_delegate; }
    // Not owned: the delegate clears itself before it goes away.
    void setDelegate(TLIMClientReceiveMessageDelegate* delegate) { m_delegate = delegate; }

    // State the tests look at.
    const QStringList& serverList() const { return m_serverList; }
    QStringList latestMsgNoList() const { return m_seen.ordered(); }
    QStringList sentMessageList() const { return m_sentMessageList; }
    bool receivedPong() const { return m_keepAlive.receivedPong(); }
    // The address of the next connection to the current server.
    QUrl connectionUrl() const;

    ~TLIMClient() override;

private:
    TLIMClient();

    void webSocketDidOpen(os::net::WebSocket& socket) override;
    void webSocketDidFail(os::net::WebSocket& socket, const os::Error& error) override;
    void webSocketDidReceiveMessage(os::net::WebSocket& socket, const QString& text) override;
    void webSocketDidClose(os::net::WebSocket& socket, int code, const QString& reason, bool wasClean) override;

    void dropSocket();
    void connectionLost();
    void failUnconfirmedSends(const os::Error& error);
    void handleFrame(const TLIMFrame& frame);
    void receivedMessage(const TLIMFrame& frame);
    void receivedSuccess(const TLIMFrame& frame);
    void receivedOfflineBatch(const TLIMFrame& frame);
    void sortOfflineCollection();

    TLIMClientReceiveMessageDelegate* m_delegate = nullptr;
    std::unique_ptr<os::net::WebSocket> m_webSocket;
    TLIMKeepAlive m_keepAlive{kPingIntervalSeconds, kPongWaitSeconds, [this] { sendPing(); },
                              [this] { reConnectClient(); }};
    QStringList m_serverList;
    QString m_clientName;
    std::function<void()> m_connectSuccess;
    std::function<void(os::Error)> m_connectFail;
    // uIds of the sends not confirmed yet, oldest first, and their callbacks.
    QStringList m_sentMessageList;
    QHash<QString, SendCallback> m_sendCallbacks;
    TLIMSeenNumbers m_seen{kSeenNumbersBound};
    // Every (re)connect and disconnecting start a new round: a reconnection
    // pending from before does not come.
    TLIMReconnection m_reconnection{[this] { reConnectClient(); }};
    QList<TLIMOfflineMessage> m_offlineMessages;
    // While a finished collection is sorted, later batches and live
    // messages wait here, in their order.
    bool m_sorting = false;
    QList<TLIMFrame> m_waitingFrames;
    // Replies that arrive after a reset find this expired.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
