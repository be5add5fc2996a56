#include "Lumbrix/LumbrixWebProfile.h"

#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixURLProtocol.h"
#include "os/web/BundleSchemeHandler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <mutex>

namespace LumbrixWebProfile {
namespace {

std::mutex hookLock;
UrlProtocolHook& hookSlot() {
    static UrlProtocolHook hook;
    return hook;
}

class HookInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        UrlProtocolHook hook;
        {
            std::lock_guard guard(hookLock);
            hook = hookSlot();
        }
        if (hook)
            hook(info);
    }
};

}  // namespace

QWebEngineProfile* profile() {
    static QPointer<QWebEngineProfile> made;
    if (!made) {
        made = new QWebEngineProfile(QCoreApplication::instance());
        made->setHttpUserAgent(LumbrixTools::getUserAgent());
        made->setUrlRequestInterceptor(new HookInterceptor(made));
        // Page calls are answered by the view's navigation policy; a request
        // that gets this far is refused.
        made->installUrlSchemeHandler(kScheme.toLatin1(), new os::web::CallbackSchemeHandler(made));
        // The URL protocol's answers (it redirects the page's requests there).
        auto* cache = new LumbrixCacheSchemeHandler(made);
        made->installUrlSchemeHandler(LumbrixURLProtocol::kScheme.toLatin1(), cache);
        made->installUrlSchemeHandler(LumbrixURLProtocol::kSecureScheme.toLatin1(), cache);
    }
    return made;
}

void setUrlProtocolHook(UrlProtocolHook hook) {
    std::lock_guard guard(hookLock);
    hookSlot() = std::move(hook);
}

}  // namespace LumbrixWebProfile
