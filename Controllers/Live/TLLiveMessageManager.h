#pragma once

#include "TolvaneIM/TLLiveIMClient.h"
#include "os/foundation/Error.h"

#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TLLiveData;

// Connects the own live classroom to its room's chat: asks the live service
// for the socket and its tokens, joins through the live chat client, sends
// chat texts as live bodies, and posts every room item but two kinds
// (101001, 101003) as "LiveMessagePush" (TLNotificationNames). One per
// process; main thread.
class TLLiveMessageManager : public TLLiveIMClientReceiveMessageDelegate {
public:
    using ErrorBlock = std::function<void(os::Error error)>;

    static TLLiveMessageManager* sharedManager();
    // Drops the manager (tests); the next sharedManager() is new.
    static void resetManager();

    // Stores the room and connects its chat. `callBack` hears only of the
    // chat client's connection error; a failed token request, or a reply
    // naming no socket server, connects nothing and reports nothing.
    void connectToLiveIMServerWithLiveData(std::shared_ptr<TLLiveData> liveData, ErrorBlock callBack);
    // Leaves the room (the stored room stays).
    void disconnectLiveIMServer();
    // Sends `text` as a chat body of the stored room; `callback` hears of a
    // send the socket refused.
    void sendLiveMessageContent(const QString& text, ErrorBlock callback);

    void onReceivedLiveMessage(const LiveMessage& message) override;
    // Connects again with the stored room.
    void connectionFailed() override;

    const std::shared_ptr<TLLiveData>& liveData() const { return m_liveData; }

    // "<server>?token=<loginToken>&clientName=<name>" with both values
    // encoded, so that a name with "&", "=", "+" or "%" stays one value.
    static QString socketAddress(const QString& server, const QString& loginToken, const QString& clientName);
    // The socket server of a token reply: the first value of its "servers"
    // (in key order); none when it names none.
    static std::optional<QString> socketServer(const QJsonValue& reply);

    ~TLLiveMessageManager() override;

private:
    TLLiveMessageManager() = default;

    std::shared_ptr<TLLiveData> m_liveData;
    // Each connection request has a serial: a late reply to an earlier one is dropped.
    quint64 m_connectSerial = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
