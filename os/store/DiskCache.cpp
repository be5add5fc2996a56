/*
 * Each public call wraps one of Impl's store, read, remove or removeAll in runSync or runAsync,
 * which put it on the store's serial queue. A read asks the memory cache first, then the file, and
 * puts what it loads back into memory; a write goes to the file first and reaches memory only when
 * that worked. The asynchronous calls also count themselves in one process-wide PendingWork, which
 * finishPendingWork waits on when the application object goes. A thread-local pointer tells which
 * store's operation a thread is running, so that a callback can call its own store again without
 * waiting for itself.
 */
#include "os/store/DiskCache.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/KeyedArchiver.h"
#include "os/foundation/Paths.h"

#include <QCache>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QVariantMap>

#include <cerrno>

#include <condition_variable>
#include <mutex>

namespace os::store {

namespace {

// These names are part of the file format: read() takes a file without them for foreign and
// deletes it, so renaming one drops the entries already on disk.
const QString kKeyField = QStringLiteral("key");
const QString kObjectField = QStringLiteral("object");

// The queued operations of every store not finished yet. Never destroyed:
// the exit handlers must not take it from under a worker.
struct PendingWork {
    std::mutex mutex;
    std::condition_variable idle;
    int count = 0;

    // Called before the operation is queued, so a waiter cannot find zero while one is on its way.
    void add() {
        std::lock_guard lock(mutex);
        ++count;
    }
    void done() {
        std::lock_guard lock(mutex);
        if (--count == 0)
            idle.notify_all();
    }
    // An operation that queues another keeps this waiting: the new one is added before the running
    // one is done, so the count goes 1, 2, 1, 0 and touches zero only at the end.
    void waitUntilIdle() {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return count == 0; });
    }
};

PendingWork& pendingWork() {
    static PendingWork* work = new PendingWork;
    return *work;
}

// Once: queued work finishes as the application object goes, while all it
// reads still exists (the process-wide pool runs it, and is never joined).
void finishPendingWorkWithTheApplication() {
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine(&DiskCache::finishPendingWork); });
}

}  // namespace

struct DiskCache::Impl {
    Impl(QString folderPath, int memoryLimit)
        : folder(std::move(folderPath)),
          queue(os::makeSerialQueue(QStringLiteral("os.store.DiskCache"))) {
        memory.setMaxCost(qMax(0, memoryLimit));
    }

    // The store whose operation the current thread is running, or null. It returns a reference so
    // that RunningScope can set the thread's own copy.
    static const Impl*& runningStore() {
        thread_local const Impl* current = nullptr;
        return current;
    }

    // Puts back the previous store rather than null, so scopes can nest on one thread.
    struct RunningScope {
        explicit RunningScope(const Impl* store) : previous(runningStore()) { runningStore() = store; }
        ~RunningScope() { runningStore() = previous; }
        const Impl* previous;
    };

    // Runs `op` in order with everything else queued on this store and waits;
    // at once when already on the queue (a completion calling back in).
    void runSync(const std::function<void()>& op) {
        // Waiting on a serial queue from one of its own blocks would never end.
        if (runningStore() == this) {
            op();
            return;
        }
        queue->sync([this, &op]() {
            RunningScope scope(this);
            op();
        });
    }

    void runAsync(std::shared_ptr<Impl> self, std::function<void()> op) {
        pendingWork().add();
        // Pending work keeps the store alive after its owner let it go.
        queue->async([self = std::move(self), op = std::move(op)]() mutable {
            {
                // The inner braces end the scope before the store is released, so the thread's
                // pointer never names a destroyed store.
                RunningScope scope(self.get());
                op();
            }
            // What it holds goes before it stops counting as pending.
            op = nullptr;
            self.reset();
            pendingWork().done();
        });
    }

    QString pathForKey(const QString& key) const {
        return folder + QLatin1Char('/') + fileNameForKey(key);
    }

    // Each entry costs 1, so the cache's maximum cost is a number of entries. A limit of 0 turns
    // the memory layer off. The cache owns the copy it is given.
    void rememberInMemory(const QString& key, const QVariant& object) {
        if (memory.maxCost() > 0)
            memory.insert(key, new QVariant(object), 1);
    }

    // An empty key stores nothing and reports no error; read() and remove() ignore it too.
    std::optional<os::Error> store(const QVariant& object, const QString& key) {
        if (key.isEmpty())
            return std::nullopt;
        if (!object.isValid()) {
            // remove() locks the mutex itself and the mutex is not recursive, so it has to run
            // before this method takes the lock.
            remove(key);
            return std::nullopt;
        }
        const QByteArray bytes =
            os::KeyedArchiver::archivedData(QVariantMap{{kKeyField, key}, {kObjectField, object}});
        if (bytes.isEmpty()) {
            remove(key);
            return os::Error(os::kCocoaErrorDomain, os::kFileWriteUnknownError,
                             {{os::kLocalizedDescriptionKey, QStringLiteral("The value of %1 cannot be archived").arg(key)}});
        }
        std::lock_guard lock(mutex);
        // The file is replaced whole or not at all; on failure the memory
        // layer keeps the old value too, so this store and a later one agree.
        errno = 0;
        if (!os::paths::writePrivateFile(pathForKey(key), bytes)) {
            // errno was cleared before the write, so a value left by an earlier call is not
            // reported; EIO stands in when the write failed without setting one.
            const int cause = errno != 0 ? errno : EIO;
            return os::fileWriteError(folder, cause);
        }
        rememberInMemory(key, object);
        return std::nullopt;
    }

