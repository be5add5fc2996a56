/*
 * Holds the limits and folder of a response cache and builds Qt disk caches from them. One
 * instance is shared by the process: shared() makes a default on first need, setShared() replaces
 * it, and both take the same mutex.
 */
#include "os/net/URLCache.h"

#include "os/foundation/Paths.h"

#include <QNetworkDiskCache>

#include <algorithm>
#include <mutex>

namespace os::net {
namespace {

std::mutex sharedMutex;
std::shared_ptr<URLCache> installed;

}  // namespace

// Negative capacities become 0.
URLCache::URLCache(qint64 memoryCapacity, qint64 diskCapacity, const QString& diskPath)
    : m_memoryCapacity(std::max<qint64>(0, memoryCapacity)),
      m_diskCapacity(std::max<qint64>(0, diskCapacity)),
      m_diskPath(diskPath) {}

QString URLCache::diskPath() const {
    return m_diskPath.isEmpty() ? os::paths::cachesDir() + QStringLiteral("/URLCache") : m_diskPath;
}

QNetworkDiskCache* URLCache::makeNetworkCache(QObject* parent) const {
    const QString folder = diskPath();
    os::paths::makePrivateDir(folder);
    auto* cache = new QNetworkDiskCache(parent);
    cache->setCacheDirectory(folder);
    cache->setMaximumCacheSize(m_diskCapacity);
    return cache;
}

std::shared_ptr<URLCache> URLCache::shared() {
    std::lock_guard lock(sharedMutex);
    if (!installed)
        installed = std::make_shared<URLCache>(kDefaultMemoryCapacity, kDefaultDiskCapacity);
    return installed;
}

// Holders of the earlier cache keep it alive through their own shared_ptr; only later shared()
// calls see the new one.
void URLCache::setShared(std::shared_ptr<URLCache> cache) {
    std::lock_guard lock(sharedMutex);
    installed = std::move(cache);
}

}  // namespace os::net
