#include "tests/support/ImServer.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace tltest {

namespace {
QString imServerText(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
}  // namespace

struct ImServer::Impl {
    QWebSocketServer server{QStringLiteral("im"), QWebSocketServer::NonSecureMode};
    quint16 port = 0;
    QList<QPointer<QWebSocket>> connections;
    QList<QUrl> urls;
    QList<Frame> frames;
    bool answersPings = true;
    std::optional<bool> greeting;
    bool confirmsSends = false;
    bool resends = false;
    int abortFrame = 0;
    QList<QJsonObject> unacknowledged;

    QWebSocket* newest() const {
        for (auto it = connections.crbegin(); it != connections.crend(); ++it) {
            if (*it && (*it)->state() == QAbstractSocket::ConnectedState)
                return *it;
        }
        return nullptr;
    }

    bool sendOn(QWebSocket* socket, const QString& text) {
        if (!socket)
            return false;
        socket->sendTextMessage(text);
        socket->flush();
        return true;
    }

    void accept() {
        while (QWebSocket* socket = server.nextPendingConnection()) {
            const int index = int(connections.size());
            connections.append(socket);
            urls.append(socket->requestUrl());
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [this, socket, index](const QString& text) { received(socket, index, text); });
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            if (greeting)
                sendOn(socket, imServerText(greetingObject(greeting)));
            if (resends) {
                for (const QJsonObject& message : std::as_const(unacknowledged))
                    sendOn(socket, imServerText(message));
            }
        }
    }

    static QJsonObject greetingObject(std::optional<bool> success) {
        QJsonObject object{{QStringLiteral("cmd"), QStringLiteral("connected")}};
        if (success)
            object.insert(QStringLiteral("success"), *success);
        return object;
    }

    void received(QWebSocket* socket, int index, const QString& text) {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        const QJsonObject json = document.isObject() ? document.object() : QJsonObject();
        frames.append(Frame{index, text, json});
        if (abortFrame > 0 && frames.size() == abortFrame) {
            socket->abort();
            return;
        }
        const QString cmd = json.value(QStringLiteral("cmd")).toString();
        if (cmd == QLatin1String("ping") && answersPings) {
            sendOn(socket, imServerText({{QStringLiteral("cmd"), QStringLiteral("pong")}}));
        } else if (cmd == QLatin1String("ack")) {
            const QString msgNo = json.value(QStringLiteral("msgNo")).toString();
            unacknowledged.removeIf([&](const QJsonObject& m) { return m.value(QStringLiteral("msgNo")).toString() == msgNo; });
        } else if (cmd == QLatin1String("send") && confirmsSends) {
            sendOn(socket, imServerText({{QStringLiteral("cmd"), QStringLiteral("success")},
                                    {QStringLiteral("msg"), json.value(QStringLiteral("msg"))}}));
        }
    }
};

