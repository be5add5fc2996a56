#pragma once

#include "os/foundation/Error.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace os::store {
class DiskCache;
}

// The per-school key/value store in which screens keep what they fetched, so
// that they can show it before a refresh and offline. Values are anything
// os::KeyedArchiver takes (records that archive themselves, lists, maps,
// texts, numbers). Each school's entries live in a folder named after its
// API host, so switching schools needs no deletion.
//
// With a block an operation runs in the background and calls the block on
// the store's background queue (never the main thread); without one it runs
// on the calling thread. Operations run in the order they were called.
// Writes still queued when the application object goes are finished before
// it is gone (the disk cache waits for them), also those of a store left
// behind by a school change.
class TLDataCache {
public:
    using Block = std::function<void()>;
    using ObjectBlock = std::function<void(const QString& key, const QVariant& object)>;
    using KeyBlock = std::function<void(const QString& key)>;
    using WriteBlock = std::function<void(std::optional<os::Error> error)>;

    // The cache of the school configured when it was first asked for after
    // start or after resetCache(). The pointer stays valid for the whole
    // run: a reset swaps the store behind it.
    static TLDataCache* sharedCache();
    // Forgets the open store; the next sharedCache() opens the store of the
    // school then configured.
    static void resetCache();

    // "<documents>/<API host>_dataCache" for a school API address.
    static QString cacheFolderForAPIBaseURL(const QString& apiBaseURLString);

    // A cache over `folder` of its own (the shared one follows the school).
    explicit TLDataCache(const QString& folder);
    ~TLDataCache();
    TLDataCache(const TLDataCache&) = delete;
    TLDataCache& operator=(const TLDataCache&) = delete;

    // The key/value disk cache in use.
    std::shared_ptr<os::store::DiskCache> dataCache();

    // An invalid object removes the key. A value that cannot be written
    // leaves the key's old value in place and reports why: returned without
    // a block, handed to a WriteBlock (a plain Block is told nothing).
    std::optional<os::Error> cacheData(const QVariant& object, const QString& key);
    void cacheData(const QVariant& object, const QString& key, Block block);
    void cacheData(const QVariant& object, const QString& key, WriteBlock block);
    // Without a block: the object, or an invalid QVariant when the key is
    // absent. With a block: returns nothing and later calls it with the key
    // and the object (invalid when absent).
    QVariant cachedDataWithKey(const QString& key, ObjectBlock block = nullptr);
    void removeCachedDataWithKey(const QString& key, KeyBlock block = nullptr);
    void removeAllCachedDataWithBlock(Block block = nullptr);

private:
    TLDataCache() = default;  // the shared cache: its folder follows the school
    static TLDataCache* schoolCache();
    void forgetStore();

    std::mutex mutex_;
    bool followsSchool_ = false;
    QString folder_;
    std::shared_ptr<os::store::DiskCache> dataCache_;
};
