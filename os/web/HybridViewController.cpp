/*
 * Runs a web page inside a native screen: it judges each navigation, loads local bundle pages from
 * their files and routes the page's plug-in calls. A main-frame navigation to a bundle page is
 * refused first and then started again from the event loop as inline content or as a second load.
 * m_refused, m_passOnce and m_expectedContentUrl carry that state between acceptNavigation,
 * loadBundlePage and handleLoadingChanged. Plug-in calls enter through dispatchPluginCall and
 * their replies leave through deliverResult.
 */
#include "os/web/HybridViewController.h"

#include "os/foundation/URLScheme.h"
#include "os/ui/Screen.h"
#include "os/ui/View.h"
#include "os/web/BundleFileLookup.h"
#include "os/web/BundleRequestInterceptor.h"
#include "os/web/HybridConfiguration.h"
#include "os/web/HybridPage.h"
#include "os/web/LocalProtocol.h"
#include "os/web/WebEngine.h"
#include "os/web/WebProfile.h"

#include <QFile>
#include <QLoggingCategory>

namespace os::web {

Q_LOGGING_CATEGORY(lcHybrid, "os.web.container")

namespace {
const QString kBridgeScriptName = QStringLiteral("tl-page-bridge");
const QString kChannelScriptName = QStringLiteral("tl-page-channel");
const QString kBridgeObjectName = QStringLiteral("tlPageBridge");
const QString kErrorDomain = QStringLiteral("os.web");
// setContent refuses content above 2 MB; a bigger index goes through the scheme.
constexpr qint64 kMaxInlineContent = 2 * 1024 * 1024 - 4096;

// The root view: the web view fills it.
class WebContainerView : public os::View {
public:
    explicit WebContainerView(const os::Rect& frame) : os::View(frame) {}
    QPointer<QWidget> content;

protected:
    void layoutSubviews() override
    {
        // Null until loadView has set it, when the engine is missing, and after the controller's
        // destructor has deleted the web view.
        if (content)
            content->setGeometry(0, 0, qRound(bounds().width()), qRound(bounds().height()));
    }
};
}  // namespace

bool isCallbackUrl(const QUrl& url, const QString& host)
{
    return url.scheme().compare(QLatin1String(kCallbackScheme), Qt::CaseInsensitive) == 0 &&
           url.host().compare(host, Qt::CaseInsensitive) == 0;
}

// No page exists yet, so installBridgeScript returns early for these plug-ins and loadView
// installs the script for them all. pluginInitialize runs here while the controller is still under
// construction, so a controller subclass's overrides are not in effect yet.
HybridViewController::HybridViewController(QObject* owner) : os::ViewController(owner)
{
    for (const auto& [name, factory] : HybridConfiguration::shared().pluginFactories()) {
        if (Plugin* plugin = factory ? factory() : nullptr)
            registerPlugin(name, plugin);
    }
}

// The plug-ins and the bridge are Qt children, deleted by the QObject base after this body has
// run.
HybridViewController::~HybridViewController()
{
    // The page goes before the plug-ins and the bridge it talks to.
    delete m_webView.data();
}

void HybridViewController::loadView()
{
    auto* root = new WebContainerView(os::Screen::main().bounds());
    root->setBackgroundColor(os::white());
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);

    m_page = makeHostsPageIn(root, m_engineError);
    // The root still becomes the view, so the screen exists without an engine; later loads end in
    // failForMissingEngine.
    if (!m_page) {
        setView(root);
        return;
    }
    QWidget* webView = m_page->widget();
    m_page->setBackgroundColor(m_backgroundColor);
    // Set before viewDidLoad starts the first load, so that the start page is judged too.
    m_page->setNavigationPolicy([this](const QUrl& url, NavigationType type, bool isMainFrame) {
        return acceptNavigation(url, type, isMainFrame);
    });
    m_page->setAlertHandler([this](const QString& text) { javaScriptAlert(text); });
    root->content = webView;
    m_webView = webView;

    m_bridge = new PageBridge(this, this);
    // The channel lives in a world of its own: page scripts (a frame of
    // another origin among them) cannot send it messages of their own.
    m_page->registerChannelObject(kBridgeObjectName, m_bridge);
    installBridgeScript();

