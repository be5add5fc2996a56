/*
 * Serves the stored web responses of one downloaded class over a local HTTP server, under a path
 * that starts with a random secret. serveClass() installs a fresh index, starts the server if none
 * runs and queues the reading of the stored headers. Until that index is Read, answer() and
 * addressFor() give nothing; waitForIndex() blocks until it is. The server's requests and the
 * queued read can run beside the caller, so lock_ guards the index and its state, and indexRead_
 * wakes the waiters.
 */
#include "Lumbrix/LumbrixOfflineServer.h"

#include "Lumbrix/LumbrixLogger.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixSaveData.h"
#include "Lumbrix/LumbrixShareData.h"
#include "Lumbrix/LumbrixStoredHeader.h"
#include "Lumbrix/LumbrixTools.h"
#include "os/foundation/Dispatch.h"
#include "os/net/LocalFileServer.h"

#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

namespace {

const QString kModelName = QStringLiteral("LumbrixModel");

// 128 random bits as 32 hexadecimal digits.
QString makeSecret() {
    quint32 words[4];
    // The system generator draws on the operating system's random source, so the secret does not
    // follow from a seed. As hex digits it fits into a URL path without escaping.
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

}  // namespace

// One class's lookup table. The state only moves forward, under the lock, and Read may also mean
// stopped or without a folder, with no headers. The id and folder are set before the index is
// shared and not changed afterwards, so readIndex() uses them unlocked.
struct LumbrixOfflineServer::Index {
    enum class State { Unread, Reading, Read };
    QString playbackID;
    QString folder;
    State state = State::Unread;
    QHash<QString, QByteArray> headers;  // cache name -> stored header
};

LumbrixOfflineServer& LumbrixOfflineServer::shared() {
    static LumbrixOfflineServer server;
    return server;
}

LumbrixOfflineServer::LumbrixOfflineServer() : secret_(makeSecret()) {}

// The server's lookup calls back into this object, so it has to be stopped before the members go.
LumbrixOfflineServer::~LumbrixOfflineServer() { stop(); }

LumbrixOfflineServer::Fields LumbrixOfflineServer::servedFields(const QByteArray& storedHeader) {
    return lumbrixServedFields(storedHeader);
}

void LumbrixOfflineServer::serveClass(const QString& playbackID) {
    auto index = std::make_shared<Index>();
    index->playbackID = playbackID;
    index->folder = LumbrixOfflineCopy::classFolder(
        LumbrixTools::stringWithDirectory(LumbrixShareData::share().cachePath()), playbackID);
    {
        std::lock_guard guard(lock_);
        index_ = index;
        if (index->folder.isEmpty())
            index->state = Index::State::Read;  // no such folder: nothing to serve
    }
    indexRead_.notify_all();
    // A running server is kept for the next class: its lookup goes through answer(), which reads
    // whichever index is current.
    if (!server_) {
        auto server = std::make_unique<os::net::LocalFileServer>();
        server->mountLookup(QLatin1Char('/') + secret_ + QLatin1Char('/'),
                            [this](const os::net::LocalFileServer::LookupRequest& request)
                                -> std::optional<os::net::LocalFileServer::LookupAnswer> {
                                // Cache names are single path parts, so a deeper or empty path
                                // cannot name a stored response.
                                if (request.parts.size() != 1)
                                    return std::nullopt;
                                os::net::LocalFileServer::LookupAnswer served;
                                std::optional<Fields> fields = answer(request.parts.first(), request.origin, &served.file);
                                if (!fields)
                                    return std::nullopt;
                                served.headers = std::move(*fields);
                                return served;
                            });
        // On failure server_ stays null, addressFor() answers empty, and the next serveClass()
        // tries again.
        if (const std::optional<os::Error> error = server->start(0)) {
            LUMBRIX_LOG("LumbrixOfflineServer", "listen:%s", qUtf8Printable(error->localizedDescription()));
        } else {
            std::lock_guard guard(lock_);
            server_ = std::move(server);
        }
    }
    // The weak pointer lets a queued read lapse when another class or stop() has dropped this
    // index first.
    std::weak_ptr<Index> weak = index;
    os::globalQueue().async([this, weak] {
        if (const std::shared_ptr<Index> pending = weak.lock())
            readIndex(pending);
    });
}

void LumbrixOfflineServer::stop() {
    std::unique_ptr<os::net::LocalFileServer> server;
    {
        std::lock_guard guard(lock_);
        server = std::move(server_);
        if (index_) {
            // A waiter may still hold this index after it is dropped; marking it Read lets that
            // wait end.
            index_->state = Index::State::Read;
            index_.reset();
        }
    }
    indexRead_.notify_all();
    // Stopped outside the lock: requests in progress may still ask for answers.
    if (server)
        server->stop();
}

void LumbrixOfflineServer::readIndex(const std::shared_ptr<Index>& index) {
    {
        std::lock_guard guard(lock_);
        // The queue and waitForIndex() may both come here; only the one that finds Unread does the
        // work. The other returns at once, possibly while the reading still goes on.
        if (index->state != Index::State::Unread)
            return;
        index->state = Index::State::Reading;
    }
    // The store and the disk are read without the lock, so requests are not held up meanwhile; the
    // finished table is then put in place in one step.
    QHash<QString, QByteArray> headers;
    LumbrixSaveData store;
    store.setModelName(kModelName);
    store.setKey(index->playbackID);
    // The url field serves as the body's file name in the class folder and as the key that
    // answer() looks up.
    for (const LumbrixUrlCacheModel& stored : store.storedResponses()) {
        // A row whose body is gone answers nothing.
        if (stored.statusCode == 200 && QFileInfo(index->folder + QLatin1Char('/') + stored.url).isFile())
            headers.insert(stored.url, stored.header);
    }
    {
        std::lock_guard guard(lock_);
        index->headers = std::move(headers);
        index->state = Index::State::Read;
    }
    indexRead_.notify_all();
    LUMBRIX_LOG("LumbrixOfflineServer", "index:%d", int(index->headers.size()));
}

void LumbrixOfflineServer::waitForIndex() {
    std::shared_ptr<Index> index;
    {
        std::lock_guard guard(lock_);
        index = index_;
    }
    if (!index)
        return;
    // If the queued read has not begun, it is done here on the calling thread, so the wait does
    // not depend on the queue getting to it.
    readIndex(index);
    std::unique_lock guard(lock_);
    // The condition is tested under the lock before sleeping, so a notification sent earlier is
    // not missed.
    indexRead_.wait(guard, [&] { return index->state == Index::State::Read; });
}

std::optional<LumbrixOfflineServer::Fields> LumbrixOfflineServer::answer(const QString& cacheName,
                                                                          const QByteArray& origin,
                                                                          QString* file) const {
    QByteArray header;
    {
        std::lock_guard guard(lock_);
        if (!index_ || index_->state != Index::State::Read)
            return std::nullopt;
        // The requested name has to be a key of the table before it becomes part of a path, and
        // *file is written only when it is.
        const auto stored = index_->headers.constFind(cacheName);
        if (stored == index_->headers.constEnd())
            return std::nullopt;
        header = stored.value();
        *file = index_->folder + QLatin1Char('/') + cacheName;
    }
    Fields fields = servedFields(header);
    // The page's origin reads what it asked for (the secret guards the rest).
    if (origin.isEmpty()) {
        fields.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), QByteArray("*")));
    } else {
        // Browsers refuse "*" for requests with credentials, so the asking origin is named. Vary
        // keeps a cache from giving one origin's answer to another.
        fields.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), origin));
        fields.append(qMakePair(QByteArray("Access-Control-Allow-Credentials"), QByteArray("true")));
        fields.append(qMakePair(QByteArray("Vary"), QByteArray("Origin")));
    }
    return fields;
}

QUrl LumbrixOfflineServer::addressFor(const QUrl& url) const {
    std::lock_guard guard(lock_);
    if (!server_ || !index_ || index_->state != Index::State::Read || index_->headers.isEmpty())
        return {};
    // One address can have several cache keys; the first whose hash is in the table wins. The
    // fully encoded form keeps the percent escapes in the text the keys are made from.
    for (const QString& key : LumbrixSaveData::cacheKeysOf(index_->playbackID, url.toString(QUrl::FullyEncoded))) {
        const QString name = LumbrixTools::MD5Hash(key);
        if (index_->headers.contains(name))
            return QUrl(server_->address() + name);
    }
    return {};
}

QString LumbrixOfflineServer::playbackID() const {
    std::lock_guard guard(lock_);
    return index_ ? index_->playbackID : QString();
}

QString LumbrixOfflineServer::address() const {
    std::lock_guard guard(lock_);
    return server_ ? server_->address() : QString();
}
