#pragma once

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>

namespace os::web {

class HybridViewController;

// The object the page's script reaches through the web channel: calls go to
// the container's plug-ins, replies come back through `reply`.
class PageBridge : public QObject {
    Q_OBJECT
public:
    PageBridge(HybridViewController* controller, QObject* parent);

    // A plug-in call from the page. `callbackId` is the page's own id;
    // `callerAddress` the address of the document that made the call, as the
    // channel's own world read it.
    Q_INVOKABLE void call(const QString& featureName, const QString& command, const QJsonArray& arguments,
                          const QString& callbackId, const QString& callerAddress);

signals:
    // `value` holds the reply's value as its only element, or nothing.
    void reply(const QString& callbackId, bool ok, const QJsonArray& value);

private:
    QPointer<HybridViewController> m_controller;
};

// The page-side script (the page's own world): one object per feature name
// whose commands call the plug-in (`window.<feature>.<command>(args,
// success, error)` or `window.<feature>.exec(command, args, success, error)`).
QString pageBridgeScript(const QStringList& featureNames);
// The web channel's client, run in a world of its own that the page's
// scripts cannot reach: it passes the page's calls on with the calling
// document's address and hands the replies back.
QString pageChannelScript();

}  // namespace os::web
