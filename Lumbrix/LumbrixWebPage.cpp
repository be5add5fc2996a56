/*
 * Fetches the engine, then the shared profile, returning the first error before any page is made,
 * and gives the new page its certificate and navigation callbacks before the caller can load
 * anything.
 */
#include "Lumbrix/LumbrixWebPage.h"

#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixWebProfile.h"
#include "Lumbrix/LumbrixWebView.h"
#include "os/net/TrustAnchors.h"
#include "os/web/WebEngineModule.h"
#include "os/web/WebPage.h"

#include <QPointer>

namespace LumbrixWebPage {

std::variant<os::web::WebPage*, os::Error> make(LumbrixWebView* view) {
    std::variant<os::web::WebEngine*, os::Error> engine = os::web::webEngine();
    if (const os::Error* error = std::get_if<os::Error>(&engine))
        return *error;
    std::variant<os::web::WebProfile*, os::Error> profile = LumbrixWebProfile::profile();
    if (const os::Error* error = std::get_if<os::Error>(&profile))
        return *error;
    os::web::WebPage* page =
        std::get<os::web::WebEngine*>(engine)->makePage(std::get<os::web::WebProfile*>(profile), view);
    page->setContextMenuEnabled(false);
    page->setCertificatePolicy([](const QUrl& url, bool unknownAuthority, const QList<QSslCertificate>& chain) {
        // The chain is checked only for an unknown authority; any other certificate error is
        // refused at once and logged with 0, while 1 in the log means the chain failed this check.
        const bool trusted = unknownAuthority && os::net::chainVerifiesAgainstExtraAnchors(chain, url.host());
        if (!trusted)
            LUMBRIX_LOG("LumbrixWebView", "certificate refused:%s,%d", qPrintable(url.host()), int(unknownAuthority));
        return trusted;
    });
    // Once the view is destroyed this pointer reads null, and the policy refuses the navigation
    // instead of calling into it.
    QPointer<LumbrixWebView> guarded(view);
    page->setNavigationPolicy([guarded](const QUrl& url, os::web::NavigationType type, bool isMainFrame) {
        return guarded && guarded->shouldStartLoad(url, type, isMainFrame);
    });
    return page;
}

}  // namespace LumbrixWebPage
