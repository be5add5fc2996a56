/*
 * Tells web addresses from others by the scheme alone; the host is not looked at.
 */
#include "os/foundation/URLScheme.h"

namespace os {

bool isHttpURL(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace os
