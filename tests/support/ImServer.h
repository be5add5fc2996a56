#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <optional>

namespace tltest {

// A loopback IM server (Qt WebSockets server on 127.0.0.1, a free port)
// speaking the IM and live-room chat commands, for the IM client tests: the
// demo school's IM service (demo/ImSocketServer.h) outside demo mode,
// serving on the test's thread.
//
// It records every connection's request address and every text frame, and
// sends whatever a test asks on the newest open connection. It answers
// pings with pongs unless told to withhold them, can greet each new
// connection, confirm sends, refuse its port, abort a connection when a
// chosen frame arrives, and resend on the next connection the "message"
// commands that were not acknowledged.
class ImServer {
public:
    struct Frame {
        int connection = 0;  // 0-based, in order of connection
        QString text;
        QJsonObject json;  // empty when the text is not a JSON object
    };

    ImServer();
    ~ImServer();
    ImServer(const ImServer&) = delete;
    ImServer& operator=(const ImServer&) = delete;

    bool isListening() const;
    quint16 port() const;
    // "ws://127.0.0.1:<port>/<path>?<query>": an address carrying a query,
    // as the school hands them out.
    QString address(const QString& path = QStringLiteral("im"), const QString& query = QStringLiteral("token=t")) const;

    // --- what arrived
    int connectionCount() const;
    int openConnectionCount() const;
    // Each connection's request address, in connection order.
    QList<QUrl> connectionUrls() const;
    QUrlQuery connectionQuery(int connection) const;
    const QList<Frame>& frames() const;
    // The JSON frames whose "cmd" is `cmd`, in arrival order.
    QList<QJsonObject> commands(const QString& cmd) const;
    // The raw texts of those frames.
    QStringList commandTexts(const QString& cmd) const;

    // --- replies, on the newest open connection (false when none is open)
    bool send(const QString& text);
    bool sendJson(const QJsonObject& object);
    // {"cmd":"connected","success":<value>}; no "success" key for nullopt.
    bool sendConnected(std::optional<bool> success);
    // {"cmd":"message", ...message}; remembered until acknowledged.
    bool sendMessage(const QJsonObject& message);
    // {"cmd":"flashMessage", ...message}
    bool sendFlashMessage(const QJsonObject& message);
    // {"cmd":"success","msg":<bodyText>}
    bool sendSuccess(const QString& bodyText);
    // {"cmd":"offlineMsg","msgs":[...],"fin":<fin>}; no "msgs" for nullopt.
    bool sendOfflineBatch(const std::optional<QJsonArray>& msgs, const QString& fin);
    // A message object with the IM keys; the body is the JSON text of a text body.
    static QJsonObject messageObject(const QString& msgNo, const QString& time, const QString& text,
                                     const QString& convNo = QStringLiteral("c1"));

    // --- behaviour
    // Answer {"cmd":"ping"} with {"cmd":"pong"} (on by default).
    void setAnswersPings(bool answers);
    // Greet each new connection with "connected" and this success value.
    void setGreeting(std::optional<bool> success);
    // Answer each "send" with "success" carrying its "msg" (off by default).
    void setConfirmsSends(bool confirms);
    // Resend, right after the greeting of each new connection, the
    // "message" commands not acknowledged yet (off by default).
    void setResendsUnacknowledged(bool resends);
    // Stops listening (connections to the port are refused) or listens
    // again on the same port.
    bool setRefusing(bool refusing);
    // Aborts the connection (no close frame) on which the frame with this
    // 1-based overall number arrives, before answering it.
    void abortAtFrame(int frameNumber);
    void abortAll();
    void closeAll(int code = 1000, const QString& reason = {});
    // The messages sent with sendMessage() and not acknowledged yet.
    QList<QJsonObject> unacknowledged() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tltest
