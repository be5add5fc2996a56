// The page bridge of LumbrixWebView: messages from the page and requests to it.
#include "Lumbrix/LumbrixBridgeMessage.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixWebProfile.h"
#include "Lumbrix/LumbrixWebView.h"

#include <QJsonArray>
#include <QJsonDocument>

bool LumbrixWebView::shouldStartLoad(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
    if (url.scheme() != LumbrixWebProfile::kScheme) {
        // The main frame shows only the pages the SDK loads: anything else
        // (a page's own move, the engine's "about:blank#blocked" for an
        // address too long to send) would take the room page away.
        if (!isMainFrame || isOwnLoad(url))
            return true;
        LUMBRIX_LOG("LumbrixWebView", "main frame navigation refused:%s,%d", qPrintable(url.scheme() + "://" + url.host()),
                    int(type));
        return false;
    }
    if (!isBridgeMessage(m_page->url(), type, isMainFrame)) {
        LUMBRIX_LOG("LumbrixWebView", "bridge navigation refused:%d,%d", int(isMainFrame), int(type));
        return false;
    }
    const QByteArray fragment = url.fragment(QUrl::FullyEncoded).toLatin1();
    if (fragment.isEmpty())
        return false;
    const std::optional<QJsonObject> message = lumbrixBridgeMessage(fragment);
    if (!message) {
        LUMBRIX_LOG("LumbrixWebView", "webview parse json failed.");
        return false;
    }
    const QString method = lumbrixBridgeMethod(url.host(QUrl::FullyEncoded).toLatin1());
    LUMBRIX_LOG("LumbrixWebView", "app call method:%s", qPrintable(method));
    handleMessage(method, *message);
    return false;
}

void LumbrixWebView::control(const QString& name, const QJsonValue& data) {
    if (m_controlBlock)
        m_controlBlock(name, data);
}

void LumbrixWebView::handleMessage(const QString& method, const QJsonObject& message) {
    const bool live = !m_isPlayback;
    if (method == "config") {
        control("config", message);
    } else if (method == "audioStart") {
        m_isStart = true;
        if (live)
            control("audioStart", message);
    } else if (method == "audioStop") {
        if (live) {
            m_isStart = false;
            control("audioStop");
        }
    } else if (method == "cameraStart") {
        if (live)
            control("cameraStart", message);
    } else if (method == "cameraStop") {
        if (live)
            control("cameraStop");
    } else if (method == "live:desktop:start") {
        m_realDesktop = true;
        if (live)
            control("live:desktop:start", message);
    } else if (method == "live:desktop:stop") {
        if (live)
            control("live:desktop:stop");
    } else if (method == "live:video:sections") {
        if (!message.value("videoList").toArray().isEmpty()) {
            control("stop");
            control("live:video:sections", message);
        }
    } else if (method == "live:camera:sections") {
        control("live:camera:sections", message.value("cameraSections"));
    } else if (method == "live:mode:change") {
        m_beforeMode = message.value("beforeMode").toInt();
        control("live:mode:change", message);
    } else if (method == "cameraShow" || method == "cameraHide") {
        if (live)
            control(method);
    } else if (method == "mediaStop") {
        if (live)
            control("stop");
    } else if (method == "play") {
        control("play");
        m_lock = false;
        if (m_isPlayback)
            block(message, "play");
    } else if (method == "callback") {
        acknowledge(message);
    } else if (method == "broadcast") {
        const QString cmd = message.value("cmd").toString();
        if (cmd == "member:forceout")
            control("member:forceout");
        else if (cmd == "member:kick")
            control("member:kick");
        broadcast(message);
    } else if (method == "live:start") {
        m_isStart = true;
        block(message, "live:start");
        control("live:start");
    } else if (method == "live:stop") {
        if (m_liveMode == 2)
            control("live:desktop:stop");
        m_isStart = false;
        control("cameraStop");
        control("live:stop");
        block(message, "live:stop");
    } else if (method == "getOperators") {
        block(message, "network:select");
    } else if (method == "setOperator") {
        control("setOperator", message);
    } else if (method == "live:info") {
        block(message, "live:info");
        control("live:info", message);
    } else {
        block(message, method);
    }
}

void LumbrixWebView::acknowledge(const QJsonObject& message) {
    const int number = message.value("acks").toInt();
    // Numbers beyond those given out, and answers already delivered, are ignored.
    if (number <= 0 || number >= m_callbacks.size() || !m_callbacks.at(number))
        return;
    const Subscriber callback = std::exchange(m_callbacks[number], Subscriber());
    callback(message.value("response"));
}

void LumbrixWebView::broadcast(const QJsonObject& message) {
    const QString name = message.value("cmd").toString();
    const QJsonValue args = message.value("args");
    if (name == "chat:send" && args.toObject().value("chat").toObject().value("enable").toInt() == 0)
        return;
    block(args, name);
}

void LumbrixWebView::on(const QString& name, Subscriber callback) {
    if (name.isEmpty())
        return;
    if (callback)
        m_broadcastCallbacks.insert(name, std::move(callback));
    else
        m_broadcastCallbacks.remove(name);
}

void LumbrixWebView::block(const QJsonValue& data, const QString& name) {
    const auto found = m_broadcastCallbacks.constFind(name);
    if (found != m_broadcastCallbacks.constEnd())
        found.value()(data);
    if (m_networkSelectBlock && name == QLatin1String("network:select"))
        m_networkSelectBlock(data);
}

void LumbrixWebView::liveDuration(double seconds) { block(seconds, QStringLiteral("live:duration")); }

QString LumbrixWebView::emitScript(const QString& json) {
    // The envelope goes into a single-quoted script string: escape what
    // would end or break that string.
    QString literal;
    literal.reserve(json.size() + 16);
    for (const QChar c : json) {
        switch (c.unicode()) {
        case '\\': literal += QStringLiteral("\\\\"); break;
        case '\'': literal += QStringLiteral("\\'"); break;
        case '\n': literal += QStringLiteral("\\n"); break;
        case '\r': literal += QStringLiteral("\\r"); break;
        case '<': literal += QStringLiteral("\\u003c"); break;
        case 0x2028: literal += QStringLiteral("\\u2028"); break;
        case 0x2029: literal += QStringLiteral("\\u2029"); break;
        default:
            if (c.unicode() < 0x20)
                literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                literal += c;
        }
    }
    return QStringLiteral("SDK.emit('%1');").arg(literal);
}

void LumbrixWebView::emitEvent(const QString& name, const QJsonValue& args, Subscriber callback) {
    int number = 0;
    if (callback) {
        number = ++m_acks;
        m_callbacks.resize(number + 1);
        m_callbacks[number] = std::move(callback);
    }
    const QJsonObject envelope{{"cmd", name}, {"args", args}, {"acks", number}};
    const QString script = emitScript(QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
    LUMBRIX_LOG("LumbrixWebView", "javascript emit:%s", qPrintable(name));
    runScript(script);
}
