#pragma once

#include "Lumbrix/LumbrixUrlCacheModel.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace os::web {
class WebRequest;
class WebSchemeJob;
}

// The room page's URL protocol on the Lumbrix profile (never the rest of the
// process). While registered, the page's requests are answered:
//   1. from the playback store of the class being played, when it holds the
//      address: redirected to LumbrixOfflineServer, which answers every kind
//      of request (XHRs and media included) with the stored status, fields
//      and bytes, ranges too;
// and its other GET requests are redirected to a cache scheme of ours
// ("lbcache" for http, "lbcaches" for https; same host, port, path and
// query), whose handler answers:
//   1. from the store, when the address was stored after the class's index
//      was read (the content type from the stored header);
//   2. for a permitted address (LumbrixPermittedUrls), from the network: a
//      downloaded class keeps each 200 answer of a built-in host, and a
//      request that fails is recorded as a missing file and announced;
//   3. any other address fails as refused (the page sees an error, never an
//      empty success).
// Other methods, and the page's XHRs and media that the store cannot answer
// (the scheme can give them no CORS or range headers), go to the network
// when permitted and are blocked otherwise. The main document of a class comes from the store through
// LumbrixWebView, which keeps its provider origin.
//
// Store work runs on the global queue; replies and fetches on the main thread.
class LumbrixURLProtocol {
public:
    static inline const QString kScheme = QStringLiteral("lbcache");
    static inline const QString kSecureScheme = QStringLiteral("lbcaches");

    // The class the room page plays, as its view knows it. Set on start.
    struct Playing {
        bool isPlayback = false;
        QString playbackID;
    };

    // Takes the page's requests for `playing` from now on (again: the
    // last registration wins), serving a recorded class's store;
    // unregister lets every request pass and stops the serving.
    static void registerClass(const Playing& playing);
    static void unregisterClass();
    static bool isRegistered();
    static Playing playing();

    // The interceptor's part, for one request.
    static void intercept(os::web::WebRequest& info);
    // Answers a request of the cache schemes (installed on the Lumbrix profile).
    static void answerCacheRequest(os::web::WebSchemeJob* job);

    // Cache-scheme address of an http(s) address, and back (empty when it is none).
    static QUrl cacheUrlFor(const QUrl& url);
    static QUrl originalUrlFor(const QUrl& cacheUrl);

    // Off the main thread: whether the download list holds `playbackID`, and
    // the stored response of `url` in its playback store (for the class
    // registered, once the offline server knows its stored addresses).
    static bool isListed(const QString& playbackID);
    static std::optional<LumbrixUrlCacheModel> cachedResponse(const QString& playbackID, const QString& url);
    // The content type of a stored header (a JSON object); empty when it has none.
    static QByteArray contentTypeOf(const QByteArray& header);
};
