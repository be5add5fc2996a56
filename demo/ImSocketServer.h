#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <optional>

namespace demo {

// The school's IM WebSocket service on 127.0.0.1 (Qt WebSockets), speaking
// the IM and live-room chat commands. It serves on a thread of its own, so
// it keeps answering while the thread that owns it is blocked (the demo
// walk waits for the app's process); every operation may be called from any
// thread and takes effect before it returns. A QCoreApplication must exist.
// On the owner's thread instead (OwnersThread), its work interleaves with
// the owner's event loop in one fixed order: the IM client tests, whose
// client runs on that loop, rely on it.
//
// It records every connection's request address and every text frame, and
// sends whatever its owner asks on the newest open connection. It answers
// pings with pongs unless told to withhold them, can greet each new
// connection, confirm sends, refuse its port, abort a connection when a
// chosen frame arrives, and resend on the next connection the "message"
// commands that were not acknowledged.
//
// Demo mode (startDemo) makes it the demo school's IM server: it greets
// every connection, confirms every send, answers "offlineMsg" with the
// history of the fixture file after the asked "lastMsgNo", and lets the
// teacher (user 7) answer each text, picture and voice sent in "conv-3-7".
// In a live room it answers "add" with the student's "memberJoined", a
// teacher's chat text (102001) and an announcement (102002), and relays
// every "flashSend" back as a "flashMessage" from the student.
class ImSocketServer {
public:
    struct Frame {
        int connection = 0;  // 0-based, in order of connection
        QString text;
        QJsonObject json;  // empty when the text is not a JSON object
    };

    enum class Threading { OwnThread, OwnersThread };

    // Listens on 127.0.0.1:`port` (0: a free one).
    explicit ImSocketServer(quint16 port = 0, Threading threading = Threading::OwnThread);
    // Stops serving and closes every connection.
    ~ImSocketServer();
    ImSocketServer(const ImSocketServer&) = delete;
    ImSocketServer& operator=(const ImSocketServer&) = delete;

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
    QList<Frame> frames() const;
    int frameCount() const;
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

    // --- demo mode
    // The demo history of the source tree's fixtures ("im/history.json").
    static QString defaultHistoryFile();
    // Reads the history (a JSON array of message objects) with every
    // "{{base}}" replaced by `base` (the school's address without the final
    // slash) and turns demo mode on. Each message's "msg" may be written as
    // the body object; it is sent as the body's JSON text, as is the "b" of
    // a voice or card body written as an object. False, with `error` set,
    // when the file cannot be read or is not such an array.
    bool startDemo(const QString& base, const QString& historyFile = defaultHistoryFile(), QString* error = nullptr);
    // The history and the teacher's answers, in the order they were made.
    QList<QJsonObject> demoMessages() const;

    // The teacher's conversation the demo answers in, and the ids in it.
    static constexpr const char* kTeacherConversation = "conv-3-7";
    static constexpr const char* kTeacherId = "7";
    static constexpr const char* kStudentId = "3";

private:
    struct State;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace demo
