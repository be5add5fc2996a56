#pragma once

#include <QPointer>
#include <QWebEnginePage>

class LumbrixWebView;

// The room page on the Lumbrix profile: navigations go to the view's policy;
// a certificate of an unknown authority is accepted only for a chain that
// verifies against the "CAFiles" anchors, every other certificate error
// stays fatal.
class LumbrixWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit LumbrixWebPage(LumbrixWebView* view);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QPointer<LumbrixWebView> m_view;
};
