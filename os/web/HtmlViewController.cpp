#include "os/web/HtmlViewController.h"

#include "os/ui/Color.h"
#include "os/ui/Screen.h"
#include "os/web/WebProfile.h"

#include <QWebEngineView>

namespace os::web {

// The page of the host's web view: asks the host before each navigation
// and keeps script alerts off the screen.
class HtmlPage : public QWebEnginePage {
public:
    HtmlPage(HtmlViewController* host, QObject* parent) : QWebEnginePage(hostsProfile(), parent), m_host(host) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        return m_host && m_host->acceptNavigation(url, type, isMainFrame);
    }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }

private:
    QPointer<HtmlViewController> m_host;
};

namespace {

// The root view: the web view fills it.
class HtmlContainerView : public os::View {
public:
    explicit HtmlContainerView(const os::Rect& frame) : os::View(frame) {}
    QPointer<QWidget> content;

protected:
    void layoutSubviews() override {
        if (content)
            content->setGeometry(0, 0, qRound(bounds().width()), qRound(bounds().height()));
    }
};

}  // namespace

HtmlViewController::HtmlViewController(QObject* owner) : os::ViewController(owner) {}

HtmlViewController::~HtmlViewController() { delete m_webView.data(); }

void HtmlViewController::loadView() {
    auto* root = new HtmlContainerView(os::Screen::main().bounds());
    root->setBackgroundColor(os::white());
    root->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    auto* webView = new QWebEngineView(root);
    m_page = new HtmlPage(this, webView);
    webView->setPage(m_page);
    webView->setGeometry(0, 0, qRound(root->bounds().width()), qRound(root->bounds().height()));
    root->content = webView;
    m_webView = webView;
    setView(root);
}

QWebEngineView* HtmlViewController::webView() {
    loadViewIfNeeded();
    return m_webView;
}

QWebEnginePage* HtmlViewController::page() {
    loadViewIfNeeded();
    return m_page;
}

void HtmlViewController::loadHTMLString(const QString& html) {
    loadViewIfNeeded();
    m_ownContentPending = true;
    m_page->setHtml(html, QUrl());
}

bool HtmlViewController::isLoadableAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("about");
}

bool HtmlViewController::acceptNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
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
