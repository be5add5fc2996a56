/*
 * Finds the image of an address in memory, then on disk, then on the network, and lets callers
 * that want the same address share one running load. loadImage answers from memory or from a
 * recent failure at once; otherwise it files the caller under a pending entry, reads the disk on
 * the global queue and comes back to the main thread, where it finishes the entry or starts a
 * fetch. The maps have no lock, so calls that touch them belong on the main thread. A liveness
 * flag and a serial for each load tell late callbacks to stop.
 */
#include "os/ui/ImageCache.h"

#include "os/foundation/Clock.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Paths.h"
#include "os/net/HttpClient.h"

#include <QCache>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <map>
#include <vector>

namespace os {
namespace {

// One spelling of the address is the key of the memory cache, the pending loads and the failures,
// and is what gets hashed for the disk name. Changing it orphans the files already on disk.
QString keyFor(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

// Decoded size, not file size: a 1000 by 1000 image at 4 bytes a pixel costs 4,000,000, so 16 of
// them fit in the default 64 MiB.
qint64 costOf(const Image& image) { return std::max<qint64>(1, image.pixels().sizeInBytes()); }

Error decodeError(const QUrl& url) {
    return Error(kURLErrorDomain, -1016,
                 {{kLocalizedDescriptionKey, QStringLiteral("The image data could not be decoded.")},
                  {QStringLiteral("NSErrorFailingURLStringKey"), url.toString()}});
}

}  // namespace

// A waiting token appears both in `tokens` and among the waiters of its key in `pending`; finish()
// and cancel() must take it out of both.
struct ImageCache::Impl {
    struct Waiter {
        Token token;
        Completion completion;
    };
    struct Pending {
        std::vector<Waiter> waiters;
        os::net::RequestHandlePtr request;
        bool onNetwork = false;
        // Which load of the address this is: the disk read and the fetch
        // of a cancelled one (a cancelled fetch still reports, with -999)
        // must not end a later load of the same address.
        quint64 serial = 0;
    };
    struct Failure {
        Error error;
        TimePoint at;
    };

    QCache<QString, Image> memory{64 * 1024 * 1024};
    std::map<QString, Pending> pending;
    std::map<Token, QString> tokens;
    std::map<QString, Failure> failures;
    const Duration failureRetry = os::seconds(60);
    Token nextToken = 1;
    quint64 nextSerial = 1;
    int timeoutMs = 30000;
    std::unique_ptr<os::net::HttpClient> client;
    // Callbacks hold this weakly next to a raw Impl pointer and stop when it is false or gone, so
    // it is cleared before the Impl is destroyed.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    QString folder;

    os::net::HttpClient& http() {
        if (!client) {
            client = std::make_unique<os::net::HttpClient>();
            client->setTimeoutMs(timeoutMs);
            // The client's network objects must go before the application
            // object does; the shared cache itself lives until exit.
            if (QCoreApplication* app = QCoreApplication::instance()) {
                // The connection has no receiver object and can outlast this Impl, so the raw
                // `this` may be used only after the flag has been checked.
                std::weak_ptr<bool> live = alive;
                QObject::connect(app, &QObject::destroyed, [live, this] {
                    const auto locked = live.lock();
                    if (locked && *locked) {
                        pending.clear();
                        tokens.clear();
                        client.reset();
                    }
                });
            }
        }
        return *client;
    }

    void remember(const QString& key, const Image& image) {
        // QCache owns the new Image and may evict it at a later insert; an image costing more than
        // the whole limit is dropped right here. Callers therefore pass on their own copy instead
        // of reading it back.
        memory.insert(key, new Image(image), costOf(image));
    }

    void rememberFailure(const QString& key, const Error& error) {
        const TimePoint now = clock::now();
        // Old failures go once many addresses have failed.
        if (failures.size() >= 1024)
            std::erase_if(failures, [&](const auto& entry) { return now - entry.second.at >= failureRetry; });
        failures.insert_or_assign(key, Failure{error, now});
    }

    // The error of a fetch of `key` that failed within the retry interval.
    std::optional<Error> recentFailure(const QString& key) {
        auto it = failures.find(key);
        if (it == failures.end())
            return std::nullopt;
        // A failure at 0 s still answers at 59 s; at 60 s it is dropped and the load starts
        // afresh.
        if (clock::now() - it->second.at < failureRetry)
            return it->second.error;
        failures.erase(it);
        return std::nullopt;
    }

