/*
 * Holds one cache object for the whole run and opens its disk store lazily. An operation gets the
 * store from dataCache(), which opens one under the mutex when none is held, and passes its
 * arguments on. For the shared object the folder is worked out at that opening, so a changed
 * school takes effect only after resetCache() has dropped the store.
 */
#include "Helpers/TLDataCache.h"

#include "Helpers/TLConfig.h"
#include "os/foundation/Paths.h"
#include "os/store/DiskCache.h"

#include <QUrl>

TLDataCache* TLDataCache::schoolCache() {
    // Never deleted, so that a pointer taken before a school change stays usable.
    static TLDataCache* shared = [] {
        auto* cache = new TLDataCache;
        cache->followsSchool_ = true;
        return cache;
    }();
    return shared;
}

TLDataCache* TLDataCache::sharedCache() {
    TLDataCache* shared = schoolCache();
    shared->dataCache();  // opens the current school's store when none is open
    return shared;
}

void TLDataCache::resetCache() { schoolCache()->forgetStore(); }

QString TLDataCache::cacheFolderForAPIBaseURL(const QString& apiBaseURLString) {
    // Hosts cannot hold "/", so the folder always stays inside the documents folder.
    const QString host = QUrl(apiBaseURLString).host();
    // Only the host counts: addresses that differ in scheme, port or path share a folder.
    return os::paths::documentsDir() + QLatin1Char('/') + host + QStringLiteral("_dataCache");
}

TLDataCache::TLDataCache(const QString& folder) : folder_(folder) {}

TLDataCache::~TLDataCache() = default;

// Gives up this object's reference only; a caller that still holds the pointer from dataCache()
// goes on with the old store.
void TLDataCache::forgetStore() {
    std::lock_guard lock(mutex_);
    dataCache_.reset();
}

// Hands out a shared_ptr copy, so the mutex covers just the opening and a forgetStore() on another
// thread cannot destroy the store during an operation.
std::shared_ptr<os::store::DiskCache> TLDataCache::dataCache() {
    std::lock_guard lock(mutex_);
    if (!dataCache_) {
        if (followsSchool_)
            folder_ = cacheFolderForAPIBaseURL(TLConfig::sharedConfig()->apiBaseURLString());
        dataCache_ = std::make_shared<os::store::DiskCache>(folder_);
    }
    return dataCache_;
}

std::optional<os::Error> TLDataCache::cacheData(const QVariant& object, const QString& key) {
    return dataCache()->setObject(object, key);
}

void TLDataCache::cacheData(const QVariant& object, const QString& key, Block block) {
    dataCache()->setObject(object, key, std::move(block));
}

void TLDataCache::cacheData(const QVariant& object, const QString& key, WriteBlock block) {
    dataCache()->setObject(object, key, std::move(block));
}

QVariant TLDataCache::cachedDataWithKey(const QString& key, ObjectBlock block) {
    if (block) {
        dataCache()->object(key, std::move(block));
        return {};
    }
    return dataCache()->object(key);
}

void TLDataCache::removeCachedDataWithKey(const QString& key, KeyBlock block) {
    if (block)
        dataCache()->removeObject(key, std::move(block));
    else
        dataCache()->removeObject(key);
}

void TLDataCache::removeAllCachedDataWithBlock(Block block) {
    if (block)
        dataCache()->removeAllObjects(std::move(block));
    else
        dataCache()->removeAllObjects();
}
