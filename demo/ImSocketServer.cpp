/*
 * Runs a WebSocket endpoint whose sockets, recorded frames and settings sit in one State object,
 * used only on the thread that serves it. Public methods reach that object through Impl::call(),
 * which runs a lambda there and waits for its result. Incoming traffic goes from accept() to
 * received(), which records each frame, then replies according to its "cmd" and the current
 * settings. Messages sent through sendMessageOn() also enter a list that only a matching "ack"
 * shortens, and accept() can replay that list to later connections. startDemo() loads a history
 * and switches on the replies that depend on it.
 */
#include "demo/ImSocketServer.h"

#include "demo/SchoolServer.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

namespace demo {

namespace {

QString compactText(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An empty optional leaves the key out, which differs from false: the results are
// {"cmd":"connected"} and {"cmd":"connected","success":false}.
QJsonObject greetingObject(std::optional<bool> success) {
    QJsonObject object{{QStringLiteral("cmd"), QStringLiteral("connected")}};
    if (success)
        object.insert(QStringLiteral("success"), *success);
    return object;
}

// A history message as it travels: the body as its JSON text, and the "b"
// of a voice or card body as its JSON text too (a notice keeps its object,
// as the IM server sends them).
QJsonObject travellingMessage(QJsonObject message) {
    const QJsonValue msg = message.value(QStringLiteral("msg"));
    // A body already written as text, or missing, passes through unchanged, so it is not encoded
    // twice.
    if (!msg.isObject())
        return message;
    QJsonObject body = msg.toObject();
    const QString type = body.value(QStringLiteral("t")).toString();
    const QJsonValue content = body.value(QStringLiteral("b"));
    // This has to come before the body itself is serialized below, since the outer text is made
    // from `body`. A voice body {"t":"audio","b":{"x":1}} thus ends up as text inside text, and a
    // reader must parse "msg" first and then "b".
    if (content.isObject() && (type == QLatin1String("audio") || type == QLatin1String("multi")))
        body.insert(QStringLiteral("b"), compactText(content.toObject()));
    message.insert(QStringLiteral("msg"), compactText(body));
    return message;
}

// What the teacher answers to a sent body, or nothing for other kinds.
std::optional<QString> teacherAnswer(const QJsonObject& body) {
    // A missing or non-string "t" reads as an empty string, matches no kind and so gets no answer.
    const QString type = body.value(QStringLiteral("t")).toString();
    if (type == QLatin1String("text"))
        return QStringLiteral("收到：") + body.value(QStringLiteral("b")).toString();
    if (type == QLatin1String("image"))
        return QStringLiteral("收到图片");
    if (type == QLatin1String("audio"))
        return QStringLiteral("收到语音");
    return std::nullopt;
}

// The most messages one "offlineMsg" reply carries: a history of 23 goes out as 10, 10 and 3.
constexpr int kOfflineBatchSize = 10;
const QString kTeacherName = QStringLiteral("Ada O'Neil");
const QString kStudentName = QStringLiteral("张小北");

}  // namespace

// Everything below lives on the server's thread.
struct ImSocketServer::State {
    QWebSocketServer server{QStringLiteral("im"), QWebSocketServer::NonSecureMode};
    // Stays 0 when listening failed. It is kept apart from the server so that setRefusing(false)
    // can ask for the same port after a close.
    quint16 port = 0;
    // Entries are appended and never removed, so a position here is the connection's number in
    // `urls` and in Frame::connection. A pointer turns null once its socket is deleted, so test it
    // before use.
    QList<QPointer<QWebSocket>> connections;
    QList<QUrl> urls;
    QList<Frame> frames;
    bool answersPings = true;
    // Empty means no greeting at all, unlike sendConnected(), where empty still sends one without
    // "success".
    std::optional<bool> greeting;
    bool confirmsSends = false;
    bool resends = false;
    // Compared with the size of `frames`, which counts over all connections; 0 turns it off.
    int abortFrame = 0;
    // Full commands, "cmd" included, so that accept() can send them again as they are.
    QList<QJsonObject> unacknowledged;
    bool demo = false;
    QList<QJsonObject> demoMessages;  // as they travel, oldest first
    int answers = 0;

