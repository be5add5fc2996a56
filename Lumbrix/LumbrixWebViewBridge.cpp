// The page bridge of LumbrixWebView: messages from the page and requests to it.
#include "Lumbrix/LumbrixBridgeMessage.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixWebProfile.h"
#include "Lumbrix/LumbrixWebView.h"

#include <QJsonArray>
#include <QJsonDocument>

// Sorts ordinary navigations from page messages, which travel as addresses of the SDK's own scheme
// with the method in the host and the payload in the fragment. A message gets false even when it
// was handled, because it is no place to go: returning true would let the frame navigate to it.
bool LumbrixWebView::shouldStartLoad(const QUrl& url, os::web::NavigationType type, bool isMainFrame) {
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
    // The encoded form is plain ASCII, so toLatin1() loses nothing; percent escapes are still in
    // the bytes handed to lumbrixReadPageMessage().
    const QByteArray fragment = url.fragment(QUrl::FullyEncoded).toLatin1();
    if (fragment.isEmpty())
        return false;
    const std::optional<LumbrixPageMessage> message =
        lumbrixReadPageMessage(url.host(QUrl::FullyEncoded).toLatin1(), fragment);
    if (!message) {
        LUMBRIX_LOG("LumbrixWebView", "webview parse json failed.");
        return false;
    }
    LUMBRIX_LOG("LumbrixWebView", "app call method:%s", qPrintable(message->name));
    // Runs to its end before the engine gets its answer, so driver and subscriber callbacks are
    // called from inside the navigation decision.
    handleMessage(*message);
    return false;
}

void LumbrixWebView::control(LumbrixDriverCommand command, const QJsonValue& data) {
    if (m_controlBlock)
        m_controlBlock(command, data);
}

// Turns one page message into driver commands, through control(), and subscriber calls, through
// block(). Both run synchronously, so where a case does both, the order of its lines is the order
// in which they are heard.
void LumbrixWebView::handleMessage(const LumbrixPageMessage& page) {
    using Method = LumbrixPageMethod;
    using Command = LumbrixDriverCommand;
    const QJsonObject& message = page.body;
    if (const LumbrixUnknownName* unknown = std::get_if<LumbrixUnknownName>(&page.method)) {
        // Passed on under its name all the same: the page may speak of more
        // than the table holds.
        if (lumbrixFirstReportOf(QStringLiteral("page method"), unknown->name))
            qCWarning(lcLumbrix, "a page method not in the table: \"%s\"", qPrintable(unknown->name));
        block(message, page.name);
        return;
    }
    // In playback the page's requests for audio, camera, desktop and media stop are held back from
    // the driver. Config, the sections, mode changes, Play and the LiveStart and LiveStop cases do
    // not look at this flag.
    const bool live = !m_isPlayback;
    switch (std::get<Method>(page.method)) {
    case Method::Config: control(Command::Config, message); break;
    case Method::AudioStart:
        m_isStart = true;
        if (live)
            control(Command::AudioStart, message);
        break;
    case Method::AudioStop:
        if (live) {
            m_isStart = false;
            control(Command::AudioStop);
        }
        break;
    case Method::CameraStart:
        if (live)
            control(Command::CameraStart, message);
        break;
    case Method::CameraStop:
        if (live)
            control(Command::CameraStop);
        break;
    case Method::DesktopStart:
        m_realDesktop = true;
        if (live)
            control(Command::DesktopStart, message);
        break;
    case Method::DesktopStop:
        if (live)
            control(Command::DesktopStop);
        break;
    case Method::VideoSections:
        // A missing, empty or non-array list reads as an empty array and leaves the driver
        // undisturbed. Otherwise the driver is told to stop before it is given the new sections.
        if (!message.value("videoList").toArray().isEmpty()) {
            control(Command::Stop);
            control(Command::VideoSections, message);
        }
        break;
    case Method::CameraSections: control(Command::CameraSections, message.value("cameraSections")); break;
    case Method::ModeChange:
        // Stored before the command goes out, so code that reads it while handling ModeChange
        // finds the new value. A missing or non-numeric field gives 0.
        m_beforeMode = message.value("beforeMode").toInt();
        control(Command::ModeChange, message);
        break;
    case Method::CameraShow:
        if (live)
            control(Command::CameraShow);
        break;
    case Method::CameraHide:
        if (live)
            control(Command::CameraHide);
        break;
    case Method::MediaStop:
        if (live)
            control(Command::Stop);
        break;
    case Method::Play:
        control(Command::Play);
        m_lock = false;
        if (m_isPlayback)
            block(message, page.name);
        break;
    case Method::Callback: acknowledge(message); break;
    case Method::Broadcast:
        if (const std::optional<LumbrixBroadcast> broadcasted = lumbrixReadBroadcast(message)) {
            // These two concern the driver as well as the app: the driver gets its command first,
            // then broadcast() tells the subscribers. Other names go to broadcast() alone.
            if (broadcasted->name == lumbrixWireName(Command::ForceOut))
                control(Command::ForceOut);
            else if (broadcasted->name == lumbrixWireName(Command::Kick))
                control(Command::Kick);
            broadcast(*broadcasted);
        } else {
            // No name to deliver it under: no subscriber could hear it.
            qCWarning(lcLumbrix, "a broadcast whose \"cmd\" is no text is dropped");
        }
        break;
    case Method::LiveStart:
        m_isStart = true;
        // Subscribers are told before the driver here; LiveStop goes the other way, with the
        // driver's stop commands first and the subscribers last.
        block(message, page.name);
        control(Command::LiveStart);
        break;
    case Method::LiveStop:
        if (m_liveMode == 2)
            control(Command::DesktopStop);
        m_isStart = false;
        control(Command::CameraStop);
        control(Command::LiveStop);
        block(message, page.name);
        break;
    case Method::GetOperators: block(message, LumbrixSdkEvent::NetworkSelect); break;
    case Method::SetOperator: control(Command::SetOperator, message); break;
    case Method::LiveInfo:
        block(message, page.name);
        control(Command::LiveInfo, message);
        break;
    // The page's name is needed here: RoomEvent has no row in the wire-name table, so
    // lumbrixWireName() would give an empty string.
    case Method::RoomEvent: block(message, page.name); break;
    }
}

