/*
 * Keeps downloaded data in memory and on disk, with one key per URL naming both the memory entry
 * and the file. A lookup tries memory, then the file, and renews the modification date of a file
 * that exists; limitNumberOfCacheFiles later sorts by that date. imageWithURL can put the decoded
 * picture in memory over the raw bytes. One mutex guards the shared slot and another the folder
 * path. Neither may be locked twice by one thread, so methods that lock them are called before the
 * caller takes the lock itself.
 */
#include "ChatKit/QVCacheManager.h"

#include "ChatKit/QVMD5.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

// Touched only while sharedMutex is held.
std::shared_ptr<QVCacheManager>& sharedSlot() {
    static std::shared_ptr<QVCacheManager> shared;
    return shared;
}

QDateTime wallDate() {
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(os::clock::wallNow().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(since.count(), Qt::UTC);
}

}  // namespace

QVCacheManager* QVCacheManager::manager() {
    std::lock_guard lock(sharedMutex());
    auto& shared = sharedSlot();
    if (!shared)
        shared = std::make_shared<QVCacheManager>(QStringLiteral("QVCacheManager"));
    return shared.get();
}

// The object itself stays, so pointers from manager() remain valid. Files on disk are left alone;
// clearing the path makes the next use work out the folder again.
void QVCacheManager::resetManager() {
    QVCacheManager* shared = manager();
    shared->clearMemoryCache();
    std::lock_guard lock(shared->m_pathMutex);
    shared->m_cacheDirectoryPath.clear();
}

std::shared_ptr<QVCacheManager> QVCacheManager::cacheManagerWithIdentifier(const QString& identifier) {
    if (identifier.isEmpty()) {
        // Fills the slot first, outside the lock: manager() takes the same mutex, and calling it
        // below the guard would deadlock.
        manager();
        std::lock_guard lock(sharedMutex());
        return sharedSlot();
    }
    // Each call makes a new manager. Two with the same identifier share a folder on disk but not
    // their memory.
    return std::make_shared<QVCacheManager>(identifier);
}

QVCacheManager::QVCacheManager(QString identifier) : m_identifier(std::move(identifier)) {}

QString QVCacheManager::keyForURL(const QUrl& url) { return QVMD5::MD5Hash(url.toString(QUrl::FullyEncoded)); }

QString QVCacheManager::cacheDirectoryPath() {
    // Held while the folders are made, so another thread gets the path only once all of them have
    // been gone through.
    std::lock_guard lock(m_pathMutex);
    if (m_cacheDirectoryPath.isEmpty()) {
        const QString folder = os::paths::cachesDir() + QLatin1Char('/') + QVMD5::MD5Hash(m_identifier);
        os::paths::makePrivateDir(folder);
        // One subfolder for each pair of hex digits: high 10 and low 3 give "/A3". Upper case
        // matches the first two characters of a key, as pathForKey uses them.
        for (int high = 0; high < 16; ++high)
            for (int low = 0; low < 16; ++low)
                os::paths::makePrivateDir(folder + QStringLiteral("/%1%2").arg(high, 0, 16).arg(low, 0, 16).toUpper());
        m_cacheDirectoryPath = folder;
    }
    return m_cacheDirectoryPath;
}

QString QVCacheManager::pathForKey(const QString& key) {
    return cacheDirectoryPath() + QLatin1Char('/') + key.left(2) + QLatin1Char('/') + key;
}

QString QVCacheManager::pathForURL(const QUrl& url) {
    const QString key = keyForURL(url);
    return key.isEmpty() ? QString() : pathForKey(key);
}

void QVCacheManager::didAccessToDataForKey(const QString& key) {
    QFile file(pathForKey(key));
    // Opening with ReadWrite would create a missing file, and a mere lookup would then leave an
    // empty file that counts as cached. Hence the exists() test first.
    if (file.exists() && file.open(QIODevice::ReadWrite))
        file.setFileTime(wallDate(), QFileDevice::FileModificationTime);
}

