#pragma once

#include "TolvaneIM/TLIMKeepAlive.h"
#include "TolvaneIM/TLIMReconnection.h"
#include "TolvaneIM/TLIMSeenNumbers.h"
#include "TolvaneIM/TLLiveMssageBody.h"
#include "TolvaneIM/TLMessage.h"
#include "os/foundation/Error.h"
#include "os/net/WebSocket.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <variant>

// What the live-room chat client hands on, on the main thread: a message
// ("message" and "flashMessage"), or the received object itself for
// "memberJoined" and "replace".
class TLLiveIMClientReceiveMessageDelegate {
public:
    using LiveMessage = std::variant<std::shared_ptr<TLMessage>, QJsonObject>;
    virtual ~TLLiveIMClientReceiveMessageDelegate() = default;
    virtual void onReceivedLiveMessage(const LiveMessage& message) = 0;
    // Declared for the live message manager; this client never calls it.
    virtual void connectionFailed() = 0;
};

// The app's one socket to the chat of a live room: it opens the socket,
// joins the room when the server greets it, pings every 270 seconds and
// reconnects when no pong comes within 15, acknowledges chat messages and
// hands each one to its delegate once.
//
// All on the main thread; timers run on os::clock. A socket that fails to
// open or breaks (lost without a close handshake) is opened again at once
// when the room had been joined a while, otherwise after a pause that
// doubles up to 60 seconds (TLIMReconnection); a close by the server waits
// for the next ping. Nothing reconnects after disconnectLiveClient().
class TLLiveIMClient : public os::net::WebSocketReceiver {
public:
    using SendCallback = std::function<void(os::Error error)>;

    static constexpr int kPingIntervalSeconds = 270;
    static constexpr int kPongWaitSeconds = 15;
    static constexpr int kSeenNumbersBound = 1000;

    static TLLiveIMClient* sharedClient();
    // Drops the client (its socket and timers); the next sharedClient() is new.
    static void resetClient();

    // `url` is the full socket address (the live service's token and the
    // client name in its query, as encoded values: the "%XX" escapes in it
    // are kept, anything else a URL cannot hold is escaped); `token` and
    // `convNo` name the room to join.
    void connectLiveClientWithUrl(const QString& url, const QString& token, const QString& convNo,
                                  std::function<void()> success, std::function<void(os::Error)> error);
    // Leaves the room: closes the socket, stops pinging; nothing reconnects.
    void disconnectLiveClient();
    // Sends a chat body (it carries its convNo); the callback hears only of
    // a send the socket refused.
    void sendLiveMessage(const TLLiveMssageBody& body, SendCallback callback);
    // The socket's ready state: 0 connecting, 1 open, 2 closing, 3 closed
    // (also while there is no socket).
    int getLiveConnectionStatus() const;

    TLLiveIMClientReceiveMessageDelegate* delegate() const { return m_delegate; }
    // Not owned: the delegate clears itself before it goes away.
    void setDelegate(TLLiveIMClientReceiveMessageDelegate* delegate) { m_delegate = delegate; }

    // The internal steps.
    void reConnectClient();
    void sendPing();
    void addLiveRoom();
    void sendAckWithMessageNo(const QString& msgNo);

    // State the tests look at.
    QStringList latestMsgNoList() const { return m_seen.ordered(); }
    bool receivedPong() const { return m_keepAlive.receivedPong(); }
    // The pause before the next reconnection after a failure or a break.
    int retryDelaySeconds() const { return m_reconnection.pendingPauseSeconds(); }

    ~TLLiveIMClient() override;

private:
    TLLiveIMClient();

    void webSocketDidOpen(os::net::WebSocket& socket) override;
    void webSocketDidFail(os::net::WebSocket& socket, const os::Error& error) override;
    void webSocketDidReceiveMessage(os::net::WebSocket& socket, const QString& text) override;
    void webSocketDidClose(os::net::WebSocket& socket, int code, const QString& reason, bool wasClean) override;

    void dropSocket();
    void deliver(const TLLiveIMClientReceiveMessageDelegate::LiveMessage& message);

    TLLiveIMClientReceiveMessageDelegate* m_delegate = nullptr;
    std::unique_ptr<os::net::WebSocket> m_liveSocket;
    QString m_socketUrl;
    TLIMKeepAlive m_keepAlive{kPingIntervalSeconds, kPongWaitSeconds, [this] { sendPing(); },
                              [this] { reConnectClient(); }};
    std::function<void()> m_connectSuccess;
    std::function<void(os::Error)> m_connectFail;
    QString m_token;
    QString m_convNo;
    TLIMSeenNumbers m_seen{kSeenNumbersBound};
    // Every (re)connect and leaving start a new round: a reconnection
    // pending from before does not come.
    TLIMReconnection m_reconnection{[this] { reConnectClient(); }};
    bool m_left = false;
};
