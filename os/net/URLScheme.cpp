/*
 * Tells whether a URL's scheme is http or https, ignoring case.
 */
#include "os/net/URLScheme.h"

namespace os::net {

bool isHttpURL(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace os::net
