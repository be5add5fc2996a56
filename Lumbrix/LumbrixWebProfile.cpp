/*
 * Shares one profile among its callers and gives it an interceptor that looks the hook up anew for
 * each request, so the hook may be set, replaced or cleared before or after the profile is made.
 */
#include "Lumbrix/LumbrixWebProfile.h"

#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixURLProtocol.h"
#include "os/web/BundleSchemeHandler.h"
#include "os/web/WebEngineModule.h"
#include "os/web/WebPage.h"

#include <QCoreApplication>
#include <QPointer>
#include <mutex>

namespace LumbrixWebProfile {
namespace {

std::mutex hookLock;
// Callers hold hookLock while they use the reference.
UrlProtocolHook& hookSlot() {
    static UrlProtocolHook hook;
    return hook;
}

void runHook(os::web::WebRequest& request) {
    UrlProtocolHook hook;
    {
        // Only the copy is made under the lock: a hook that sets another hook would otherwise
        // deadlock. A replaced hook may still be finishing a request.
        std::lock_guard guard(hookLock);
        hook = hookSlot();
    }
    if (hook)
        hook(request);
}

}  // namespace

std::variant<os::web::WebProfile*, os::Error> profile() {
    // Null again once the application object has deleted the profile, and still null after an
    // engine error, so the next call tries afresh.
    static QPointer<os::web::WebProfile> made;
    if (!made) {
        std::variant<os::web::WebEngine*, os::Error> engine = os::web::webEngine();
        if (const os::Error* error = std::get_if<os::Error>(&engine))
            return *error;
        made = std::get<os::web::WebEngine*>(engine)->makeProfile({}, {}, QCoreApplication::instance());
        made->setHttpUserAgent(LumbrixTools::getUserAgent());
        made->setRequestInterceptor(runHook);
        // Page calls are answered by the view's navigation policy; a request
        // that gets this far is refused.
        made->installSchemeHandler(kScheme.toLatin1(), os::web::refuseCallbackRequest);
        // The URL protocol's answers (it redirects the page's requests there).
        made->installSchemeHandler(LumbrixURLProtocol::kScheme.toLatin1(), LumbrixURLProtocol::answerCacheRequest);
        made->installSchemeHandler(LumbrixURLProtocol::kSecureScheme.toLatin1(), LumbrixURLProtocol::answerCacheRequest);
    }
    return made.data();
}

void setUrlProtocolHook(UrlProtocolHook hook) {
    std::lock_guard guard(hookLock);
    hookSlot() = std::move(hook);
}

}  // namespace LumbrixWebProfile
