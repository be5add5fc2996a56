/*
 * Builds the web view on first need and filters what it may open. Loading text, or asking for the
 * page or its widget, loads the view first, which creates the page and installs the navigation
 * policy. If no page can be made, the container still becomes the view and the accessors return
 * null.
 */
#include "os/web/HtmlViewController.h"

#include "os/ui/Color.h"
#include "os/ui/Screen.h"
#include "os/web/WebProfile.h"

namespace os::web {

namespace {

// The root view: the web view fills it.
class HtmlContainerView : public os::View {
public:
    explicit HtmlContainerView(const os::Rect& frame) : os::View(frame) {}
    // Clears itself when the web view is deleted, so a later layout skips it.
    QPointer<QWidget> content;

protected:
    void layoutSubviews() override {
        if (content)
            content->setGeometry(0, 0, qRound(bounds().width()), qRound(bounds().height()));
    }
};

}  // namespace

HtmlViewController::HtmlViewController(QObject* owner) : os::ViewController(owner) {}

// The pointer is already null if the view tree took the web view with it, and deleting null does
// nothing.
HtmlViewController::~HtmlViewController() { delete m_webView.data(); }

void HtmlViewController::loadView() {
    auto* root = new HtmlContainerView(os::Screen::main().bounds());
    root->setBackgroundColor(os::white());
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_page = makeHostsPageIn(root, m_engineError);
    if (!m_page) {
        setView(root);
        return;
    }
    // The handed-over text's alerts, confirms and prompts show nothing.
    m_page->setRefusesScriptDialogs(true);
    m_page->setNavigationPolicy([this](const QUrl& url, NavigationType type, bool isMainFrame) {
        return acceptNavigation(url, type, isMainFrame);
    });
    QWidget* webView = m_page->widget();
    root->content = webView;
    m_webView = webView;
    setView(root);
}

QWidget* HtmlViewController::webView() {
    loadViewIfNeeded();
    return m_webView;
}

WebPage* HtmlViewController::page() {
    loadViewIfNeeded();
    return m_page;
}

void HtmlViewController::loadHTMLString(const QString& html) {
    loadViewIfNeeded();
    if (!m_page)
        return;
    // Set before the load starts, so the navigation it causes is recognised as the screen's own.
    m_ownContentPending = true;
    m_page->setHtml(html, QUrl());
}

bool HtmlViewController::isLoadableAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("about");
}

bool HtmlViewController::acceptNavigation(const QUrl& url, NavigationType type, bool isMainFrame) {
    // Lets one main-frame "data:" load through without telling the listener. Later "data:"
    // addresses, and those in subframes, go to the listener and are then turned down, as the
    // scheme is not a loadable one.
    if (m_ownContentPending && isMainFrame && url.scheme() == QLatin1String("data")) {
        m_ownContentPending = false;
        return true;
    }
    // The listener may close this screen: decide first.
    const bool loadable = isLoadableAddress(url);
    if (shouldStartLoad)
        shouldStartLoad(url, type, isMainFrame);
    return loadable;
}

}  // namespace os::web