std::optional<QVCacheManager::CachedObject> QVCacheManager::dataWithURL(const QUrl& url, bool /*storeMemoryCache*/) {
    const QString key = keyForURL(url);
    if (key.isEmpty())
        return std::nullopt;
    if (auto cached = m_memoryCache.value(key)) {
        // A memory hit renews the file's date too, or an object served from memory would look old
        // on disk and be deleted early.
        didAccessToDataForKey(key);
        return cached;
    }
    // The file's data is not put in memory here: its decoded image is.
    QByteArray data = localCachedDataWithURL(url);
    // Null means no readable file; data that is empty but not null is still a hit.
    if (data.isNull())
        return std::nullopt;
    return CachedObject(std::move(data));
}

QByteArray QVCacheManager::localCachedDataWithURL(const QUrl& url) {
    const QString key = keyForURL(url);
    if (key.isEmpty())
        return {};
    didAccessToDataForKey(key);
    QFile file(pathForKey(key));
    if (!file.open(QIODevice::ReadOnly))
        return {};  // an unreadable file is a miss
    QByteArray data = file.readAll();
    if (data.isNull())
        data = QByteArray("");  // an empty file is data all the same
    return data;
}

os::Image QVCacheManager::imageWithURL(const QUrl& url, bool storeMemoryCache) {
    const auto cached = dataWithURL(url, storeMemoryCache);
    if (!cached)
        return {};
    os::Image image;
    // Memory may hold either form: a picture decoded earlier is used as it is, raw bytes are
    // decoded now.
    if (const auto* decoded = std::get_if<os::Image>(&*cached))
        image = *decoded;
    else
        image = os::Image::fromData(std::get<QByteArray>(*cached));
    // Bytes that don't decode are not stored as a picture, so any raw data in memory stays.
    if (!image.isNull() && storeMemoryCache)
        m_memoryCache.insert(keyForURL(url), image);
    return image;
}

bool QVCacheManager::storeData(const QByteArray& data, const QUrl& url, bool storeMemoryCache) {
    const QString key = keyForURL(url);
    if (data.isNull() || key.isEmpty())
        return false;
    didAccessToDataForKey(key);
    // Goes in before the file is written, so memory holds the data even if the write fails and
    // false is returned.
    if (storeMemoryCache)
        m_memoryCache.insert(key, data);
    return os::paths::writePrivateFile(pathForKey(key), data);
}

// Replaces raw data held under the same key; no file is written.
void QVCacheManager::storeMemoryCacheWithImage(const os::Image& image, const QUrl& url) {
    const QString key = keyForURL(url);
    if (!image.isNull() && !key.isEmpty())
        m_memoryCache.insert(key, image);
}

// Looks at the disk only: an object held just in memory gives false. The file's date is not
// renewed.
bool QVCacheManager::existsDataForURL(const QUrl& url) {
    const QString key = keyForURL(url);
    return !key.isEmpty() && QFileInfo(pathForKey(key)).isFile();
}

void QVCacheManager::removeCacheForURL(const QUrl& url) {
    const QString key = keyForURL(url);
    if (key.isEmpty())
        return;
    m_memoryCache.remove(key);
    QFile::remove(pathForKey(key));
}

void QVCacheManager::removeCacheDirectory() {
    m_memoryCache.clear();
    // Must come before the lock, since cacheDirectoryPath takes m_pathMutex itself.
    const QString folder = cacheDirectoryPath();
    std::lock_guard lock(m_pathMutex);
    QDir(folder).removeRecursively();
    m_cacheDirectoryPath.clear();
}

QList<QVFileAttribute> QVCacheManager::fileAttributesInWorkSpace() {
    QList<QVFileAttribute> files;
    QDirIterator it(cacheDirectoryPath(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.append({it.filePath(), it.fileInfo().lastModified()});
    }
    return files;
}

void QVCacheManager::limitNumberOfCacheFiles(int count) {
    QList<QVFileAttribute> files = fileAttributesInWorkSpace();
    std::stable_sort(files.begin(), files.end(), [](const QVFileAttribute& a, const QVFileAttribute& b) {
        return a.fileModificationDate > b.fileModificationDate;
    });
    // The list runs from newest to oldest. With 5 files and a count of 3, indexes 3 and 4 are
    // deleted; a negative count acts as 0 and deletes all. Memory entries are not touched.
    for (qsizetype i = std::max(count, 0); i < files.size(); ++i)
        QFile::remove(files[i].filePath);
}

qint64 QVCacheManager::diskSize() {
    qint64 total = 0;
    for (const QVFileAttribute& file : fileAttributesInWorkSpace())
        total += QFileInfo(file.filePath).size();
    return total;
}