    // One source for the load events: loadingChanged carries the address
    // and the error, so a navigation the container refused itself (bundle
    // pages, "objc" addresses) is not reported as a failed load.
    connect(m_page, &WebPage::loadingChanged, this, [this](const LoadingInfo& info) { handleLoadingChanged(info); });
    setView(root);
}

void HybridViewController::failForMissingEngine()
{
    // Reported later, never inside the call, as a load the engine ran.
    QPointer<HybridViewController> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self && self->m_engineError)
            self->webViewDidFailLoad(*self->m_engineError);
    }, Qt::QueuedConnection);
}

void HybridViewController::viewDidLoad()
{
    os::ViewController::viewDidLoad();
    if (!m_startPage.isEmpty())
        loadRequest(QUrl(m_startPage));
}

QWidget* HybridViewController::webView()
{
    loadViewIfNeeded();
    return m_webView;
}

// Building the view is a side effect, which is why canGoBack, goBack and currentUrl test m_page
// directly instead.
WebPage* HybridViewController::page()
{
    loadViewIfNeeded();
    return m_page;
}

// Runs from loadView and again after each registration, because the name list is part of the
// script's text. The worlds differ on purpose: the feature objects must be visible to the page,
// the channel must not.
void HybridViewController::installBridgeScript()
{
    if (!m_page)
        return;
    m_page->setUserScript(kChannelScriptName, pageChannelScript(), ScriptWorld::Application);
    m_page->setUserScript(kBridgeScriptName, pageBridgeScript(pluginNames()), ScriptWorld::Main);
}

// Bundle addresses need no case of their own: the load comes back through acceptNavigation, which
// turns it over to loadBundlePage.
void HybridViewController::loadRequest(const QUrl& url)
{
    if (WebPage* shown = page())
        shown->load(url);
    else
        failForMissingEngine();
}

// Asks the protocol with a request made up for the purpose, carrying the hosts' User-Agent because
// the protocol may judge by headers. Its handled flag stays false, as for a first request.
bool HybridViewController::isBundlePage(const QUrl& url) const
{
    const std::shared_ptr<LocalProtocol> protocol = localProtocol();
    if (!protocol || !os::isHttpURL(url))
        return false;
    UrlRequest request;
    request.url = url;
    request.setHeader("User-Agent", hostsUserAgent().toUtf8());
    return protocol->canInitWithRequest(request);
}

void HybridViewController::loadBundlePage(const QUrl& url)
{
    const std::shared_ptr<LocalProtocol> protocol = localProtocol();
    if (!protocol || !m_page)
        return;
    const std::optional<QString> relative = protocol->bundleRelativePath(url);
    const BundleFileLookup lookup = relative ? BundleFileLookup::find(protocol->bundleFolder(), *relative)
                                             : BundleFileLookup{};
    // No load is started for a refused path, so no loading event would report it; the failure is
    // raised directly.
    if (lookup.outcome == BundleFileLookup::Outcome::Refused) {
        qCWarning(lcHybrid) << "refused a bundle page outside the bundle:" << url.path(QUrl::FullyEncoded);
        webViewDidFailLoad(os::Error(kErrorDomain, -10, {{QStringLiteral("message"), QStringLiteral("refused")},
                                                         {QStringLiteral("url"), url.toString()}}));
        return;
    }
    QFile file(lookup.filePath);
    // The limit is 2,093,056 bytes, and a file of exactly that size still goes to setContent. A
    // file that was found but is too big or cannot be opened keeps the outcome Serve, so it is not
    // marked as handled and the bundle scheme can still answer it.
    if (lookup.outcome == BundleFileLookup::Outcome::Missing || !file.open(QIODevice::ReadOnly) ||
        file.size() > kMaxInlineContent) {
        // Missing: the school's own page, once. Too big: the bundle scheme.
        if (BundleRequestInterceptor* interceptor = hostsInterceptor();
            interceptor && lookup.outcome != BundleFileLookup::Outcome::Serve)
            interceptor->markHandled(url);
        // Must be set before load(): otherwise acceptNavigation would take the address for a
        // bundle page again and the two would call each other without end.
        m_passOnce = url;
        m_page->load(url);
        return;
    }
    // The index under its own address: the page keeps the school's origin.
    m_expectedContentUrl = url;
    // This load also passes through acceptNavigation, so the expected address has to be in place
    // first.
    m_page->setContent(file.readAll(), QString::fromLatin1(lookup.mimeType + ";charset=UTF-8"), url);
}