void LumbrixWebView::acknowledge(const QJsonObject& message) {
    // A missing or non-numeric "acks" reads as 0, the number emitEvent() sends when no answer is
    // wanted, and is dropped below.
    const int number = message.value("acks").toInt();
    // Numbers beyond those given out, and answers already delivered, are ignored.
    if (number <= 0 || number >= m_callbacks.size() || !m_callbacks.at(number))
        return;
    // The slot is emptied before the call, so a repeated answer finds nothing. The callback runs
    // from this local copy and may call emitEvent(), which resizes the list.
    const Subscriber callback = std::exchange(m_callbacks[number], Subscriber());
    callback(message.value("response"));
}

void LumbrixWebView::broadcast(const LumbrixBroadcast& message) {
    if (!message.listed && lumbrixFirstReportOf(QStringLiteral("broadcast"), message.name))
        qCWarning(lcLumbrix, "a broadcast not in the table: \"%s\"", qPrintable(message.name));
    // toInt() also gives 0 when "enable" is missing or no number, so such a chat message stops
    // here too; {"chat":{"enable":1}} passes.
    if (message.name == "chat:send" && message.args.toObject().value("chat").toObject().value("enable").toInt() == 0)
        return;
    block(message.args, message.name);
}

// One subscriber per name: a later call replaces the earlier callback, and an empty callback
// unsubscribes.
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
    // Called in addition to a "network:select" subscriber, not instead of it. The block stays set
    // afterwards, so later events reach it too, until getNetworkList() puts another in its place.
    if (m_networkSelectBlock && name == lumbrixWireName(LumbrixSdkEvent::NetworkSelect))
        m_networkSelectBlock(data);
}

void LumbrixWebView::liveDuration(double seconds) { block(seconds, LumbrixSdkEvent::LiveDuration); }

QString LumbrixWebView::emitScript(const QString& json) {
    // The envelope goes into a single-quoted script string: escape what
    // would end or break that string.
    QString literal;
    literal.reserve(json.size() + 16);
    for (const QChar c : json) {
        switch (c.unicode()) {
        // Reading the script string takes off one layer of backslashes; doubling them here keeps
        // JSON's own escapes whole.
        case '\\': literal += QStringLiteral("\\\\"); break;
        case '\'': literal += QStringLiteral("\\'"); break;
        case '\n': literal += QStringLiteral("\\n"); break;
        case '\r': literal += QStringLiteral("\\r"); break;
        // Keeps "</script" and "<!--" out of the script text; the engine reads the escape back as
        // "<".
        case '<': literal += QStringLiteral("\\u003c"); break;
        // This separator and the next may stand unescaped in JSON, but they ended a string literal
        // in older JavaScript.
        case 0x2028: literal += QStringLiteral("\\u2028"); break;
        case 0x2029: literal += QStringLiteral("\\u2029"); break;
        default:
            if (c.unicode() < 0x20)
                literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                literal += c;
        }
    }
    // A single arg() does not scan the text it inserts, so a "%1" inside the JSON stays as it is.
    return QStringLiteral("SDK.emit('%1');").arg(literal);
}

void LumbrixWebView::emitEvent(const QString& name, const QJsonValue& args, Subscriber callback) {
    int number = 0;
    if (callback) {
        number = ++m_acks;
        // The number doubles as the index: if m_acks was 4, the number is 5, the list grows to 6
        // slots and slot 5 holds the callback for acknowledge().
        m_callbacks.resize(number + 1);
        m_callbacks[number] = std::move(callback);
    }
    const QJsonObject envelope{{"cmd", name}, {"args", args}, {"acks", number}};
    const QString script = emitScript(QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
    LUMBRIX_LOG("LumbrixWebView", "javascript emit:%s", qPrintable(name));
    runScript(script);
}