    // Must run on the thread that will serve, because the server and the sockets it creates belong
    // to the thread they are made on and get their events from its loop.
    explicit State(quint16 wantedPort) {
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] { accept(); });
        // With a wanted port of 0 the system picks one, so the real number has to be read back
        // from the server.
        if (server.listen(QHostAddress(QStringLiteral("127.0.0.1")), wantedPort))
            port = server.serverPort();
    }

    ~State() {
        server.close();
        // The server does not own the sockets it handed out, so they are deleted here. Their
        // signals are cut first: abort() emits disconnected, and no handler should run on a State
        // that is being torn down.
        for (const QPointer<QWebSocket>& socket : std::as_const(connections)) {
            if (socket) {
                QObject::disconnect(socket, nullptr, nullptr, nullptr);
                socket->abort();
                delete socket.data();
            }
        }
    }

    // Walks backwards and skips deleted or closing sockets: if connections 0 and 1 are open and 2
    // has closed, the result is 1. Null when none is open, which sendOn() turns into false.
    QWebSocket* newest() const {
        for (auto it = connections.crbegin(); it != connections.crend(); ++it) {
            if (*it && (*it)->state() == QAbstractSocket::ConnectedState)
                return *it;
        }
        return nullptr;
    }

    static bool sendOn(QWebSocket* socket, const QString& text) {
        if (!socket)
            return false;
        socket->sendTextMessage(text);
        // Hands buffered data to the system now instead of at the next turn of the event loop. The
        // true that follows means the text was passed to the socket, not that the client has read
        // it.
        socket->flush();
        return true;
    }

    bool sendMessageOn(QWebSocket* socket, const QJsonObject& message) {
        QJsonObject command = message;
        command.insert(QStringLiteral("cmd"), QStringLiteral("message"));
        // Only a message that had a socket to go out on is remembered; a failed send leaves no
        // trace in the list, so the caller has to send it again.
        if (!sendOn(socket, compactText(command)))
            return false;
        unacknowledged.append(command);
        return true;
    }

