#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class QNetworkDiskCache;
class QObject;

namespace os::net {

// The app's shared cache of URL responses: how much it may keep in memory
// and on disk, and where on disk. The app installs one at start-up; network
// stacks that cache (a network access manager, the web views' profile)
// take their cache from it.
class URLCache {
public:
    // An empty `diskPath` is the default folder, "URLCache" in the caches
    // folder of the data root in use when it is asked for.
    URLCache(qint64 memoryCapacity, qint64 diskCapacity, const QString& diskPath = {});

    qint64 memoryCapacity() const { return m_memoryCapacity; }
    qint64 diskCapacity() const { return m_diskCapacity; }
    QString diskPath() const;

    // A Qt disk cache on this cache's folder (made private when missing),
    // bounded by the disk capacity; the caller (or `parent`) owns it.
    QNetworkDiskCache* makeNetworkCache(QObject* parent = nullptr) const;

    // The shared cache: the installed one, else one with the platform's
    // default capacities (512 KiB in memory, 10 MiB on disk, default folder).
    static std::shared_ptr<URLCache> shared();
    // Installs `cache` as the shared one (null brings the default back).
    static void setShared(std::shared_ptr<URLCache> cache);

    static constexpr qint64 kDefaultMemoryCapacity = 512 * 1024;
    static constexpr qint64 kDefaultDiskCapacity = 10 * 1024 * 1024;

private:
    qint64 m_memoryCapacity;
    qint64 m_diskCapacity;
    QString m_diskPath;
};

}  // namespace os::net
