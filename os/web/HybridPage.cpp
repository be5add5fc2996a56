#include "os/web/HybridPage.h"

#include "os/web/HybridViewController.h"
#include "os/web/WebProfile.h"

#include <QFile>
#include <QJsonDocument>

namespace os::web {

HybridPage::HybridPage(HybridViewController* controller, QObject* parent)
    : QWebEnginePage(hostsProfile(), parent), m_controller(controller)
{
}

bool HybridPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (!m_controller)
        return false;
    return m_controller->acceptNavigation(url, type, isMainFrame);
}

void HybridPage::javaScriptAlert(const QUrl&, const QString& message)
{
    if (m_controller)
        m_controller->javaScriptAlert(message);
}

PageBridge::PageBridge(HybridViewController* controller, QObject* parent) : QObject(parent), m_controller(controller) {}

void PageBridge::call(const QString& featureName, const QString& command, const QJsonArray& arguments,
                      const QString& callbackId)
{
    if (m_controller)
        m_controller->dispatchPluginCall(featureName, PluginCall{command, arguments, callbackId});
}

QString pageBridgeScript(const QStringList& featureNames)
{
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString script;
    if (channelScript.open(QIODevice::ReadOnly))
        script = QString::fromUtf8(channelScript.readAll());
    else
        qWarning("os.web: the web channel's page script is missing; pages cannot call plug-ins");
    const QString names = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(featureNames)).toJson(QJsonDocument::Compact));
    script += QStringLiteral(R"JS(
;(function () {
    if (window.__tlPageBridge) return;
    window.__tlPageBridge = true;
    var pending = {}, queued = [], bridge = null, sequence = 0;
    // Ids differ from one document to the next: each is answered once.
    var documentKey = Date.now().toString(36) + Math.random().toString(36).slice(2);
    function send(feature, command, args, success, failure) {
        var id = feature + ':' + documentKey + ':' + (++sequence);
        pending[id] = { success: success, failure: failure };
        var list = Array.isArray(args) ? args : (args === undefined || args === null ? [] : [args]);
        if (bridge) bridge.call(feature, String(command), list, id);
        else queued.push([feature, String(command), list, id]);
    }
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
    if (typeof QWebChannel === 'function' && window.qt && qt.webChannelTransport) new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.tlPageBridge;
        bridge.reply.connect(function (id, ok, holder) {
            var callbacks = pending[id];
            if (!callbacks) return;
            delete pending[id];
            var handler = ok ? callbacks.success : callbacks.failure;
            if (typeof handler === 'function') handler(holder.length ? holder[0] : undefined);
        });
        queued.forEach(function (c) { bridge.call(c[0], c[1], c[2], c[3]); });
        queued = [];
    });
})();
)JS").arg(names);
    return script;
}

}  // namespace os::web
