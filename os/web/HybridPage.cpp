/*
 * Joins a page's scripts to the native plug-ins by making the two scripts that run beside the page
 * and the object that receives their calls. A command on a feature object becomes a JSON event on
 * the document; the channel script adds the document's address and hands the call to
 * PageBridge::call, which passes it to the controller. The reply signal travels the same way back,
 * and the callback id finds the waiting function. Both scripts must agree on the event names and
 * on the order of the array entries.
 */
#include "os/web/HybridPage.h"

#include "os/web/HybridViewController.h"

#include <QFile>
#include <QJsonDocument>

namespace os::web {

PageBridge::PageBridge(HybridViewController* controller, QObject* parent) : QObject(parent), m_controller(controller) {}

void PageBridge::call(const QString& featureName, const QString& command, const QJsonArray& arguments,
                      const QString& callbackId, const QString& callerAddress)
{
    // A call that arrives after the controller has gone is dropped here without a reply.
    if (m_controller)
        m_controller->dispatchPluginCall(featureName, PluginCall{command, arguments, callbackId}, QUrl(callerAddress));
}

namespace {
// The two halves of the bridge meet through events on the document: the
// page's world never holds the channel's transport, and the channel's world
// adds the calling document's own address to every call.
constexpr const char* kCallEvent = "tl-bridge-call";
constexpr const char* kReplyEvent = "tl-bridge-reply";
}  // namespace

// The feature names are fixed in the script's text, so a later registration needs a new script.
// With the names camera and share, the script sets window.camera and window.share. Each is a Proxy
// that turns an unknown property into a command; then and toJSON are left out so that promises and
// JSON.stringify do not start a plug-in call. A single argument is wrapped in an array.
QString pageBridgeScript(const QStringList& featureNames)
{
    const QString names = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(featureNames)).toJson(QJsonDocument::Compact));
    // This form of arg() fills the markers in one pass, so a %2 inside a feature name stays as it
    // is.
    return QStringLiteral(R"JS(
;(function () {
    if (window.__tlPageBridge) return;
    window.__tlPageBridge = true;
    var pending = {}, sequence = 0;
    // Ids differ from one document to the next: each is answered once.
    var documentKey = Date.now().toString(36) + Math.random().toString(36).slice(2);
    function send(feature, command, args, success, failure) {
        var id = feature + ':' + documentKey + ':' + (++sequence);
        pending[id] = { success: success, failure: failure };
        var list = Array.isArray(args) ? args : (args === undefined || args === null ? [] : [args]);
        document.dispatchEvent(new CustomEvent('%2', { detail: JSON.stringify([feature, String(command), list, id]) }));
    }
    document.addEventListener('%3', function (event) {
        var reply;
        try { reply = JSON.parse(event.detail); } catch (e) { return; }
        var callbacks = pending[reply[0]];
        if (!callbacks) return;
        delete pending[reply[0]];
        var handler = reply[1] ? callbacks.success : callbacks.failure;
        if (typeof handler === 'function') handler(reply[2].length ? reply[2][0] : undefined);
    });
    function feature(name) {
        var target = { exec: function (command, args, success, failure) { send(name, command, args, success, failure); } };
        return new Proxy(target, {
            get: function (t, property) {
                if (property in t) return t[property];
                if (typeof property !== 'string' || property === 'then' || property === 'toJSON') return undefined;
                return function (args, success, failure) { send(name, property, args, success, failure); };
            }
        });
    }
    %1.forEach(function (name) { window[name] = feature(name); });
})();
)JS").arg(names, QLatin1String(kCallEvent), QLatin1String(kReplyEvent));
}

// The library's text comes first because the script after it needs QWebChannel. Without the
// library the listener still queues calls, but none is delivered or answered.
QString pageChannelScript()
{
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString script;
    if (channelScript.open(QIODevice::ReadOnly))
        script = QString::fromUtf8(channelScript.readAll());
    else
        qWarning("os.web: the web channel's page script is missing; pages cannot call plug-ins");
    // The page sends exactly four entries, so the address pushed here lands at index 4; an array
    // that already has five is dropped. Calls made before the channel is ready wait in queued and
    // go out in order.
    script += QStringLiteral(R"JS(
;(function () {
    if (window.__tlPageChannel) return;
    window.__tlPageChannel = true;
    var bridge = null, queued = [], sent = Object.create(null);
    function deliver(c) { sent[c[3]] = true; bridge.call(c[0], c[1], c[2], c[3], c[4]); }
    document.addEventListener('%1', function (event) {
        var c;
        try { c = JSON.parse(event.detail); } catch (e) { return; }
        if (!Array.isArray(c) || c.length !== 4 || typeof c[3] !== 'string') return;
        // This world's location is out of the page's reach: it names the
        // document that made the call, whatever its address says later.
        c.push(location.href);
        if (bridge) deliver(c); else queued.push(c);
    });
    if (typeof QWebChannel === 'function' && window.qt && qt.webChannelTransport) new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.tlPageBridge;
        bridge.reply.connect(function (id, ok, holder) {
            // Only this document's own calls: a reply meant for the page
            // before it never reaches the one after it.
            if (!sent[id]) return;
            delete sent[id];
            document.dispatchEvent(new CustomEvent('%2', { detail: JSON.stringify([id, ok, holder]) }));
        });
        queued.forEach(deliver);
        queued = [];
    });
})();
)JS").arg(QLatin1String(kCallEvent), QLatin1String(kReplyEvent));
    return script;
}

}  // namespace os::web