    void accept() {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QWebSocket* socket = server.nextPendingConnection()) {
            // Taken before the append, so the first connection gets 0. The frame handler captures
            // this number and tags its frames with it.
            const int index = int(connections.size());
            connections.append(socket);
            urls.append(socket->requestUrl());
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [this, socket, index](const QString& text) { received(socket, index, text); });
            // Deletion waits for the event loop, so code still using the socket when it
            // disconnects, such as received() after its abort(), does not lose it midway.
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            if (greeting)
                sendOn(socket, compactText(greetingObject(greeting)));
            if (resends) {
                // Plain sendOn() is used because sendMessageOn() would append to the very list
                // being walked and remember each message twice. A message stays listed until its
                // "ack", so every further connection gets it again.
                for (const QJsonObject& message : std::as_const(unacknowledged))
                    sendOn(socket, compactText(message));
            }
        }
    }

    void received(QWebSocket* socket, int index, const QString& text) {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        // Text that is no JSON object gives an empty object: the frame is still recorded, but its
        // "cmd" is empty and no branch below replies.
        const QJsonObject json = document.isObject() ? document.object() : QJsonObject();
        frames.append(Frame{index, text, json});
        // The frame is recorded before this test, so it still shows up in frames(). With
        // abortFrame at 3, the third frame overall triggers the abort whichever connection it came
        // on; a number already passed never matches, because the count only grows.
        if (abortFrame > 0 && frames.size() == abortFrame) {
            socket->abort();
            return;
        }
        const QString cmd = json.value(QStringLiteral("cmd")).toString();
        if (cmd == QLatin1String("ping") && answersPings) {
            sendOn(socket, compactText({{QStringLiteral("cmd"), QStringLiteral("pong")}}));
        } else if (cmd == QLatin1String("ack")) {
            const QString msgNo = json.value(QStringLiteral("msgNo")).toString();
            // Drops every remembered command with this number, so a message sent twice under one
            // "msgNo" needs a single "ack". The connection the "ack" arrives on does not matter.
            unacknowledged.removeIf(
                [&](const QJsonObject& m) { return m.value(QStringLiteral("msgNo")).toString() == msgNo; });
        } else if (cmd == QLatin1String("send")) {
            // The confirmation goes out before any demo answer, so the client sees its own message
            // accepted before the teacher's reply arrives.
            if (confirmsSends)
                sendOn(socket, compactText({{QStringLiteral("cmd"), QStringLiteral("success")},
                                            {QStringLiteral("msg"), json.value(QStringLiteral("msg"))}}));
            if (demo)
                answerSend(socket, json);
        } else if (cmd == QLatin1String("offlineMsg") && demo) {
            // Without a "lastMsgNo" the string is empty, and sendHistory() then starts from the
            // oldest message.
            sendHistory(socket, json.value(QStringLiteral("lastMsgNo")).toString());
        } else if (cmd == QLatin1String("add") && demo) {
            welcomeToRoom(socket, json.value(QStringLiteral("convNo")).toString());
        } else if (cmd == QLatin1String("flashSend") && demo) {
            // Keys the client sent are kept, except that the command, sender and time are
            // overwritten, so a client cannot choose the name shown.
            QJsonObject relayed = json;
            relayed.insert(QStringLiteral("cmd"), QStringLiteral("flashMessage"));
            relayed.insert(QStringLiteral("fromId"), QLatin1String(kStudentId));
            relayed.insert(QStringLiteral("fromName"), kStudentName);
            relayed.insert(QStringLiteral("time"), QString::number(QDateTime::currentSecsSinceEpoch()));
            sendOn(socket, compactText(relayed));
        }
    }

    // A live room's welcome: the joining member's line, a teacher's text and
    // the announcement. (The greeting already said "connected": saying it
    // again here would make the client join once more, and again.)
    void welcomeToRoom(QWebSocket* socket, const QString& convNo) {
        // Seconds, used in three forms: a number in "memberJoined", a string in the message, and
        // milliseconds as a string in the live body, for example 1700000000, "1700000000" and
        // "1700000000000".
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        sendOn(socket, compactText({{QStringLiteral("cmd"), QStringLiteral("memberJoined")},
                                    {QStringLiteral("convNo"), convNo},
                                    {QStringLiteral("clientName"), kStudentName},
                                    {QStringLiteral("time"), now}}));
        const auto liveBody = [&](const QString& type, const QString& info) {
            return QJsonObject{{QStringLiteral("convNo"), convNo},
                               {QStringLiteral("type"), type},
                               {QStringLiteral("clientId"), QLatin1String(kTeacherId)},
                               {QStringLiteral("clientName"), kTeacherName},
                               {QStringLiteral("role"), QStringLiteral("teacher")},
                               {QStringLiteral("data"), QJsonObject{{QStringLiteral("info"), info}}},
                               {QStringLiteral("time"), QString::number(now * 1000)}};
        };
        int sent = 0;
        for (const auto& [type, info] : {std::pair{QStringLiteral("102001"), QStringLiteral("同学们好，我们开始上课。")},
                                         std::pair{QStringLiteral("102002"), QStringLiteral("课后请完成第三章练习。")}}) {
            // Goes through sendMessageOn(), so both lines wait for an "ack", while "memberJoined"
            // above is sent once and forgotten. The suffix keeps the two numbers apart:
            // live-1700000000-1 and live-1700000000-2.
            sendMessageOn(socket, {{QStringLiteral("convNo"), convNo},
                                   {QStringLiteral("msgNo"), QStringLiteral("live-%1-%2").arg(now).arg(++sent)},
                                   {QStringLiteral("fromId"), QLatin1String(kTeacherId)},
                                   {QStringLiteral("fromName"), kTeacherName},
                                   {QStringLiteral("time"), QString::number(now)},
                                   {QStringLiteral("msg"), compactText(liveBody(type, info))}});
        }
    }

    // The demo messages after `lastMsgNo` (all of them when it is unknown),
    // in batches, the last one "finished".
    void sendHistory(QWebSocket* socket, const QString& lastMsgNo) {
        qsizetype first = 0;
        for (qsizetype i = 0; i < demoMessages.size(); ++i) {
            // Sending starts just after the match: a match at position 4 makes `first` 5. If a
            // number occurs twice, the later one counts, as the loop does not stop early.
            if (!lastMsgNo.isEmpty() && demoMessages.at(i).value(QStringLiteral("msgNo")).toString() == lastMsgNo)
                first = i + 1;
        }
        // The body runs at least once, so a client that is up to date still gets an empty batch
        // marked "finished" and is not left waiting. With 20 messages the second batch brings
        // `first` to 20 and is already the last; no empty one follows.
        do {
            QJsonArray batch;
            for (; first < demoMessages.size() && batch.size() < kOfflineBatchSize; ++first)
                batch.append(demoMessages.at(first));
            const bool last = first >= demoMessages.size();
            sendOn(socket, compactText({{QStringLiteral("cmd"), QStringLiteral("offlineMsg")},
                                        {QStringLiteral("msgs"), batch},
                                        {QStringLiteral("fin"), last ? QStringLiteral("finished")
                                                                     : QStringLiteral("unfinished")}}));
        } while (first < demoMessages.size());
    }

    // The teacher answers a text, picture or voice sent to the teacher's chat.
    void answerSend(QWebSocket* socket, const QJsonObject& command) {
        if (command.value(QStringLiteral("convNo")).toString() != QLatin1String(kTeacherConversation))
            return;
        // The "msg" of a command is JSON text, not an object, so it needs a parse of its own. Text
        // that does not parse gives an empty object, hence no answer.
        const QJsonDocument sent = QJsonDocument::fromJson(command.value(QStringLiteral("msg")).toString().toUtf8());
        const std::optional<QString> answer = teacherAnswer(sent.object());
        if (!answer)
            return;
        // Never before the message it answers, whatever the sender's clock says.
        const double sentTime = sent.object().value(QStringLiteral("c")).toString().toDouble();
        const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        // Rounding up keeps a whole-second time from falling before the message: with now at
        // 1700000000.2 and a sent time of 1700000005.4, the answer is stamped 1700000006.
        const QString time = QString::number(qint64(std::ceil(std::max(now, sentTime))));
        const QJsonObject body{
            {QStringLiteral("t"), QStringLiteral("text")},
            {QStringLiteral("b"), *answer},
            {QStringLiteral("i"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("v"), QStringLiteral("1")},
            {QStringLiteral("c"), time},
            {QStringLiteral("s"), QJsonObject{{QStringLiteral("id"), QLatin1String(kTeacherId)},
                                              {QStringLiteral("type"), QStringLiteral("user")},
                                              {QStringLiteral("nickname"), kTeacherName}}},
            {QStringLiteral("d"), QJsonObject{{QStringLiteral("id"), QLatin1String(kStudentId)},
                                              {QStringLiteral("type"), QStringLiteral("user")}}}};
        const QJsonObject message{{QStringLiteral("convNo"), QLatin1String(kTeacherConversation)},
                                  {QStringLiteral("msgNo"), QStringLiteral("demo-answer-%1").arg(++answers)},
                                  {QStringLiteral("fromId"), QLatin1String(kTeacherId)},
                                  {QStringLiteral("fromName"), kTeacherName},
                                  {QStringLiteral("toId"), QLatin1String(kStudentId)},
                                  {QStringLiteral("toName"), kStudentName},
                                  {QStringLiteral("time"), time},
                                  {QStringLiteral("msg"), compactText(body)}};
        // Joins the history as well as going out, so a client that reconnects and asks with
        // "offlineMsg" finds the answer there too.
        demoMessages.append(message);
        sendMessageOn(socket, message);
    }
};

