#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace os::web {

class BundleRequestInterceptor;

// Answers the bundle scheme from the local protocol's folder: the file with
// the MIME type of its extension, never a file outside the folder (such a
// request fails as denied). A file the folder lacks is fetched from the
// network instead, once: the request goes back to its own address, which
// the interceptor then lets through as handled.
class BundleSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    BundleSchemeHandler(BundleRequestInterceptor* interceptor, QObject* parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    BundleRequestInterceptor* m_interceptor;
};

// Answers "objc://..." subresource requests with nothing (pages use the
// scheme to call the app; navigations to it never load).
class CallbackSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace os::web