    // Ends every waiter of `key` with one result.
    void finish(const QString& key, const Image& image, std::optional<Error> error, Source source) {
        auto it = pending.find(key);
        if (it == pending.end())
            return;
        if (image.isNull() && error)
            rememberFailure(key, *error);
        // Everything is taken out of the maps before the first completion runs, because a
        // completion may call loadImage() or cancel() and change them. A new load of the key then
        // starts its own entry instead of joining one that is ending.
        std::vector<Waiter> waiters = std::move(it->second.waiters);
        pending.erase(it);
        for (const Waiter& w : waiters)
            tokens.erase(w.token);
        for (const Waiter& w : waiters) {
            if (w.completion) {
                if (image.isNull())
                    w.completion({}, error, Source::None);
                else
                    w.completion(image, std::nullopt, source);
            }
        }
    }
};

ImageCache& ImageCache::shared() {
    static ImageCache cache;
    return cache;
}

void ImageCache::resetShared() {
    ImageCache& cache = shared();
    *cache.impl_->alive = false;
    // Tokens keep counting: one handed out before the reset never names a later load.
    const Token next = cache.impl_->nextToken;
    // The old Impl goes with its waiters, whose completions are not called. Serials start again at
    // 1, but old callbacks stop at the flag before they compare any.
    cache.impl_ = std::make_unique<Impl>();
    cache.impl_->nextToken = next;
}

ImageCache::ImageCache() : impl_(std::make_unique<Impl>()) {}

ImageCache::~ImageCache() {
    if (impl_)
        *impl_->alive = false;
}

QString ImageCache::diskFolder() const {
    // Worked out once and kept, so a changed caches folder is noticed only by a new Impl, as
    // resetShared() makes.
    if (impl_->folder.isEmpty())
        impl_->folder = QDir(os::paths::cachesDir()).filePath(QStringLiteral("ImageCache"));
    return impl_->folder;
}

QString ImageCache::diskPathForURL(const QUrl& url) const {
    const QByteArray digest = QCryptographicHash::hash(keyFor(url).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(diskFolder()).filePath(QString::fromLatin1(digest));
}

double ImageCache::scaleForURL(const QUrl& url) {
    static const QRegularExpression pattern(QStringLiteral("@([23])x(\\.[A-Za-z0-9]+)?$"));
    const QRegularExpressionMatch match = pattern.match(url.path());
    return match.hasMatch() ? match.captured(1).toDouble() : 1.0;
}

void ImageCache::setMemoryLimit(qint64 bytes) { impl_->memory.setMaxCost(std::max<qint64>(1, bytes)); }

void ImageCache::setTimeoutMs(int ms) {
    impl_->timeoutMs = ms;
    if (impl_->client)
        impl_->client->setTimeoutMs(ms);
}

int ImageCache::runningFetches() const {
    int n = 0;
    for (const auto& [key, p] : impl_->pending)
        n += p.onNetwork ? 1 : 0;
    return n;
}

Image ImageCache::imageFromMemory(const QUrl& url) const {
    if (const Image* image = impl_->memory.object(keyFor(url)))
        return *image;
    return {};
}

Image ImageCache::cachedImage(const QUrl& url) {
    Image image = imageFromMemory(url);
    if (!image.isNull())
        return image;
    QFile file(diskPathForURL(url));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    image = Image::fromData(file.readAll(), scaleForURL(url));
    if (!image.isNull())
        impl_->remember(keyFor(url), image);
    return image;
}

bool ImageCache::storeImageData(const QByteArray& data, const QUrl& url) {
    const Image image = Image::fromData(data, scaleForURL(url));
    if (image.isNull())
        return false;
    impl_->remember(keyFor(url), image);
    // Without this, once the image was evicted from memory, loadImage() would answer with the old
    // error before looking at the file written below.
    impl_->failures.erase(keyFor(url));
    os::paths::makePrivateDir(diskFolder());
    return os::paths::writePrivateFile(diskPathForURL(url), data);
}

void ImageCache::removeImage(const QUrl& url) {
    impl_->memory.remove(keyFor(url));
    impl_->failures.erase(keyFor(url));
    QFile::remove(diskPathForURL(url));
}

void ImageCache::clearMemory() {
    impl_->memory.clear();
    impl_->failures.clear();
}

void ImageCache::clearDisk() { QDir(diskFolder()).removeRecursively(); }

// Tokens start at 1, so the 0 of a load that already completed finds nothing here. If tokens 5 and
// 6 share a load, cancelling 5 leaves it running for 6, and cancelling 6 then ends it.
void ImageCache::cancel(Token token) {
    auto it = impl_->tokens.find(token);
    if (it == impl_->tokens.end())
        return;
    const QString key = it->second;
    impl_->tokens.erase(it);
    auto p = impl_->pending.find(key);
    if (p == impl_->pending.end())
        return;
    std::erase_if(p->second.waiters, [token](const Impl::Waiter& w) { return w.token == token; });
    if (p->second.waiters.empty()) {
        // Nobody waits any more: the fetch stops (its completion is not called).
        if (p->second.request)
            p->second.request->cancel();
        impl_->pending.erase(p);
    }
}

ImageCache::Token ImageCache::loadImage(const QUrl& url, Completion completion) {
    const QString key = keyFor(url);
    if (const Image* hit = impl_->memory.object(key)) {
        if (completion)
            completion(*hit, std::nullopt, Source::Memory);
        return 0;
    }
    if (std::optional<Error> failed = impl_->recentFailure(key)) {
        if (completion)
            completion({}, failed, Source::None);
        return 0;
    }
    const Token token = impl_->nextToken++;
    impl_->tokens[token] = key;
    auto existing = impl_->pending.find(key);
    if (existing != impl_->pending.end()) {
        existing->second.waiters.push_back({token, std::move(completion)});
        return token;
    }
    Impl::Pending& started = impl_->pending[key];
    started.waiters.push_back({token, std::move(completion)});
    // If load 1 is cancelled and the address is loaded again as load 2, the late callback of load
    // 1 finds an entry with serial 2 and leaves it alone.
    const quint64 serial = started.serial = impl_->nextSerial++;

    // Disk first, off the main thread.
    const QString path = diskPathForURL(url);
    const double scale = scaleForURL(url);
    std::weak_ptr<bool> alive = impl_->alive;
    Impl* impl = impl_.get();
    // This block may outlive the cache, so it works on captured values and leaves `impl` and
    // `this` untouched until it is back on the main thread and has checked the flag.
    globalQueue().async([alive, impl, path, scale, key, url, serial, this] {
        QByteArray data;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
        // A missing, empty or undecodable file gives a null image here and leads on to the
        // network, whose image then overwrites the file.
        Image image = data.isEmpty() ? Image() : Image::fromData(data, scale);
        dispatchMain([alive, impl, image, key, url, serial, this] {
            const auto live = alive.lock();
            if (!live || !*live)
                return;
            auto p = impl->pending.find(key);
            if (p == impl->pending.end() || p->second.serial != serial)
                return;  // cancelled
            if (!image.isNull()) {
                impl->remember(key, image);
                impl->finish(key, image, std::nullopt, Source::Disk);
                return;
            }
            p->second.onNetwork = true;
            p->second.request = impl->http().request(
                os::net::Method::Get, url.toString(QUrl::FullyEncoded), {},
                [alive, impl, key, url, serial, this](const os::net::Response& response, std::optional<Error> error) {
                    const auto stillLive = alive.lock();
                    if (!stillLive || !*stillLive)
                        return;
                    const auto p = impl->pending.find(key);
                    if (p == impl->pending.end() || p->second.serial != serial)
                        return;  // cancelled
                    if (error) {
                        impl->finish(key, {}, error, Source::None);
                        return;
                    }
                    const Image fetched = Image::fromData(response.body, scaleForURL(url));
                    if (fetched.isNull()) {
                        impl->finish(key, {}, decodeError(url), Source::None);
                        return;
                    }
                    // Done before finish(), so that a completion asking for the same address again
                    // can be answered from memory.
                    impl->remember(key, fetched);
                    const QString file = diskPathForURL(url);
                    const QString folder = diskFolder();
                    const QByteArray body = response.body;
                    globalQueue().async([folder, file, body] {
                        os::paths::makePrivateDir(folder);
                        os::paths::writePrivateFile(file, body);
                    });
                    impl->finish(key, fetched, std::nullopt, Source::Network);
                });
        });
    });
    return token;
}

}  // namespace os