// Owns the thread and the state and decides where work runs. `state` is a raw pointer because it
// must be created and deleted on the serving thread, at moments the outer constructor and
// destructor choose.
struct ImSocketServer::Impl {
    QThread thread;
    QObject* context = nullptr;  // lives on the thread: calls are queued to it; none on the owner's thread
    State* state = nullptr;

    // Runs `f` with the state on the server's thread and returns its result.
    template <class F>
    auto call(F&& f) -> decltype(f(std::declval<State&>())) {
        using Result = decltype(f(std::declval<State&>()));
        // A blocking queued call from the serving thread to itself would wait forever, so there,
        // and in owner's-thread mode, `f` runs directly.
        if (!context || QThread::currentThread() == &thread)
            return f(*state);
        if constexpr (std::is_void_v<Result>) {
            // Capturing by reference works because the caller is blocked until the lambda has
            // finished. The same wait keeps calls from different threads from overlapping, so
            // State needs no mutex.
            QMetaObject::invokeMethod(context, [&] { f(*state); }, Qt::BlockingQueuedConnection);
        } else {
            // The optional gives the lambda a place to build the result without requiring a
            // default constructor.
            std::optional<Result> result;
            QMetaObject::invokeMethod(context, [&] { result.emplace(f(*state)); }, Qt::BlockingQueuedConnection);
            return std::move(*result);
        }
    }
};