ImServer::ImServer() : impl_(std::make_unique<Impl>()) {
    QObject::connect(&impl_->server, &QWebSocketServer::newConnection, &impl_->server, [this] { impl_->accept(); });
    if (impl_->server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        impl_->port = impl_->server.serverPort();
}

ImServer::~ImServer() {
    impl_->server.close();
    for (const QPointer<QWebSocket>& socket : std::as_const(impl_->connections)) {
        if (socket) {
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
            socket->abort();
            delete socket.data();
        }
    }
}

bool ImServer::isListening() const { return impl_->server.isListening(); }
quint16 ImServer::port() const { return impl_->port; }

QString ImServer::address(const QString& path, const QString& query) const {
    return QStringLiteral("ws://127.0.0.1:%1/%2?%3").arg(impl_->port).arg(path, query);
}

int ImServer::connectionCount() const { return int(impl_->connections.size()); }

int ImServer::openConnectionCount() const {
    int open = 0;
    for (const QPointer<QWebSocket>& socket : impl_->connections)
        open += socket && socket->state() == QAbstractSocket::ConnectedState;
    return open;
}

QList<QUrl> ImServer::connectionUrls() const { return impl_->urls; }

QUrlQuery ImServer::connectionQuery(int connection) const {
    return connection < impl_->urls.size() ? QUrlQuery(impl_->urls.at(connection)) : QUrlQuery();
}

const QList<ImServer::Frame>& ImServer::frames() const { return impl_->frames; }

QList<QJsonObject> ImServer::commands(const QString& cmd) const {
    QList<QJsonObject> found;
    for (const Frame& frame : impl_->frames) {
        if (frame.json.value(QStringLiteral("cmd")).toString() == cmd)
            found.append(frame.json);
    }
    return found;
}

QStringList ImServer::commandTexts(const QString& cmd) const {
    QStringList found;
    for (const Frame& frame : impl_->frames) {
        if (frame.json.value(QStringLiteral("cmd")).toString() == cmd)
            found.append(frame.text);
    }
    return found;
}

bool ImServer::send(const QString& text) { return impl_->sendOn(impl_->newest(), text); }

bool ImServer::sendJson(const QJsonObject& object) { return send(imServerText(object)); }

bool ImServer::sendConnected(std::optional<bool> success) { return sendJson(Impl::greetingObject(success)); }

bool ImServer::sendMessage(const QJsonObject& message) {
    QJsonObject command = message;
    command.insert(QStringLiteral("cmd"), QStringLiteral("message"));
    if (!sendJson(command))
        return false;
    impl_->unacknowledged.append(command);
    return true;
}

bool ImServer::sendFlashMessage(const QJsonObject& message) {
    QJsonObject command = message;
    command.insert(QStringLiteral("cmd"), QStringLiteral("flashMessage"));
    return sendJson(command);
}

bool ImServer::sendSuccess(const QString& bodyText) {
    return sendJson({{QStringLiteral("cmd"), QStringLiteral("success")}, {QStringLiteral("msg"), bodyText}});
}

bool ImServer::sendOfflineBatch(const std::optional<QJsonArray>& msgs, const QString& fin) {
    QJsonObject command{{QStringLiteral("cmd"), QStringLiteral("offlineMsg")}, {QStringLiteral("fin"), fin}};
    if (msgs)
        command.insert(QStringLiteral("msgs"), *msgs);
    return sendJson(command);
}

QJsonObject ImServer::messageObject(const QString& msgNo, const QString& time, const QString& text,
                                    const QString& convNo) {
    const QJsonObject body{{QStringLiteral("t"), QStringLiteral("text")},
                           {QStringLiteral("b"), text},
                           {QStringLiteral("i"), QStringLiteral("BODY-") + msgNo},
                           {QStringLiteral("v"), QStringLiteral("1")},
                           {QStringLiteral("s"), QJsonObject{{QStringLiteral("id"), QStringLiteral("9")},
                                                             {QStringLiteral("type"), QStringLiteral("user")}}},
                           {QStringLiteral("d"), QJsonObject{{QStringLiteral("id"), QStringLiteral("3")},
                                                             {QStringLiteral("type"), QStringLiteral("user")}}}};
    QJsonObject message{{QStringLiteral("convNo"), convNo},     {QStringLiteral("fromId"), QStringLiteral("9")},
                        {QStringLiteral("fromName"), QStringLiteral("小周")}, {QStringLiteral("toId"), QStringLiteral("3")},
                        {QStringLiteral("toName"), QStringLiteral("老王")},  {QStringLiteral("time"), time},
                        {QStringLiteral("msg"), imServerText(body)}};
    if (!msgNo.isNull())
        message.insert(QStringLiteral("msgNo"), msgNo);
    return message;
}

void ImServer::setAnswersPings(bool answers) { impl_->answersPings = answers; }
void ImServer::setGreeting(std::optional<bool> success) { impl_->greeting = success; }
void ImServer::setConfirmsSends(bool confirms) { impl_->confirmsSends = confirms; }
void ImServer::setResendsUnacknowledged(bool resends) { impl_->resends = resends; }

bool ImServer::setRefusing(bool refusing) {
    if (refusing) {
        impl_->server.close();
        return true;
    }
    return impl_->server.isListening() || impl_->server.listen(QHostAddress(QStringLiteral("127.0.0.1")), impl_->port);
}

void ImServer::abortAtFrame(int frameNumber) { impl_->abortFrame = frameNumber; }

void ImServer::abortAll() {
    for (const QPointer<QWebSocket>& socket : std::as_const(impl_->connections)) {
        if (socket)
            socket->abort();
    }
}

void ImServer::closeAll(int code, const QString& reason) {
    for (const QPointer<QWebSocket>& socket : std::as_const(impl_->connections)) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->close(QWebSocketProtocol::CloseCode(code), reason);
    }
}

QList<QJsonObject> ImServer::unacknowledged() const { return impl_->unacknowledged; }

}  // namespace tltest
