/*
 * Routes the room page's web requests while a class is registered, and answers those moved to the
 * cache scheme. intercept sees a request first and lets it pass, blocks it, or redirects it to the
 * offline server or the cache scheme; answerCacheRequest takes the latter, looks in a recorded
 * class's store and falls back to fetch. Fetched answers and failures that qualify are written on
 * one serial queue. The registered class is shared under a mutex and copied into each answer's
 * work, so a later registration does not change where a running fetch writes.
 */
#include "Lumbrix/LumbrixURLProtocol.h"

#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixDBManager.h"
#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixOfflineServer.h"
#include "Lumbrix/LumbrixPermittedUrls.h"
#include "Lumbrix/LumbrixSaveData.h"
#include "Lumbrix/LumbrixStoredHeader.h"
#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixWebProfile.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/URLScheme.h"
#include "os/net/HttpClient.h"
#include "os/web/WebPage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <mutex>

namespace {

constexpr int kFetchTimeoutMs = 10000;
// keepAnswer writes and cachedResponse reads under this same model name, with the class's
// playbackID as key; a change has to reach both.
const QString kModelName = QStringLiteral("LumbrixModel");

struct Registration {
    std::mutex lock;
    bool registered = false;
    LumbrixURLProtocol::Playing playing;
};
Registration& registration() {
    static Registration r;
    return r;
}

// Fetches run on the main thread, where the client's transfers run.
os::net::HttpClient& fetchClient() {
    // Made once and never deleted, so no destructor runs on it at process exit. The timeout is set
    // here once for all fetches, while fetch sets the User-Agent before each request.
    static os::net::HttpClient* made = [] {
        auto* c = new os::net::HttpClient();
        c->setTimeoutMs(kFetchTimeoutMs);
        return c;
    }();
    return *made;
}

// Requests the cache scheme cannot answer as the page needs: XHRs and media
// need CORS and range headers, which a scheme handler cannot set here. The
// engine's own favicon request is no page data either.
bool passesAsItIs(const os::web::WebRequest& info) {
    using Type = os::web::WebRequest::ResourceType;
    switch (info.resourceType()) {
    case Type::Favicon:
    case Type::MainFrame:
    case Type::Xhr:
    case Type::Media:
    case Type::Ping:
    case Type::CspReport:
        return true;
    default:
        return info.method() != "GET";
    }
}

// The SDK's own pings are no page data: their failures are not recorded.
bool isLogOrHeartbeat(const QUrl& url) {
    if (url.toString().contains(QStringLiteral("heartbeat.php")))
        return true;
    // The port is written out because it takes part in the comparison with logHost: an https
    // address that names none becomes host:443, an http one host:80.
    const QString authority = url.host().toLower() + QLatin1Char(':') + QString::number(url.port(url.scheme() == "https" ? 443 : 80));
    const QString path = url.path();
    return authority == LumbrixConfig::logHost().toLower() &&
           (path == QLatin1String("/app/logger.php") || path == QLatin1String("/stats/play.html"));
}

void replyWith(os::web::WebSchemeJob* job, const QByteArray& contentType, const QByteArray& body) {
    job->reply(contentType.isEmpty() ? QByteArrayLiteral("application/octet-stream") : contentType, body);
}

// The class's store is written in the order its answers and failures came:
// a newer answer of an address is never overwritten by an older one, and
// missing files are listed in the order they failed.
os::Queue& storeQueue() {
    static const std::shared_ptr<os::Queue> queue = os::makeSerialQueue(QStringLiteral("LumbrixURLProtocol store"));
    return *queue;
}

// A downloaded class keeps the 200 answers of the built-in hosts.
void keepAnswer(const LumbrixURLProtocol::Playing& playing, const QString& address, const os::net::Response& response) {
    if (!playing.isPlayback || playing.playbackID.isEmpty() || response.status != 200 ||
        LumbrixPermittedUrls::firstMatch(LumbrixPermittedUrls::builtIn(), QUrl(address)).isEmpty())
        return;
    storeQueue().async([playing, address, response] {
        // The list is read when the task runs, not when the answer came, so a class taken off the
        // download list in between gets nothing written. It also keeps the lookup off the main
        // thread, as isListed requires.
        if (!LumbrixURLProtocol::isListed(playing.playbackID))
            return;
        LumbrixSaveData store;
        store.setModelName(kModelName);
        store.setKey(playing.playbackID);
        store.setMutableData(response.body);
        store.setResponse(response);
        store.saveModelWithUrlString(address);
    });
}

// A failed request of a downloaded class is a missing file: recorded once,
// announced each time.
void recordFailure(const LumbrixURLProtocol::Playing& playing, const QString& address, const os::Error& error) {
    const QUrl url(address);
    // The built-in hosts decide here, not the current whitelist, so a failure on a host that only
    // the latter permits is not recorded.
    if (!playing.isPlayback || playing.playbackID.isEmpty() || isLogOrHeartbeat(url) ||
        LumbrixPermittedUrls::firstMatch(LumbrixPermittedUrls::builtIn(), url).isEmpty())
        return;
    const QString reason = error.localizedDescription();
    storeQueue().async([playing, address, reason] {
        if (!LumbrixURLProtocol::isListed(playing.playbackID))
            return;
        LumbrixSaveData lists;
        lists.setSql(LumbrixDBManager::kDeficiencyListSql);
        lists.setKey(LumbrixDBManager::kListStoreKey);
        lists.saveUrlString(address, playing.playbackID);
        postLumbrixError(LumbrixErrorOfflineData, QStringLiteral("数据请求失败"),
                         {{QStringLiteral("error"), reason}, {QStringLiteral("request"), address},
                          {QStringLiteral("url"), address}});
    });
}

void fetch(QPointer<os::web::WebSchemeJob> job, const LumbrixURLProtocol::Playing& playing, const QString& address) {
    LUMBRIX_LOG("LumbrixURLProtocol", "except:%s", qPrintable(address));
    os::net::HttpClient& http = fetchClient();
    http.setHeader("User-Agent", LumbrixTools::getUserAgent().toUtf8());
    const os::net::RequestHandlePtr handle = http.request(
        os::net::Method::Get, address, {},
        [job, playing, address](const os::net::Response& response, std::optional<os::Error> error) {
            if (error) {
                // These two codes end the request without a missing-file entry. The page still
                // gets its failure: UrlNotFound for -1011, RequestFailed for any other code, -999
                // included.
                if (error->code() != -999 && error->code() != -1011)
                    recordFailure(playing, address, *error);
                if (job)
                    job->fail(error->code() == -1011 ? os::web::WebSchemeJob::Failure::UrlNotFound
                                                     : os::web::WebSchemeJob::Failure::RequestFailed);
                return;
            }
            keepAnswer(playing, address, response);
            if (job)
                replyWith(job, response.header("Content-Type"), response.body);
        });
    // A request the page gave up ends here too.
    QObject::connect(job.data(), &QObject::destroyed, [weak = std::weak_ptr<os::net::RequestHandle>(handle)] {
        if (const auto running = weak.lock())
            running->cancel();
    });
}

}  // namespace