ImSocketServer::ImSocketServer(quint16 port, Threading threading) : impl_(std::make_unique<Impl>()) {
    // `context` stays null in this mode, which is how call() and the destructor recognise it.
    // Sockets are then served only while the owner's event loop runs.
    if (threading == Threading::OwnersThread) {
        impl_->state = new State(port);
        return;
    }
    impl_->thread.setObjectName(QStringLiteral("im-socket-server"));
    impl_->context = new QObject;
    impl_->context->moveToThread(&impl_->thread);
    impl_->thread.start();
    // Blocks until State exists and has tried to listen, so port() and isListening() are
    // meaningful as soon as the constructor returns. The thread must already be started, or
    // nothing would run the queued call.
    QMetaObject::invokeMethod(impl_->context, [this, port] { impl_->state = new State(port); },
                              Qt::BlockingQueuedConnection);
}

ImSocketServer::~ImSocketServer() {
    if (!impl_->context) {
        delete impl_->state;
        return;
    }
    // The order matters: deleting the state needs a running event loop, so it precedes quit().
    // After wait() the thread no longer runs, and `context` can be deleted from here.
    QMetaObject::invokeMethod(impl_->context, [this] { delete impl_->state; }, Qt::BlockingQueuedConnection);
    impl_->thread.quit();
    impl_->thread.wait();
    delete impl_->context;
}

bool ImSocketServer::isListening() const {
    return impl_->call([](State& s) { return s.server.isListening(); });
}

quint16 ImSocketServer::port() const {
    return impl_->call([](State& s) { return s.port; });
}

QString ImSocketServer::address(const QString& path, const QString& query) const {
    return QStringLiteral("ws://127.0.0.1:%1/%2?%3").arg(port()).arg(path, query);
}

// Counts every connection ever accepted, closed ones included; openConnectionCount() gives the
// live ones.
int ImSocketServer::connectionCount() const {
    return impl_->call([](State& s) { return int(s.connections.size()); });
}

int ImSocketServer::openConnectionCount() const {
    return impl_->call([](State& s) {
        int open = 0;
        for (const QPointer<QWebSocket>& socket : std::as_const(s.connections))
            open += socket && socket->state() == QAbstractSocket::ConnectedState;
        return open;
    });
}

QList<QUrl> ImSocketServer::connectionUrls() const {
    return impl_->call([](State& s) { return s.urls; });
}

QUrlQuery ImSocketServer::connectionQuery(int connection) const {
    const QList<QUrl> urls = connectionUrls();
    // A number outside the recorded range gives an empty query instead of failing, so a caller can
    // ask before the connection has arrived.
    return connection >= 0 && connection < urls.size() ? QUrlQuery(urls.at(connection)) : QUrlQuery();
}

