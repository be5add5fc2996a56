#pragma once

#include "os/foundation/MemoryCache.h"
#include "os/ui/Image.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <variant>

// A cache file with its modification date (its last use).
struct QVFileAttribute {
    QString filePath;
    QDateTime fileModificationDate;
};

// The chat kit's two-level cache of remote data, keyed by the MD5 of the
// address (upper-case hexadecimal): up to 50 objects in memory (data as
// downloaded, or the decoded image that replaces it), and one file a key in
// "<caches>/<MD5 of identifier>/<first two key digits>/<key>" holding the
// data as downloaded. A file's modification date is its last use. An empty
// address is never cached or looked up. Any thread.
class QVCacheManager {
public:
    using CachedObject = std::variant<QByteArray, os::Image>;
    static constexpr int kMemoryCountLimit = 50;

    // The shared manager, identified by its class name.
    static QVCacheManager* manager();
    // Tests and a change of school or user: the shared manager forgets its
    // memory and its folder (found again under the current caches folder).
    static void resetManager();

    // A manager with a folder of its own; an empty identifier gives the shared manager.
    static std::shared_ptr<QVCacheManager> cacheManagerWithIdentifier(const QString& identifier);

    explicit QVCacheManager(QString identifier);

    const QString& identifier() const { return m_identifier; }
    // The cache folder, made with its 256 subfolders on first use.
    QString cacheDirectoryPath();
    // Where the address's file lies (empty for an empty address).
    QString pathForURL(const QUrl& url);

    // The image for the address: from memory, else decoded from its file;
    // kept in memory when asked. Null when neither holds an image.
    os::Image imageWithURL(const QUrl& url, bool storeMemoryCache);
    // What memory holds for the address, else its file's data.
    std::optional<CachedObject> dataWithURL(const QUrl& url, bool storeMemoryCache);
    QByteArray localCachedDataWithURL(const QUrl& url);
    // False when nothing was written (no data, an empty address, a failed write).
    bool storeData(const QByteArray& data, const QUrl& url, bool storeMemoryCache);
    void storeMemoryCacheWithImage(const os::Image& image, const QUrl& url);
    bool existsDataForURL(const QUrl& url);
    void removeCacheForURL(const QUrl& url);
    // Empties memory and deletes the folder; the next use makes it again.
    void removeCacheDirectory();
    // Keeps the `count` files used last and deletes the others.
    void limitNumberOfCacheFiles(int count);
    // Bytes held by the cache files.
    qint64 diskSize();
    void clearMemoryCache() { m_memoryCache.clear(); }

    static QString keyForURL(const QUrl& url);

private:
    QString pathForKey(const QString& key);
    void didAccessToDataForKey(const QString& key);
    QList<QVFileAttribute> fileAttributesInWorkSpace();

    const QString m_identifier;
    os::MemoryCache<QString, CachedObject> m_memoryCache{kMemoryCountLimit};
    std::mutex m_pathMutex;
    QString m_cacheDirectoryPath;
};
