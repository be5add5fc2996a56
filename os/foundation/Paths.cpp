/*
 * Decides where the app's data lives and creates folders and files there that only the user can
 * access. The root is chosen on first use or by setDataRoot(), and the folder getters hang off it,
 * creating their folder on each call. Whole-file writes go to a temporary file beside the target
 * that is then renamed over it, so a reader sees either the old content or the new. A write cut
 * short can leave such a temporary behind, which removeWriteLeftovers() recognises by its name.
 * Appends go straight to the target.
 */
#include "os/foundation/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os::paths {
namespace {

std::mutex rootMutex;
QString currentRoot;  // guarded by rootMutex; empty until first use

QString defaultRoot() {
    QString base;
    // Qt builds this location from the application's name, so without one the generic location
    // with a fixed subfolder is used instead.
    if (!QCoreApplication::applicationName().isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty()) {
        const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        base = (generic.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : generic) +
               QStringLiteral("/tolvane");
    }
    return QDir::cleanPath(base);
}

QString subdir(const QString& relative) {
    const QString dir = dataRoot() + QLatin1Char('/') + relative;
    makePrivateDir(dir);
    return dir;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write() may take only part of the bytes, so the pointer and the remainder advance by
        // what it took. A call interrupted by a signal before writing anything is simply repeated.
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Makes a rename durable: the folder entry itself is flushed.
void syncDirectory(const QByteArray& dir) {
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The root itself is kept private even when it existed before.
void tightenRoot(const QString& root) {
    const QByteArray native = QFile::encodeName(root);
    struct stat st {};
    // Only a folder owned by this user is changed, and only when group or others have some access.
    // The mask keeps the owner's bits as they were: 0755 becomes 0700, and 0555 becomes 0500.
    if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) != 0)
        ::chmod(native.constData(), st.st_mode & 0700);
}

// A write's temporary file: hidden, beside its target, mkstemp's six
// characters last (".movie.m3u8.Ab3xZ9").
constexpr int kTemporarySuffixLength = 6;

QString temporaryName(const QString& fileName) { return QLatin1Char('.') + fileName + QStringLiteral(".XXXXXX"); }

bool isTemporaryName(const QString& name) {
    // Position of the dot before the random suffix. For ".a.Ab3xZ9" it is 9 - 6 - 1 = 2; anything
    // below 2 leaves no room for a file name between the two dots, so "..Ab3xZ9" is refused.
    const qsizetype dot = name.size() - kTemporarySuffixLength - 1;
    if (!name.startsWith(QLatin1Char('.')) || dot < 2 || name.at(dot) != QLatin1Char('.'))
        return false;
    for (qsizetype i = dot + 1; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.unicode() > 0x7f || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

}  // namespace

void setDataRoot(const QString& dir) {
    // Made absolute at once, so a later change of the working directory does not move the root.
    const QString root = QDir::cleanPath(QDir(dir).absolutePath());
    makePrivateDir(root);
    tightenRoot(root);
    std::lock_guard lock(rootMutex);
    currentRoot = root;
}

QString dataRoot() {
    std::unique_lock lock(rootMutex);
    if (currentRoot.isEmpty()) {
        currentRoot = defaultRoot();
        // Copied while the lock is held, since setDataRoot() may replace currentRoot as soon as it
        // is released for the slower file system calls.
        const QString root = currentRoot;
        lock.unlock();
        makePrivateDir(root);
        tightenRoot(root);
        return root;
    }
    return currentRoot;
}

QString documentsDir() { return subdir(QStringLiteral("Documents")); }
QString libraryDir() { return subdir(QStringLiteral("Library")); }
QString cachesDir() { return subdir(QStringLiteral("Library/Caches")); }
QString preferencesDir() { return subdir(QStringLiteral("Library/Preferences")); }
QString temporaryDir() { return subdir(QStringLiteral("tmp")); }

bool makePrivateDir(const QString& dir) {
    if (dir.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    // Create each missing component in turn with mode 0700; existing parents stay as they are.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
            continue;
        }
        // Another thread or process may create the folder between the stat() and this call, so
        // EEXIST is accepted; the second stat() then confirms that what exists is a folder.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        struct stat created {};
        if (::stat(native.constData(), &created) != 0 || !S_ISDIR(created.st_mode))
            return false;
    }
    return true;
}

// The name is the only sign of a leftover, so a temporary still being written matches too. Call
// this when no write into the folder is under way, or that write's rename will fail.
int removeWriteLeftovers(const QString& dir) {
    int removed = 0;
    const QDir folder(dir);
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!isTemporaryName(name))
            continue;
        const QByteArray native = QFile::encodeName(folder.filePath(name));
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(native.constData()) == 0)
            ++removed;
    }
    return removed;
}

bool writePrivateFile(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    const QString parent = info.absolutePath();
    if (info.fileName().isEmpty() || !makePrivateDir(parent))
        return false;

    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    // In the target's own folder, because rename() cannot cross file systems. mkostemp() replaces
    // the X's in this buffer, so afterwards it holds the real name used for the rename and the
    // clean-up.
    QByteArray tempName = QFile::encodeName(parent + QLatin1Char('/') + temporaryName(info.fileName()));
    // mkstemp creates the file exclusively with mode 0600.
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The bytes are flushed before the rename, so that after a crash the target's name does not
    // stand for content that never reached the disk.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close() stands first so that the descriptor is closed even when an earlier step failed; its
    // own error counts as a failed write.
    ok = (::close(fd) == 0) && ok;
    // rename() replaces a symlink at the target instead of writing through it.
    if (ok)
        ok = ::rename(tempName.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(tempName.constData());
        return false;
    }
    syncDirectory(QFile::encodeName(parent));
    return true;
}

bool appendPrivateFile(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    if (info.fileName().isEmpty() || !makePrivateDir(info.absolutePath()))
        return false;
    // O_NOFOLLOW makes the open fail when the file itself is a symlink. The mode given here
    // applies only to a newly created file.
    const int fd = ::open(QFile::encodeName(info.absoluteFilePath()).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // An existing file may have wider permissions, so they are narrowed before the new bytes go
    // in. There is no flush and no roll-back: a failure can leave part of the bytes appended.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes);
    ok = (::close(fd) == 0) && ok;
    return ok;
}

}  // namespace os::paths
