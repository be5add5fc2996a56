#pragma once

#include "os/foundation/Error.h"
#include "os/ui/ViewController.h"
#include "os/web/Plugin.h"
#include "os/web/WebPage.h"

#include <QColor>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace os::web {

class PageBridge;

// The hybrid web container's page controller: a screen holding one web view
// (on the hosts' profile) that loads its start page when its view loads and
// lets the page's script call the registered plug-ins by feature name.
//
// Pages of the local bundle (addresses the local protocol takes) are loaded
// with their index file as content under their own address, so the page
// keeps the school's origin. Navigations to "objc://..." never load: they
// go to handleCallbackUrl(). A plug-in call is judged by the origin of the
// document that made it (scheme, host and port; never its path): calls from
// origins outside the configuration's whitelist get an error reply. Only the
// main frame reaches the plug-ins; the page's scripts never hold the web
// channel itself.
//
// When the web engine cannot be loaded, the view shows why and every load
// fails with that error (webViewDidFailLoad).
//
// Subclasses override the hooks and call the base for the container's own
// handling ("let the container handle the event").
class HybridViewController : public os::ViewController {
    Q_OBJECT
public:
    explicit HybridViewController(QObject* owner = nullptr);
    ~HybridViewController() override;

    // The address loaded when the view loads (URL text, already escaped).
    QString startPage() const { return m_startPage; }
    void setStartPage(const QString& startPage) { m_startPage = startPage; }

    // Builds the web view filling the root view; viewDidLoad starts loading
    // the start page.
    void loadView() override;
    void viewDidLoad() override;

    // The web view and its page (load the view if needed); null when the
    // web engine cannot be loaded (engineError() says why).
    QWidget* webView();
    WebPage* page();
    std::optional<os::Error> engineError() const { return m_engineError; }

    // Loads `url` (a bundle page keeps its address as the page's origin).
    void loadRequest(const QUrl& url);
    // Reloads the current page (a bundle page is read again from its file).
    void reload();
    bool canGoBack() const;
    void goBack();
    // The address of the page shown (the start page until the first load
    // commits; empty before anything was loaded).
    QUrl currentUrl() const;
    // True while a page load runs.
    bool isLoading() const { return m_loading; }

    // Runs `script` in the page's main world; `callback` receives its
    // result (an invalid QVariant for undefined or an exception).
    void evaluateScript(const QString& script, std::function<void(const QVariant&)> callback = {});

    // The web view's background colour (shown before and under the page).
    void setWebViewBackgroundColor(const QColor& color);

    // Plug-ins. The controller owns them; a plug-in registered under a name
    // already used replaces the old one. The configuration's factories add
    // theirs when the controller is made.
    void registerPlugin(const QString& featureName, Plugin* plugin);
    Plugin* pluginNamed(const QString& featureName) const;
    QStringList pluginNames() const { return m_plugins.keys(); }

    // Whether plug-in calls from a page at `url` are answered (the
    // configuration's whitelist, which compares origins).
    virtual bool isUrlWhitelisted(const QUrl& url) const;

    // Hooks.
    // Before each navigation of the page: true lets it load. The default
    // sends "objc" addresses (scheme compared ignoring case; hosts arrive
    // lower-cased) to handleCallbackUrl() and refuses them; everything else loads.
    virtual bool shouldStartLoad(const QUrl& url, NavigationType type, bool isMainFrame);
    // An "objc://<host>..." address the page opened. Default: emits callbackUrlOpened.
    virtual void handleCallbackUrl(const QUrl& url);
    // A main-frame load started / finished / failed. Defaults emit the signals.
    virtual void webViewDidStartLoad();
    virtual void webViewDidFinishLoad();
    virtual void webViewDidFailLoad(const os::Error& error);
    // The page called alert(text). No dialog is shown; the default emits
    // alertRaised (a host shows the text as it likes, e.g. a HUD message).
    virtual void javaScriptAlert(const QString& text);

    // Runs a plug-in call as the page made it (tests and the page bridge):
    // checks the origin of `caller` (the calling document's address) against
    // the whitelist, finds the plug-in and executes the command, or replies
    // an error.
    void dispatchPluginCall(const QString& featureName, const PluginCall& call, const QUrl& caller);

signals:
    void loadStarted();
    void loadFinished(bool ok);
    void alertRaised(const QString& text);
    void callbackUrlOpened(const QUrl& url);
    // Every reply sent to the page (after it was handed to the page's script).
    void pluginResultSent(const QString& callbackId, bool ok, const QJsonValue& value);

private:
    friend class Plugin;
    void deliverResult(const QString& callbackId, const PluginResult& result);
    bool acceptNavigation(const QUrl& url, NavigationType type, bool isMainFrame);
    bool isBundlePage(const QUrl& url) const;
    void installBridgeScript();
    void loadBundlePage(const QUrl& url);
    void handleLoadingChanged(const LoadingInfo& info);
    void failForMissingEngine();

    QString m_startPage;
    QPointer<QWidget> m_webView;
    QPointer<WebPage> m_page;
    std::optional<os::Error> m_engineError;
    PageBridge* m_bridge = nullptr;
    QMap<QString, Plugin*> m_plugins;
    QUrl m_expectedContentUrl;  // set while our own bundle content loads
    QUrl m_passOnce;            // a bundle address that goes to the network once
    QSet<QString> m_answered;   // callback ids already replied to
    QSet<QString> m_refused;    // main-frame addresses the container refused itself
    QColor m_backgroundColor = Qt::white;
    bool m_loading = false;
};

// The origin of `url`: its scheme, host and port.
QUrl originOf(const QUrl& url);

// Whether `url` is "objc://<host>..." for `host`, ignoring case (the web
// engine lower-cases hosts of custom schemes).
bool isCallbackUrl(const QUrl& url, const QString& host);

}  // namespace os::web
