/*
 * Diverts page requests to the bundle scheme and remembers what is needed to undo it. The scheme
 * of each diverted host and port is stored, because the bundle address no longer carries it.
 * Passes marked as handled are counted per address and used up as requests come by.
 */
#include "os/web/BundleRequestInterceptor.h"

#include "os/foundation/URLScheme.h"
#include "os/web/LocalProtocol.h"
#include "os/web/WebEngine.h"
#include "os/web/WebPage.h"

namespace os::web {

namespace {
// The port is -1 when the address names none; the bundle address keeps host and port, so both
// forms give the same key.
QString hostKey(const QUrl& url) { return url.host().toLower() + QLatin1Char(':') + QString::number(url.port()); }
}  // namespace

QUrl BundleRequestInterceptor::bundleUrlFor(const QUrl& url)
{
    QUrl bundle(url);
    bundle.setScheme(QString::fromLatin1(kBundleScheme));
    bundle.setFragment(QString());
    return bundle;
}

QUrl BundleRequestInterceptor::originalUrlFor(const QUrl& bundleUrl) const
{
    QUrl original(bundleUrl);
    original.setScheme(m_originScheme.value(hostKey(bundleUrl), QStringLiteral("http")));
    return original;
}

void BundleRequestInterceptor::markHandled(const QUrl& url) { ++m_handled[url.toString(QUrl::RemoveFragment)]; }

bool BundleRequestInterceptor::consumeHandled(const QUrl& url)
{
    const auto found = m_handled.find(url.toString(QUrl::RemoveFragment));
    if (found == m_handled.end())
        return false;
    // Two marks let two requests for the address through; the entry goes with the last one.
    if (--found.value() <= 0)
        m_handled.erase(found);
    return true;
}

void BundleRequestInterceptor::interceptRequest(WebRequest& info)
{
    const QUrl url = info.url();
    if (!os::isHttpURL(url))
        return;
    const std::shared_ptr<LocalProtocol> protocol = localProtocol();
    UrlRequest request;
    request.url = url;
    request.method = info.method();
    request.setHeader("User-Agent", m_userAgent);
    request.handled = consumeHandled(url);
    if (!protocol || request.method != "GET" || !protocol->canInitWithRequest(request))
        return;
    m_originScheme.insert(hostKey(url), url.scheme().toLower());
    info.redirect(bundleUrlFor(url));
}

}  // namespace os::web