void HybridViewController::reload()
{
    const QUrl url = currentUrl();
    if (isBundlePage(url)) {
        loadBundlePage(url);
        return;
    }
    if (WebPage* shown = page())
        shown->reload();
    else
        failForMissingEngine();
}

bool HybridViewController::canGoBack() const { return m_page && m_page->canGoBack(); }

void HybridViewController::goBack()
{
    if (m_page)
        m_page->back();
}

QUrl HybridViewController::currentUrl() const
{
    if (m_page && !m_page->url().isEmpty())
        return m_page->url();
    return m_startPage.isEmpty() ? QUrl() : QUrl(m_startPage);
}

// Without an engine the callback runs at once, inside this call, with an invalid QVariant.
// Otherwise it runs when the page returns a result, and not at all if the controller has gone by
// then.
void HybridViewController::evaluateScript(const QString& script, std::function<void(const QVariant&)> callback)
{
    WebPage* shown = page();
    if (!shown) {
        if (callback)
            callback(QVariant());
        return;
    }
    QPointer<HybridViewController> self(this);
    shown->runJavaScript(script, ScriptWorld::Main, [self, callback](const QVariant& result) {
        if (self && callback)
            callback(result);
    });
}

void HybridViewController::setWebViewBackgroundColor(const QColor& color)
{
    // Kept as well as applied, since the colour may be set before loadView has made the page.
    m_backgroundColor = color;
    if (m_page)
        m_page->setBackgroundColor(color);
}

void HybridViewController::registerPlugin(const QString& featureName, Plugin* plugin)
{
    if (!plugin)
        return;
    // Deleted later, not here, because the old plug-in may be the one whose command is running
    // now. Registering the same object again under its name keeps it, but attaches and initialises
    // it once more.
    if (Plugin* old = m_plugins.value(featureName); old && old != plugin)
        old->deleteLater();
    // Stored before attach(), so that pluginInitialize already finds the plug-in through
    // pluginNamed.
    m_plugins.insert(featureName, plugin);
    plugin->attach(this, featureName);
    installBridgeScript();
}

Plugin* HybridViewController::pluginNamed(const QString& featureName) const { return m_plugins.value(featureName); }

bool HybridViewController::isUrlWhitelisted(const QUrl& url) const
{
    return HybridConfiguration::shared().isWhitelisted(url);
}

// An address on port 8443 with a user name, the path /a/b and the query x=1 keeps just its scheme,
// host and port 8443.
QUrl originOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

// The order of the checks matters: the container's own content first, then the hook, then the
// one-time pass, then the bundle. Subframes are judged by the hook alone.
bool HybridViewController::acceptNavigation(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // The content may show up as a data address or under its own one. It is accepted ahead of
    // shouldStartLoad, so the hook is not asked about it, and the mark is cleared so that a later
    // visit to the same address is judged in full.
    if (isMainFrame && m_expectedContentUrl.isValid() &&
        (url.scheme() == QLatin1String("data") || url == m_expectedContentUrl)) {
        m_expectedContentUrl = QUrl();
        return true;
    }
    if (!shouldStartLoad(url, type, isMainFrame)) {
        // Stored without the fragment because handleLoadingChanged looks addresses up in that
        // form.
        if (isMainFrame)
            m_refused.insert(url.toString(QUrl::RemoveFragment));
        return false;
    }
    if (isMainFrame && m_passOnce.isValid() && url == m_passOnce) {
        m_passOnce = QUrl();
        return true;
    }
    if (isMainFrame && isBundlePage(url)) {
        const QUrl current = m_page ? m_page->url() : QUrl();
        // Going from #/home to #/news on the same page keeps the document and its script state;
        // loading the index again would lose both.
        if (url.hasFragment() && current.adjusted(QUrl::RemoveFragment) == url.adjusted(QUrl::RemoveFragment))
            return true;  // a route change inside the loaded bundle page
        m_refused.insert(url.toString(QUrl::RemoveFragment));
        QPointer<HybridViewController> self(this);
        // Queued so that the engine gets its refusal before the next load begins; the controller
        // may be gone by then.
        QMetaObject::invokeMethod(this, [self, url] {
            if (self)
                self->loadBundlePage(url);
        }, Qt::QueuedConnection);
        return false;
    }
    return true;
}

