/*
 * Links the live room's chat client with the rest of the app through one shared manager.
 * Connecting first asks the live service for socket tokens, builds the socket address from the
 * reply, and then lets the client connect and take this manager as its delegate. Incoming messages
 * are reposted as a notification, and outgoing texts are wrapped in a body filled from the room
 * record of the last connect. A serial number raised by each connect and disconnect makes replies
 * to older requests harmless.
 */
#include "Controllers/Live/TLLiveMessageManager.h"

#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Live/TLLiveData.h"
#include "Controllers/Live/TLLiveService.h"
#include "os/foundation/Clock.h"
#include "os/foundation/NotificationCenter.h"

#include <QJsonObject>
#include <QUrl>

#include <chrono>

namespace {

// Holds the instance in a resettable pointer, so resetManager can destroy it and the next
// sharedManager call creates a fresh one.
std::unique_ptr<TLLiveMessageManager>& instance() {
    static std::unique_ptr<TLLiveMessageManager> manager;
    return manager;
}

QString encodedValue(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

}  // namespace

TLLiveMessageManager* TLLiveMessageManager::sharedManager() {
    auto& manager = instance();
    if (!manager)
        manager.reset(new TLLiveMessageManager());
    return manager.get();
}

// The client's delegate is cleared before the manager is destroyed, so the client is not left
// pointing at a deleted object. A delegate other than this manager is left alone.
void TLLiveMessageManager::resetManager() {
    auto& manager = instance();
    if (manager && TLLiveIMClient::sharedClient()->delegate() == manager.get())
        TLLiveIMClient::sharedClient()->setDelegate(nullptr);
    manager.reset();
}

// Nothing of the chat client here: at the process's end it may be gone already.
TLLiveMessageManager::~TLLiveMessageManager() = default;

// Both values are percent-encoded because a nickname may contain characters with a meaning in a
// query: "a&b" becomes "a%26b" and does not start a new parameter.
QString TLLiveMessageManager::socketAddress(const QString& server, const QString& loginToken,
                                            const QString& clientName) {
    return server + QStringLiteral("?token=") + encodedValue(loginToken) + QStringLiteral("&clientName=") +
           encodedValue(clientName);
}

// Takes the first entry of "servers"; Qt keeps object keys sorted, so that is the one with the
// lowest key. A missing or empty object, or a value that is not text, gives nullopt.
std::optional<QString> TLLiveMessageManager::socketServer(const QJsonValue& reply) {
    const QJsonObject servers = reply.toObject().value(QStringLiteral("servers")).toObject();
    if (servers.isEmpty())
        return std::nullopt;
    const QString server = servers.begin().value().toString();
    if (server.isEmpty())
        return std::nullopt;
    return server;
}

void TLLiveMessageManager::connectToLiveIMServerWithLiveData(std::shared_ptr<TLLiveData> liveData,
                                                             ErrorBlock callBack) {
    if (!liveData)
        return;
    m_liveData = liveData;
    // Remembers which attempt this is. If this connect takes serial 1 and a disconnect then raises
    // it to 2, the reply to attempt 1 no longer matches and is dropped.
    const quint64 serial = ++m_connectSerial;
    std::weak_ptr<int> alive = m_alive;
    tl_live::requestLiveService(
        tl_live::roomAddress(liveData->url, liveData->roomNo, {QStringLiteral("socket_token")}), liveData->token,
        [this, alive, serial, liveData, callBack](QJsonValue reply, std::optional<os::Error> error) {
            if (alive.expired() || serial != m_connectSerial || error)
                return;
            const std::optional<QString> server = socketServer(reply);
            if (!server)
                return;
            const QJsonObject tokens = reply.toObject();
            const QString address = socketAddress(*server, tokens.value(QStringLiteral("loginToken")).toString(),
                                                  liveData->clientName);
            // The first block registers this manager as the delegate that receives the room's
            // messages. callBack is passed on only for errors the client reports, and only while
            // the manager exists.
            TLLiveIMClient::sharedClient()->connectLiveClientWithUrl(
                address, tokens.value(QStringLiteral("joinToken")).toString(), liveData->convNo,
                [this, alive] {
                    if (!alive.expired())
                        TLLiveIMClient::sharedClient()->setDelegate(this);
                },
                [alive, callBack](os::Error connectError) {
                    if (!alive.expired() && callBack)
                        callBack(connectError);
                });
        });
}

void TLLiveMessageManager::disconnectLiveIMServer() {
    ++m_connectSerial;  // a token reply still under way connects nothing
    TLLiveIMClient::sharedClient()->disconnectLiveClient();
    // Clears the delegate only if it is this manager, so one set by someone else stays in place.
    if (TLLiveIMClient::sharedClient()->delegate() == this)
        TLLiveIMClient::sharedClient()->setDelegate(nullptr);
}

// Needs a room record from an earlier connect; without one, nothing is sent and the callback is
// not run. The record is kept after a disconnect.
void TLLiveMessageManager::sendLiveMessageContent(const QString& text, ErrorBlock callback) {
    if (!m_liveData)
        return;
    TLLiveMssageBody body;
    body.convNo = m_liveData->convNo;
    body.clientId = m_liveData->clientId;
    body.clientName = m_liveData->clientName;
    body.role = m_liveData->role;
    body.type = QString::asprintf("%ld", long(102001));
    body.data = QJsonObject{{QStringLiteral("info"), text}};
    const double millis =
        std::chrono::duration<double, std::milli>(os::clock::wallNow().time_since_epoch()).count();
    // Milliseconds since 1970 as text with six decimals, so 1500.25 would be sent as
    // "1500.250000".
    body.time = QString::asprintf("%f", millis);
    TLLiveIMClient::sharedClient()->sendLiveMessage(body, [callback](os::Error error) {
        if (callback)
            callback(error);
    });
}

// Null messages and those of type 101001 or 101003 stop here. A message without a body, or with a
// type that is not a number, counts as type 0 and is still posted. Commands are posted as a
// QJsonObject and messages as a shared TLMessage, and observers rely on that difference to tell
// them apart.
void TLLiveMessageManager::onReceivedLiveMessage(const LiveMessage& message) {
    QVariant object;
    if (const auto* item = std::get_if<std::shared_ptr<TLMessage>>(&message)) {
        if (!*item)
            return;
        const std::shared_ptr<TLLiveMssageBody> body = (*item)->liveMessageBody();
        const qint64 type = body ? body->type.toLongLong() : 0;
        if (type == 101001 || type == 101003)
            return;
        object = QVariant::fromValue(*item);
    } else {
        object = QVariant::fromValue(std::get<QJsonObject>(message));
    }
    os::NotificationCenter::defaultCenter().post(TLNotificationNames::kLiveMessagePushNotification, object);
}

// Starts again from the token request with the last room record and no error block. If there was
// no earlier connect the record is null and the call does nothing.
void TLLiveMessageManager::connectionFailed() { connectToLiveIMServerWithLiveData(m_liveData, {}); }