void LumbrixURLProtocol::registerClass(const Playing& playing) {
    {
        // The class is stored before the hook is installed, because answerCacheRequest refuses a
        // redirected request while registered is false. The lock ends with this block, so the
        // server and hook calls run without it.
        std::lock_guard guard(registration().lock);
        registration().registered = true;
        registration().playing = playing;
    }
    if (playing.isPlayback && !playing.playbackID.isEmpty())
        LumbrixOfflineServer::shared().serveClass(playing.playbackID);
    else
        LumbrixOfflineServer::shared().stop();
    LumbrixWebProfile::setUrlProtocolHook([](os::web::WebRequest& info) { intercept(info); });
}

void LumbrixURLProtocol::unregisterClass() {
    // The hook goes first so that no new request is redirected, then the class is cleared. A
    // request already on the cache scheme whose answerCacheRequest runs after that fails as
    // RequestDenied.
    LumbrixWebProfile::setUrlProtocolHook({});
    {
        std::lock_guard guard(registration().lock);
        registration().registered = false;
        registration().playing = {};
    }
    LumbrixOfflineServer::shared().stop();
}

bool LumbrixURLProtocol::isRegistered() {
    std::lock_guard guard(registration().lock);
    return registration().registered;
}

LumbrixURLProtocol::Playing LumbrixURLProtocol::playing() {
    std::lock_guard guard(registration().lock);
    return registration().playing;
}