bool HybridViewController::shouldStartLoad(const QUrl& url, NavigationType, bool)
{
    if (url.scheme().compare(QLatin1String(kCallbackScheme), Qt::CaseInsensitive) == 0) {
        handleCallbackUrl(url);
        return false;
    }
    return true;
}

void HybridViewController::handleCallbackUrl(const QUrl& url) { emit callbackUrlOpened(url); }

void HybridViewController::webViewDidStartLoad() { emit loadStarted(); }

void HybridViewController::webViewDidFinishLoad() { emit loadFinished(true); }

void HybridViewController::webViewDidFailLoad(const os::Error& error)
{
    qCInfo(lcHybrid) << "page load failed:" << error.localizedDescription();
    emit loadFinished(false);
}

void HybridViewController::javaScriptAlert(const QString& text) { emit alertRaised(text); }

// Translates engine events into the load hooks and hides navigations the container refused.
// Started leaves the address in m_refused, because the Stopped or Failed event that follows must
// still find it; that event removes it and ends silently. A later real failure of the same address
// is then reported as usual.
void HybridViewController::handleLoadingChanged(const LoadingInfo& info)
{
    const QString address = info.url.toString(QUrl::RemoveFragment);
    switch (info.status) {
    case LoadingInfo::Status::Started:
        if (m_refused.contains(address))
            return;
        m_loading = true;
        webViewDidStartLoad();
        return;
    case LoadingInfo::Status::Succeeded:
        m_refused.remove(address);
        m_loading = false;
        webViewDidFinishLoad();
        return;
    case LoadingInfo::Status::Stopped:
    case LoadingInfo::Status::Failed:
        if (m_refused.remove(address))
            return;
        m_loading = false;
        webViewDidFailLoad(os::Error(kErrorDomain, info.errorCode,
                                     {{QStringLiteral("message"), info.errorString},
                                      {QStringLiteral("url"), info.url.toString()}}));
        return;
    }
}

void HybridViewController::dispatchPluginCall(const QString& featureName, const PluginCall& call, const QUrl& caller)
{
    // Judged by the calling document's origin alone: a path (or an address
    // the page gave itself with the history API) never makes a page trusted.
    const QUrl origin = originOf(caller);
    // An address without a host, such as about:blank, is refused before the whitelist is asked.
    if (!origin.isValid() || origin.host().isEmpty() || !isUrlWhitelisted(origin)) {
        qCWarning(lcHybrid) << "refused" << featureName << call.command << "from a page outside the whitelist:" << origin;
        deliverResult(call.callbackId,
                      PluginResult::error(QStringLiteral("Native commands are not available to this page (%1)")
                                              .arg(origin.host())));
        return;
    }
    Plugin* plugin = m_plugins.value(featureName);
    if (!plugin) {
        deliverResult(call.callbackId, PluginResult::error(QStringLiteral("No plug-in named %1").arg(featureName)));
        return;
    }
    // The plug-in may reply now or later through sendResult; until it does, the page's callback
    // stays pending.
    plugin->execute(call);
}

void HybridViewController::deliverResult(const QString& callbackId, const PluginResult& result)
{
    if (callbackId.isEmpty() || m_answered.contains(callbackId))
        return;
    // Recorded before the signals go out, so a second reply sent from a connected slot is dropped.
    // Ids are never removed, which relies on the page's script making new ones for each document.
    m_answered.insert(callbackId);
    // The array's length tells "no value" from null, as JSON has no undefined: ok() gives [] and
    // the page's callback gets undefined, while ok("x") gives ["x"].
    QJsonArray holder;
    if (!result.value().isUndefined())
        holder.append(result.value());
    if (m_bridge)
        emit m_bridge->reply(callbackId, result.isOk(), holder);
    emit pluginResultSent(callbackId, result.isOk(), result.value());
}

}  // namespace os::web
