#include "Lumbrix/LumbrixWebPage.h"

#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixWebProfile.h"
#include "Lumbrix/LumbrixWebView.h"
#include "os/net/TrustAnchors.h"

#include <QWebEngineCertificateError>

LumbrixWebPage::LumbrixWebPage(LumbrixWebView* view)
    : QWebEnginePage(LumbrixWebProfile::profile(), view), m_view(view) {
    connect(this, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        const bool trusted = error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
                             os::net::chainVerifiesAgainstExtraAnchors(error.certificateChain(), error.url().host());
        if (trusted) {
            error.acceptCertificate();
        } else {
            LUMBRIX_LOG("LumbrixWebView", "certificate refused:%s,%d", qPrintable(error.url().host()), int(error.type()));
            error.rejectCertificate();
        }
    });
}

bool LumbrixWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    return m_view && m_view->shouldStartLoad(url, type, isMainFrame);
}