void LumbrixURLProtocol::intercept(os::web::WebRequest& info) {
    const QUrl url = info.url();
    // Other schemes pass untouched, the cache schemes among them, so a redirected request is not
    // redirected a second time.
    if (!os::isHttpURL(url))
        return;
    // The whitelist is the session's, read where the session lives.
    const bool permitted = !LumbrixPermittedUrls::firstMatch(LumbrixPermittedUrls::current(), url).isEmpty();
    if (info.resourceType() == os::web::WebRequest::ResourceType::MainFrame)
        return;  // the view's navigation policy decides
    // A stored answer of the class played comes from the offline server,
    // with its status and fields, whatever kind of request asks for it.
    LumbrixOfflineServer& offline = LumbrixOfflineServer::shared();
    const QString served = offline.address();
    // A request already aimed at the offline server must leave here, or the steps below would
    // check it against the whitelist or redirect it again. The test for empty matters because
    // every string starts with the empty one.
    if (!served.isEmpty() && url.toString(QUrl::FullyEncoded).startsWith(served))
        return;
    if (info.method() == "GET" || info.method() == "HEAD") {
        // Done before passesAsItIs, so a stored XHR or media answer also comes from the offline
        // server. A HEAD without a stored copy goes on to passesAsItIs, which returns true for it,
        // and the whitelist then passes or blocks it.
        if (const QUrl stored = offline.addressFor(url); !stored.isEmpty()) {
            info.redirect(stored);
            return;
        }
    }
    if (passesAsItIs(info)) {
        if (!permitted) {
            LUMBRIX_LOG("LumbrixURLProtocol", "refused:%s", qPrintable(url.toString()));
            info.block(true);
        }
        return;
    }
    if (!permitted) {
        LUMBRIX_LOG("LumbrixURLProtocol", "refused:%s", qPrintable(url.toString()));
        info.block(true);
        return;
    }
    info.redirect(cacheUrlFor(url));
}

QUrl LumbrixURLProtocol::cacheUrlFor(const QUrl& url) {
    if (!os::isHttpURL(url))
        return {};
    QUrl cache(url);
    // The scheme carries whether the address was http or https, so originalUrlFor can restore it.
    // For example, https with /a.js?v=1#top becomes lbcaches with /a.js?v=1; the fragment is no
    // part of what a server is asked for and does not come back.
    cache.setScheme(url.scheme().toLower() == QLatin1String("https") ? kSecureScheme : kScheme);
    cache.setFragment(QString());
    return cache;
}

QUrl LumbrixURLProtocol::originalUrlFor(const QUrl& cacheUrl) {
    const QString scheme = cacheUrl.scheme().toLower();
    if (scheme != kScheme && scheme != kSecureScheme)
        return {};
    QUrl original(cacheUrl);
    original.setScheme(scheme == kSecureScheme ? QStringLiteral("https") : QStringLiteral("http"));
    return original;
}

bool LumbrixURLProtocol::isListed(const QString& playbackID) {
    LumbrixSaveData lists;
    lists.setSql(LumbrixDBManager::kDownloadListSql);
    lists.setKey(LumbrixDBManager::kListStoreKey);
    return lists.getDownloadListModelWithPlaybackID(playbackID).has_value();
}

std::optional<LumbrixUrlCacheModel> LumbrixURLProtocol::cachedResponse(const QString& playbackID, const QString& url) {
    if (playbackID.isEmpty())
        return std::nullopt;  // no class opened: no store to read
    // The page of the class served loads once its stored addresses are known.
    LumbrixOfflineServer& offline = LumbrixOfflineServer::shared();
    if (offline.playbackID() == playbackID)
        offline.waitForIndex();
    LumbrixSaveData store;
    store.setModelName(kModelName);
    store.setKey(playbackID);
    return store.getModelWithUrlString(url);
}

QByteArray LumbrixURLProtocol::contentTypeOf(const QByteArray& header) { return lumbrixStoredContentType(header); }

void LumbrixURLProtocol::answerCacheRequest(os::web::WebSchemeJob* job) {
    const QUrl original = LumbrixURLProtocol::originalUrlFor(job->requestUrl());
    // This one encoded form serves the store lookup, the fetch and the saving, so a kept answer is
    // later looked up under the same address.
    const QString address = original.toString(QUrl::FullyEncoded);
    // Only what the protocol redirected here is answered.
    if (!LumbrixURLProtocol::isRegistered() ||
        LumbrixPermittedUrls::firstMatch(LumbrixPermittedUrls::current(), original).isEmpty()) {
        job->fail(os::web::WebSchemeJob::Failure::RequestDenied);
        return;
    }
    const LumbrixURLProtocol::Playing playing = LumbrixURLProtocol::playing();
    QPointer<os::web::WebSchemeJob> guarded(job);
    os::globalQueue().async([guarded, playing, address] {
        // A live class skips the store, and a recorded one without an entry gives nullopt as well;
        // both lead to fetch.
        std::optional<LumbrixUrlCacheModel> cached =
            playing.isPlayback ? LumbrixURLProtocol::cachedResponse(playing.playbackID, address) : std::nullopt;
        os::dispatchMain([guarded, playing, address, cached = std::move(cached)] {
            // The job can be destroyed while the store is being read, so the guarded pointer is
            // tested only after the return to the main thread, where the job is used.
            if (!guarded)
                return;
            if (cached)
                replyWith(guarded, LumbrixURLProtocol::contentTypeOf(cached->header), cached->data);
            else
                fetch(guarded, playing, address);
        });
    });
}
