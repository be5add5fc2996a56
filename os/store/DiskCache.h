#pragma once

#include "os/foundation/Error.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace os::store {

// A key/value store of archivable values (anything os::KeyedArchiver takes:
// texts, numbers, lists, maps and registered os::Archivable records) in one
// folder, one private file per key, with a memory layer in front.
//
// Keys are free text chosen by features; a key never names a path: its file
// name is a hash of the key, and the file repeats the key so that a read
// checks it got the entry it asked for.
//
// Every operation, synchronous or not, runs in call order on the store's own
// serial queue; asynchronous completions run on that queue after their
// operation (a background thread, never the main thread). A completion may
// call the store again, synchronously or not, and must not wait for the
// main thread.
//
// Work still queued when the application object goes is finished first, on
// the application's way out, before the exit handlers destroy what it reads:
// a write queued just before quitting is on disk afterwards. Letting a
// store go does not wait: its queued work still runs.
class DiskCache {
public:
    using Completion = std::function<void()>;
    using ObjectCompletion = std::function<void(const QString& key, const QVariant& object)>;
    using KeyCompletion = std::function<void(const QString& key)>;
    using WriteCompletion = std::function<void(std::optional<os::Error> error)>;

    // `memoryCountLimit` bounds the memory layer (least recently used first
    // out); the disk keeps everything.
    explicit DiskCache(const QString& folder, int memoryCountLimit = 256);
    ~DiskCache();

    DiskCache(const DiskCache&) = delete;
    DiskCache& operator=(const DiskCache&) = delete;

    const QString& folder() const;

    // Stores `object` under `key`; an invalid object removes the key. A value
    // the archiver cannot take removes the key as well (no stale entry stays)
    // and is reported. A value whose file cannot be written is not stored at
    // all: the key keeps its old value, in memory and on disk (the file is
    // replaced whole or not at all), and the error (os::fileWriteError) says
    // why.
    std::optional<os::Error> setObject(const QVariant& object, const QString& key);
    // The value, or an invalid QVariant when the key is absent or its file
    // does not read back. While in memory a record comes back as the very
    // object stored (shared), as a memory cache gives it.
    QVariant object(const QString& key);
    bool containsObject(const QString& key);
    void removeObject(const QString& key);
    void removeAllObjects();

    void setObject(const QVariant& object, const QString& key, Completion done);
    void setObject(const QVariant& object, const QString& key, WriteCompletion done);
    void object(const QString& key, ObjectCompletion done);
    void removeObject(const QString& key, KeyCompletion done);
    void removeAllObjects(Completion done);

    // Empties the memory layer only (the disk keeps the entries).
    void removeAllMemoryObjects();
    bool hasMemoryObject(const QString& key);

    // Waits until the work queued on every store, and the work that work
    // queues, has run. The application's end calls it; on a store's own
    // queue it returns at once (it would wait for itself).
    static void finishPendingWork();

    // The file name (inside folder()) that holds `key`.
    static QString fileNameForKey(const QString& key);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace os::store
