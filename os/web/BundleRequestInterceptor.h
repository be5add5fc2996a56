#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

namespace os::web {

class WebRequest;

// The hosts' request interceptor: a request the local protocol takes is
// redirected to the bundle scheme (same host, port, path and query); every
// other request goes to the network unchanged. A request the bundle handler
// gave back to the network (its file is missing) passes once as handled.
//
// Only GET requests are redirected: the bundle scheme receives no request
// body, so any other method goes to the network as it is.
class BundleRequestInterceptor {
public:
    void interceptRequest(WebRequest& request);

    // The bundle scheme address standing for `url`, and back.
    static QUrl bundleUrlFor(const QUrl& url);
    QUrl originalUrlFor(const QUrl& bundleUrl) const;

    // The next request for `url` goes to the network untaken.
    void markHandled(const QUrl& url);

    // The user agent the hosts send.
    void setUserAgent(const QByteArray& userAgent) { m_userAgent = userAgent; }

private:
    bool consumeHandled(const QUrl& url);

    QHash<QString, int> m_handled;          // address -> pending handled passes
    QHash<QString, QString> m_originScheme;  // "host:port" -> scheme of the redirected requests
    QByteArray m_userAgent;
};

// The hosts' profile's interceptor (null while the profile cannot be made).
BundleRequestInterceptor* hostsInterceptor();

}  // namespace os::web