    QVariant read(const QString& key) {
        if (key.isEmpty())
            return {};
        std::lock_guard lock(mutex);
        // The pointer belongs to the cache and may go with the next insert, so the value is copied
        // out under the lock.
        if (const QVariant* cached = memory.object(key))
            return *cached;
        const QString path = pathForKey(key);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QVariant root = os::KeyedArchiver::unarchive(file.readAll());
        file.close();
        const QVariantMap entry = root.toMap();
        // Anything but a map turns into an empty map here, whose key text is empty and so differs
        // from the key asked for, which is not.
        if (entry.value(kKeyField).toString() != key || !entry.value(kObjectField).isValid()) {
            // Unreadable or foreign: it can never answer this key.
            QFile::remove(path);
            return {};
        }
        const QVariant object = entry.value(kObjectField);
        rememberInMemory(key, object);
        return object;
    }

    void remove(const QString& key) {
        if (key.isEmpty())
            return;
        std::lock_guard lock(mutex);
        memory.remove(key);
        QFile::remove(pathForKey(key));
    }

    void removeAll() {
        // Must match what fileNameForKey() makes: 32 hash bytes written as 64 lowercase hex
        // digits.
        static const QRegularExpression entryName(QStringLiteral("^[0-9a-f]{64}$"));
        std::lock_guard lock(mutex);
        memory.clear();
        const QDir dir(folder);
        // Only our own entry files: the folder may hold anything else.
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (entryName.match(name).hasMatch())
                QFile::remove(dir.filePath(name));
        }
    }

    const QString folder;
    std::shared_ptr<os::Queue> queue;
    // Guards the memory layer and the entry files.
    std::mutex mutex;
    QCache<QString, QVariant> memory;
};

DiskCache::DiskCache(const QString& folder, int memoryCountLimit)
    : impl_(std::make_shared<Impl>(QDir::cleanPath(folder), memoryCountLimit)) {
    os::paths::makePrivateDir(impl_->folder);
    finishPendingWorkWithTheApplication();
}

void DiskCache::finishPendingWork() {
    // An asynchronous operation counts as pending until it has returned, so waiting inside one
    // would never end.
    if (Impl::runningStore())
        return;
    pendingWork().waitUntilIdle();
}

DiskCache::~DiskCache() = default;

const QString& DiskCache::folder() const { return impl_->folder; }

QString DiskCache::fileNameForKey(const QString& key) {
    return QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<os::Error> DiskCache::setObject(const QVariant& object, const QString& key) {
    std::optional<os::Error> error;
    impl_->runSync([&]() { error = impl_->store(object, key); });
    return error;
}

QVariant DiskCache::object(const QString& key) {
    QVariant result;
    impl_->runSync([&]() { result = impl_->read(key); });
    return result;
}

// This is a full read: it loads the value into memory and deletes a file that does not answer the
// key.
bool DiskCache::containsObject(const QString& key) { return object(key).isValid(); }

void DiskCache::removeObject(const QString& key) {
    impl_->runSync([&]() { impl_->remove(key); });
}

void DiskCache::removeAllObjects() {
    impl_->runSync([&]() { impl_->removeAll(); });
}

void DiskCache::setObject(const QVariant& object, const QString& key, Completion done) {
    // The block needs only a plain pointer, since the reference handed to runAsync keeps Impl
    // alive until the block is gone, even if this DiskCache is destroyed first.
    Impl* impl = impl_.get();
    impl->runAsync(impl_, [impl, object, key, done = std::move(done)]() {
        // The error is dropped here: `done` runs whether or not the value was stored. The
        // WriteCompletion overload reports it.
        impl->store(object, key);
        if (done)
            done();
    });
}

void DiskCache::setObject(const QVariant& object, const QString& key, WriteCompletion done) {
    Impl* impl = impl_.get();
    impl->runAsync(impl_, [impl, object, key, done = std::move(done)]() {
        std::optional<os::Error> error = impl->store(object, key);
        if (done)
            done(std::move(error));
    });
}

void DiskCache::object(const QString& key, ObjectCompletion done) {
    Impl* impl = impl_.get();
    impl->runAsync(impl_, [impl, key, done = std::move(done)]() {
        // A missing entry still calls `done`, with an invalid QVariant.
        const QVariant result = impl->read(key);
        if (done)
            done(key, result);
    });
}

void DiskCache::removeObject(const QString& key, KeyCompletion done) {
    Impl* impl = impl_.get();
    impl->runAsync(impl_, [impl, key, done = std::move(done)]() {
        impl->remove(key);
        if (done)
            done(key);
    });
}

void DiskCache::removeAllObjects(Completion done) {
    Impl* impl = impl_.get();
    impl->runAsync(impl_, [impl, done = std::move(done)]() {
        impl->removeAll();
        if (done)
            done();
    });
}

void DiskCache::removeAllMemoryObjects() {
    impl_->runSync([&]() {
        std::lock_guard lock(impl_->mutex);
        impl_->memory.clear();
    });
}

bool DiskCache::hasMemoryObject(const QString& key) {
    bool found = false;
    impl_->runSync([&]() {
        std::lock_guard lock(impl_->mutex);
        // contains() looks at memory only and, unlike object(), does not make the entry more
        // recently used.
        found = impl_->memory.contains(key);
    });
    return found;
}

}  // namespace os::store
