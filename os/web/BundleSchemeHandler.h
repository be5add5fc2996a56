#pragma once

namespace os::web {

class BundleRequestInterceptor;
class WebSchemeJob;

// Answers the bundle scheme from the local protocol's folder: the file with
// the MIME type of its extension, never a file outside the folder (such a
// request fails as denied). A file the folder lacks is fetched from the
// network instead, once: the request goes back to its own address, which
// the interceptor then lets through as handled.
class BundleSchemeHandler {
public:
    explicit BundleSchemeHandler(BundleRequestInterceptor* interceptor) : m_interceptor(interceptor) {}

    void requestStarted(WebSchemeJob* job);

private:
    BundleRequestInterceptor* m_interceptor;
};

// Answers "objc://..." subresource requests with nothing (pages use the
// scheme to call the app; navigations to it never load).
void refuseCallbackRequest(WebSchemeJob* job);

}  // namespace os::web
