#pragma once

#include "os/web/LocalProtocol.h"

#include <QString>
#include <QUrl>

#include <optional>

// The local HTML bundle's protocol: answers the web hosts' requests for the
// bundle's pages and files from "www/main/" of the documents folder instead
// of the network. The web platform's bundle scheme handler serves the files
// (with the MIME type of their extension, never a file outside the folder)
// and sends a request whose file is missing to the network once.
class TLURLProtocol : public os::web::LocalProtocol {
public:
    // The request flag of a request the protocol has already taken.
    static inline const QString kHandledKey = QStringLiteral("TLURLProtocolHandledKey");
    // The tag of the web hosts' user agent.
    static inline const QString kUserAgentTag = QStringLiteral("iOS-pavlek");
    // The path of the bundle's start page.
    static inline const QString kStartPagePath = QStringLiteral("/mapi_v2/mobile/main");

    // Makes the web hosts use the protocol (start-up) and whitelists the
    // current school's origin (scheme, host and port) for native commands.
    // Repeated calls are harmless.
    static void registerClass();
    // Removes it again (tests).
    static void unregisterClass();

    // Takes a request when all hold: the URL has a path; its User-Agent
    // contains "iOS-pavlek"; the path contains "/main/" and does not begin
    // with "/mapi_v2", or is exactly "/mapi_v2/mobile/main"; it is not
    // flagged as handled.
    static bool canInitWithRequestStatic(const os::web::UrlRequest& request);
    static os::web::UrlRequest canonicalRequestForRequest(const os::web::UrlRequest& request) { return request; }

    // The file answering `url`, relative to "www/" of the documents folder:
    // the path (with "/index.html" when the last component is "main") from
    // the first "main" on ("main/js/app.js", "main/index.html"); nothing
    // when the path holds no "main".
    static std::optional<QString> lookupRelativePath(const QUrl& url);
    // "www/" of the documents folder.
    static QString lookupRoot();

    // os::web::LocalProtocol
    bool canInitWithRequest(const os::web::UrlRequest& request) const override { return canInitWithRequestStatic(request); }
    QString bundleFolder() const override;
    std::optional<QString> bundleRelativePath(const QUrl& url) const override;
};