QList<ImSocketServer::Frame> ImSocketServer::frames() const {
    return impl_->call([](State& s) { return s.frames; });
}

int ImSocketServer::frameCount() const {
    return impl_->call([](State& s) { return int(s.frames.size()); });
}

QList<QJsonObject> ImSocketServer::commands(const QString& cmd) const {
    QList<QJsonObject> found;
    // Works on a copy of the frames taken in one call, so frames arriving during the loop are not
    // seen and the serving thread is not held up.
    for (const Frame& frame : frames()) {
        if (frame.json.value(QStringLiteral("cmd")).toString() == cmd)
            found.append(frame.json);
    }
    return found;
}

QStringList ImSocketServer::commandTexts(const QString& cmd) const {
    QStringList found;
    for (const Frame& frame : frames()) {
        if (frame.json.value(QStringLiteral("cmd")).toString() == cmd)
            found.append(frame.text);
    }
    return found;
}

bool ImSocketServer::send(const QString& text) {
    // Choosing the socket and writing to it happen in one call on the serving thread, so the
    // connection cannot be deleted between the two steps.
    return impl_->call([&](State& s) { return State::sendOn(s.newest(), text); });
}

bool ImSocketServer::sendJson(const QJsonObject& object) { return send(compactText(object)); }

bool ImSocketServer::sendConnected(std::optional<bool> success) { return sendJson(greetingObject(success)); }

bool ImSocketServer::sendMessage(const QJsonObject& message) {
    // Does not go through sendJson(), because only sendMessageOn() remembers the message for
    // unacknowledged() and resending.
    return impl_->call([&](State& s) { return s.sendMessageOn(s.newest(), message); });
}

bool ImSocketServer::sendFlashMessage(const QJsonObject& message) {
    QJsonObject command = message;
    command.insert(QStringLiteral("cmd"), QStringLiteral("flashMessage"));
    return sendJson(command);
}

bool ImSocketServer::sendSuccess(const QString& bodyText) {
    return sendJson({{QStringLiteral("cmd"), QStringLiteral("success")}, {QStringLiteral("msg"), bodyText}});
}

bool ImSocketServer::sendOfflineBatch(const std::optional<QJsonArray>& msgs, const QString& fin) {
    QJsonObject command{{QStringLiteral("cmd"), QStringLiteral("offlineMsg")}, {QStringLiteral("fin"), fin}};
    // An empty array still sends "msgs":[]; only an empty optional drops the key.
    if (msgs)
        command.insert(QStringLiteral("msgs"), *msgs);
    return sendJson(command);
}

QJsonObject ImSocketServer::messageObject(const QString& msgNo, const QString& time, const QString& text,
                                          const QString& convNo) {
    const QJsonObject body{{QStringLiteral("t"), QStringLiteral("text")},
                           {QStringLiteral("b"), text},
                           {QStringLiteral("i"), QStringLiteral("BODY-") + msgNo},
                           {QStringLiteral("v"), QStringLiteral("1")},
                           {QStringLiteral("s"), QJsonObject{{QStringLiteral("id"), QStringLiteral("9")},
                                                             {QStringLiteral("type"), QStringLiteral("user")}}},
                           {QStringLiteral("d"), QJsonObject{{QStringLiteral("id"), QStringLiteral("3")},
                                                             {QStringLiteral("type"), QStringLiteral("user")}}}};
    QJsonObject message{{QStringLiteral("convNo"), convNo},
                        {QStringLiteral("fromId"), QStringLiteral("9")},
                        {QStringLiteral("fromName"), QStringLiteral("小周")},
                        {QStringLiteral("toId"), QStringLiteral("3")},
                        {QStringLiteral("toName"), QStringLiteral("老王")},
                        {QStringLiteral("time"), time},
                        {QStringLiteral("msg"), compactText(body)}};
    // Null and empty differ here: a null QString leaves "msgNo" out, while an empty one is
    // inserted as "". The result has no "cmd"; sendMessage() adds it.
    if (!msgNo.isNull())
        message.insert(QStringLiteral("msgNo"), msgNo);
    return message;
}

