#pragma once

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>

namespace os::web {

class HybridViewController;

// The page of a container's web view: asks the container before each
// navigation and hands it the page's alerts instead of showing a dialog.
class HybridPage : public QWebEnginePage {
    Q_OBJECT
public:
    HybridPage(HybridViewController* controller, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;

private:
    QPointer<HybridViewController> m_controller;
};

// The object the page's script reaches through the web channel: calls go to
// the container's plug-ins, replies come back through `reply`.
class PageBridge : public QObject {
    Q_OBJECT
public:
    PageBridge(HybridViewController* controller, QObject* parent);

    // A plug-in call from the page. `callbackId` is the page's own id.
    Q_INVOKABLE void call(const QString& featureName, const QString& command, const QJsonArray& arguments,
                          const QString& callbackId);

signals:
    // `value` holds the reply's value as its only element, or nothing.
    void reply(const QString& callbackId, bool ok, const QJsonArray& value);

private:
    QPointer<HybridViewController> m_controller;
};

// The page-side script: the web channel's client and one object per feature
// name whose commands call the plug-in (`window.<feature>.<command>(args,
// success, error)` or `window.<feature>.exec(command, args, success, error)`).
QString pageBridgeScript(const QStringList& featureNames);

}  // namespace os::web
