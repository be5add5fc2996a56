/*
 * Creates, copies, clears and exchanges folder trees without following the links found inside
 * them. Paths are examined with lstat before being replaced, copied or removed, so a link counts
 * as an object of its own. Links are resolved in just one place, the search for a link that leads
 * out of the tree. Building and copying stop at the first failure and leave what they have made so
 * far to the caller.
 */
#include "os/store/ZipTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace os::store::ziptree {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

std::optional<struct stat> linkStat(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

// The target stays raw bytes, so copyTree() recreates the link exactly, whatever encoding it uses.
std::optional<QByteArray> readLink(const QString& path) {
    std::vector<char> buffer(4096);
    const ssize_t size = ::readlink(native(path).constData(), buffer.data(), buffer.size());
    if (size < 0 || size_t(size) >= buffer.size())
        return std::nullopt;
    return QByteArray(buffer.data(), int(size));
}

bool copyFile(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // O_CREAT with O_EXCL fails when anything is at the path, a link included, so a copy neither
    // overwrites a file nor writes through a link.
    const int fd = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    while (ok && !source.atEnd()) {
        const QByteArray chunk = source.read(64 * 1024);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            ok = false;
        const char* data = chunk.constData();
        qsizetype left = chunk.size();
        // write() may take less than offered: if 40000 of 65536 bytes go out, the next round
        // offers the remaining 25536.
        while (ok && left > 0) {
            const ssize_t put = ::write(fd, data, size_t(left));
            if (put <= 0)
                ok = false;
            else {
                data += put;
                left -= put;
            }
        }
    }
    // close() stands first so that the descriptor is released after a failed copy too. Its own
    // result counts because a delayed write error can surface there.
    return ::close(fd) == 0 && ok;
}

}  // namespace

bool exists(const QString& path) { return linkStat(path).has_value(); }

bool clearPath(const QString& path) {
    const auto st = linkStat(path);
    // ENOENT means the path is already clear. After another lstat error, such as a denied search,
    // nothing is known about the path.
    if (!st)
        return errno == ENOENT;
    // A link to a folder is no directory to lstat, so it is unlinked below and the folder it
    // points to keeps its content.
    if (S_ISDIR(st->st_mode))
        return QDir(path).removeRecursively();
    return ::unlink(native(path).constData()) == 0;
}

bool makeFolders(const QString& root, const QStringList& components) {
    QString at = root;
    for (const QString& component : components) {
        at += QLatin1Char('/') + component;
        const auto st = linkStat(at);
        if (st && S_ISDIR(st->st_mode))
            continue;
        // If "a" in a/b is a link, it is removed and a real folder made, so that b cannot land
        // wherever the link led.
        if (st && !clearPath(at))
            return false;
        if (::mkdir(native(at).constData(), 0700) != 0)
            return false;
    }
    return true;
}

bool copyTree(const QString& from, const QString& to) {
    const QStringList names = QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString source = from + QLatin1Char('/') + name;
        const QString copy = to + QLatin1Char('/') + name;
        const auto st = linkStat(source);
        if (!st)
            return false;
        if (S_ISLNK(st->st_mode)) {
            const auto target = readLink(source);
            if (!target || ::symlink(target->constData(), native(copy).constData()) != 0)
                return false;
        } else if (S_ISDIR(st->st_mode)) {
            // The copy gets 0700 whatever the source's mode, so it can be filled even when the
            // source folder is read-only.
            if (::mkdir(native(copy).constData(), 0700) != 0 || !copyTree(source, copy))
                return false;
        } else if (S_ISREG(st->st_mode)) {
            if (!copyFile(source, copy))
                return false;
        }
    }
    return true;
}

bool swapIn(const QString& staged, const QString& target) {
    const QByteArray stagedPath = native(staged);
    const QByteArray targetPath = native(target);
    // An exchange needs something at both paths, so a missing target gets a plain rename.
    if (!exists(target))
        return ::rename(stagedPath.constData(), targetPath.constData()) == 0;
    if (::renameat2(AT_FDCWD, stagedPath.constData(), AT_FDCWD, targetPath.constData(), RENAME_EXCHANGE) == 0)
        return true;
    // These two codes are how a file system or kernel without the exchange answers. After another
    // error the function gives up with both folders where they were.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // No atomic exchange here: move the old folder aside first.
    const QByteArray aside = stagedPath + ".old";
    if (::rename(targetPath.constData(), aside.constData()) != 0)
        return false;
    // Between the two renames nothing is at the target path.
    if (::rename(stagedPath.constData(), targetPath.constData()) != 0) {
        ::rename(aside.constData(), targetPath.constData());
        return false;
    }
    // The staged path now takes the old content, so its owner removes it.
    return ::rename(aside.constData(), stagedPath.constData()) == 0 || QDir(QFile::decodeName(aside)).removeRecursively();
}

std::optional<QString> firstLinkLeavingTree(const QString& root) {
    // Link targets are compared in canonical form, so the root must be too; a root that is itself
    // reached through a link would otherwise match none of them.
    const QString rootReal = QFileInfo(root).canonicalFilePath();
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (!info.isSymLink())
            continue;
        const QString real = info.canonicalFilePath();  // empty when the link leads nowhere
        // The added slash keeps siblings out: with root /data/app, the path /data/app2/x begins
        // with the same text but lies outside. The root itself lacks that slash and is compared
        // separately.
        if (real.isEmpty() || (real != rootReal && !real.startsWith(rootReal + QLatin1Char('/'))))
            return QDir(root).relativeFilePath(path);
    }
    return std::nullopt;
}

}  // namespace os::store::ziptree