void ImSocketServer::setAnswersPings(bool answers) {
    impl_->call([=](State& s) { s.answersPings = answers; });
}

void ImSocketServer::setGreeting(std::optional<bool> success) {
    // Read by accept() only, so connections already open are not greeted.
    impl_->call([=](State& s) { s.greeting = success; });
}

void ImSocketServer::setConfirmsSends(bool confirms) {
    impl_->call([=](State& s) { s.confirmsSends = confirms; });
}

void ImSocketServer::setResendsUnacknowledged(bool resends) {
    impl_->call([=](State& s) { s.resends = resends; });
}

bool ImSocketServer::setRefusing(bool refusing) {
    // Only listening changes; accepted connections are left alone, and abortAll() or closeAll()
    // ends those. When it is already listening it returns true without a second listen(). False
    // means the port could not be taken again.
    return impl_->call([=](State& s) {
        if (refusing) {
            s.server.close();
            return true;
        }
        return s.server.isListening() || s.server.listen(QHostAddress(QStringLiteral("127.0.0.1")), s.port);
    });
}

void ImSocketServer::abortAtFrame(int frameNumber) {
    // The number counts from the server's start, not from this call: after 4 frames, 5 hits the
    // next one. Zero or less switches it off.
    impl_->call([=](State& s) { s.abortFrame = frameNumber; });
}

void ImSocketServer::abortAll() {
    impl_->call([](State& s) {
        for (const QPointer<QWebSocket>& socket : std::as_const(s.connections)) {
            if (socket)
                socket->abort();
        }
    });
}

void ImSocketServer::closeAll(int code, const QString& reason) {
    impl_->call([&](State& s) {
        for (const QPointer<QWebSocket>& socket : std::as_const(s.connections)) {
            // Sockets still in their closing handshake are skipped. Unlike abortAll(), this sends
            // the client a close frame with the code and reason.
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                socket->close(QWebSocketProtocol::CloseCode(code), reason);
        }
    });
}

QList<QJsonObject> ImSocketServer::unacknowledged() const {
    return impl_->call([](State& s) { return s.unacknowledged; });
}

QString ImSocketServer::defaultHistoryFile() {
    return QString::fromStdString(SchoolServer::defaultFixturesDir()) + QStringLiteral("/im/history.json");
}

// Everything is read and checked before the state is touched, so a failure leaves the server as it
// was.
bool ImSocketServer::startDemo(const QString& base, const QString& historyFile, QString* error) {
    QFile file(historyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(historyFile, file.errorString());
        return false;
    }
    // Replaced in the raw bytes before parsing, so `base` goes in unescaped and must hold no quote
    // or backslash.
    const QByteArray text = file.readAll().replace("{{base}}", base.toUtf8());
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (!document.isArray()) {
        if (error)
            *error = QStringLiteral("%1 is not a JSON array: %2").arg(historyFile, parseError.errorString());
        return false;
    }
    QList<QJsonObject> history;
    for (const QJsonValue& value : document.array()) {
        // sendHistory() finds its place by "msgNo", so each entry needs one. It must be a string:
        // a number reads as empty here and rejects the whole file.
        if (!value.isObject() || value.toObject().value(QStringLiteral("msgNo")).toString().isEmpty()) {
            if (error)
                *error = QStringLiteral("%1 holds an entry that is no message with a \"msgNo\"").arg(historyFile);
            return false;
        }
        history.append(travellingMessage(value.toObject()));
    }
    // All four settings change in one call, so no frame or connection is handled with half of them
    // in place. Starting again replaces the list, including answers added since.
    impl_->call([&](State& s) {
        s.demo = true;
        s.demoMessages = history;
        s.greeting = true;
        s.confirmsSends = true;
    });
    return true;
}

QList<QJsonObject> ImSocketServer::demoMessages() const {
    return impl_->call([](State& s) { return s.demoMessages; });
}

}  // namespace demo
