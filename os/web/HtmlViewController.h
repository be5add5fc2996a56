#pragma once

#include "os/foundation/Error.h"
#include "os/ui/ViewController.h"
#include "os/web/WebPage.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace os::web {

// A bare screen whose whole view is a web view showing HTML text handed
// over by the app (a school's payment page), loaded with no base address.
//
// The text comes from outside, so the page gets no native commands (no page
// bridge, no plug-ins), script alerts show nothing, and only http(s) and
// "about:" addresses load besides the handed-over text itself. Every
// address the page is about to open is told to `shouldStartLoad` first,
// with whether it is the main frame's: "objc://<host>" callbacks arrive
// there and are never loaded. When the web engine cannot be loaded, the
// view shows why instead.
class HtmlViewController : public os::ViewController {
    Q_OBJECT
public:
    explicit HtmlViewController(QObject* owner = nullptr);
    ~HtmlViewController() override;

    std::function<void(const QUrl& url, NavigationType type, bool isMainFrame)> shouldStartLoad;

    // Shows `html` (no base address: relative links go nowhere).
    void loadHTMLString(const QString& html);

    // Null when the web engine cannot be loaded (engineError() says why).
    QWidget* webView();
    WebPage* page();
    std::optional<os::Error> engineError() const { return m_engineError; }

    // Whether `url` may load in this host.
    static bool isLoadableAddress(const QUrl& url);

protected:
    void loadView() override;

private:
    bool acceptNavigation(const QUrl& url, NavigationType type, bool isMainFrame);

    QPointer<QWidget> m_webView;
    QPointer<WebPage> m_page;
    std::optional<os::Error> m_engineError;
    QString m_pendingHtml;
    // The handed-over text's own load, which arrives as a "data:" address.
    bool m_ownContentPending = false;
};

}  // namespace os::web
