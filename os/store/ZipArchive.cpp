/*
 * Unpacks a zip archive through minizip into a staging folder beside the target and swaps that
 * folder in only once it is complete, so an error on the way leaves the target as it was.
 * stagedExtraction() prepares the staging folder, with or without a copy of the current target,
 * and extractInto() fills it: files and folders as they come, symbolic links after them, then a
 * last look at the links together. minizip keeps one current entry per handle, so currentEntry()
 * and readEntry() act on whichever entry the walk last moved to. entryNames() makes the same walk
 * but only lists.
 */
#include "os/store/ZipArchive.h"

#include "os/foundation/Paths.h"
#include "os/store/ZipEntryPath.h"
#include "os/store/ZipFileIO.h"
#include "os/store/ZipTree.h"

#include <unzip.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace os::store {

namespace {

// Unix hosts in the "version made by" field; their external attributes
// carry the file mode in the upper 16 bits.
constexpr uLong kHostUnix = 3;
// Looked at only for hosts other than Unix, in the external attributes as they are, without the
// shift.
constexpr uLong kMsDosDirectoryAttribute = 0x10;
// A link's target is a path, not content: anything longer is not a link.
constexpr ZPOS64_T kMaxLinkTargetSize = 4096;
constexpr int kReadChunk = 64 * 1024;

// A null entry name means the error concerns the archive as a whole, and the info then has no
// entry key; a name that is empty but not null is still recorded.
Error zipError(ZipArchive::ErrorCode code, const QString& message, const QString& entry = {}) {
    QVariantMap info{{kLocalizedDescriptionKey, message}};
    if (!entry.isNull())
        info.insert(ZipArchive::kEntryNameKey, entry);
    return Error(ZipArchive::kErrorDomain, code, info);
}

// unique_ptr does not call this for a null handle, so an archive that failed to open needs no
// special case.
struct UnzipCloser {
    void operator()(void* handle) const { unzClose(handle); }
};
using UnzipHandle = std::unique_ptr<void, UnzipCloser>;

UnzipHandle openArchive(const QString& archivePath) {
    zlib_filefunc64_def functions;
    // minizip passes the path on to the open callback untouched, so the address of the QString
    // goes in where a C string usually would. It works only together with the callbacks set here.
    zipio::fillQFileFunctions(&functions);
    return UnzipHandle(unzOpen2_64(&archivePath, &functions));
}

struct EntryInfo {
    QString name;
    unz_file_info64 info{};

    // The high byte of `version` is the host. With version 0x031E the host is 3, and external
    // attributes 0x81A40000 give 0x81A4, octal 100644, a regular file. Other hosts give 0, which
    // is neither a link nor a folder.
    mode_t unixMode() const { return (info.version >> 8) == kHostUnix ? mode_t(info.external_fa >> 16) : 0; }
    bool isLink() const { return S_ISLNK(unixMode()); }
    // A trailing slash is enough on any host. extractInto() asks isLink() first, so an entry that
    // is both counts as a link.
    bool isFolder() const {
        return name.endsWith(QLatin1Char('/')) || S_ISDIR(unixMode()) ||
               ((info.version >> 8) != kHostUnix && (info.external_fa & kMsDosDirectoryAttribute));
    }
};

std::optional<EntryInfo> currentEntry(unzFile archive) {
    EntryInfo entry;
    // The first call only learns the length of the name, the second fills a buffer of exactly that
    // size; minizip adds a terminating NUL only when there is room to spare, so none ends up in
    // the name.
    if (unzGetCurrentFileInfo64(archive, &entry.info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return std::nullopt;
    QByteArray name(int(entry.info.size_filename), '\0');
    if (unzGetCurrentFileInfo64(archive, &entry.info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        return std::nullopt;
    entry.name = QString::fromUtf8(name);
    return entry;
}

// Reads the current entry whole, calling `sink` per chunk; the checksum is
// verified at the end.
std::optional<Error> readEntry(unzFile archive, const EntryInfo& entry,
                               const std::function<bool(const char*, int)>& sink) {
    if (unzOpenCurrentFile(archive) != UNZ_OK)
        return zipError(ZipArchive::Corrupt, QStringLiteral("The entry cannot be read."), entry.name);
    std::vector<char> buffer(kReadChunk);
    for (;;) {
        const int got = unzReadCurrentFile(archive, buffer.data(), unsigned(buffer.size()));
        if (got == 0)
            break;
        if (got < 0) {
            // Closing here only frees the entry for the walk; its result says nothing new, as the
            // read has already failed.
            unzCloseCurrentFile(archive);
            return zipError(ZipArchive::Corrupt, QStringLiteral("The entry does not inflate."), entry.name);
        }
        if (!sink(buffer.data(), got)) {
            unzCloseCurrentFile(archive);
            return zipError(ZipArchive::WriteFailed, QStringLiteral("The entry cannot be written."), entry.name);
        }
    }
    // minizip compares the checksum when the entry is closed, and only if all of it was read,
    // which is why the loop runs until it gets 0.
    if (unzCloseCurrentFile(archive) != UNZ_OK)
        return zipError(ZipArchive::Corrupt, QStringLiteral("The entry fails its checksum."), entry.name);
    return std::nullopt;
}

std::optional<Error> writeFileEntry(unzFile archive, const EntryInfo& entry, const QString& path) {
    // Makes room for a second entry of the same name, or for one that replaces a file copied from
    // the target; without it O_EXCL would refuse. The new file gets mode 0600 whatever mode the
    // archive records.
    if (!ziptree::clearPath(path))
        return zipError(ZipArchive::WriteFailed, QStringLiteral("The entry's place cannot be cleared."), entry.name);
    // O_EXCL with O_NOFOLLOW: a new file, never something reached through a link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return zipError(ZipArchive::WriteFailed, QStringLiteral("The entry's file cannot be created."), entry.name);
    auto result = readEntry(archive, entry, [fd](const char* data, int size) {
        // write() may take less than it was given: of 65536 bytes with 40000 taken, the next round
        // writes the remaining 25536.
        while (size > 0) {
            const ssize_t put = ::write(fd, data, size_t(size));
            if (put <= 0)
                return false;
            data += put;
            size -= int(put);
        }
        return true;
    });
    // close() comes first in the condition so that it runs on every path; its failure is reported
    // only when no earlier error explains more.
    if (::close(fd) != 0 && !result)
        result = zipError(ZipArchive::WriteFailed, QStringLiteral("The entry's file cannot be written."), entry.name);
    return result;
}

// A link read during the walk and made after it: the name is for error reports, the path is its
// components below the root, the target is the text as stored.
struct PendingLink {
    QString entryName;
    QStringList path;
    QString target;
};

// Extracts every entry of `archivePath` into the existing folder `root`.
std::optional<Error> extractInto(const QString& archivePath, const QString& root) {
    UnzipHandle archive = openArchive(archivePath);
    if (!archive)
        return zipError(ZipArchive::CannotOpen, QStringLiteral("The archive cannot be opened."));
    std::vector<PendingLink> links;
    int status = unzGoToFirstFile(archive.get());
    while (status == UNZ_OK) {
        const std::optional<EntryInfo> entry = currentEntry(archive.get());
        if (!entry)
            return zipError(ZipArchive::Corrupt, QStringLiteral("An entry header cannot be read."));
        // Bit 0 of the entry's flags marks encryption, so flags of 9 are refused and flags of 8
        // pass.
        if (entry->info.flag & 1)
            return zipError(ZipArchive::Unsupported, QStringLiteral("Encrypted entries are not supported."),
                            entry->name);
        const std::optional<QStringList> components = zippath::safeComponents(entry->name);
        if (!components)
            return zipError(ZipArchive::UnsafeEntry, QStringLiteral("The entry leads outside the target."),
                            entry->name);
        // A folder entry without components stands for the root itself, which already exists, so
        // there is nothing to make. A file or link needs a name.
        if (components->isEmpty()) {
            if (!entry->isFolder())
                return zipError(ZipArchive::UnsafeEntry, QStringLiteral("The entry has no name."), entry->name);
        } else if (entry->isLink()) {
            // The size in the header is only a claim, so the sink below also counts the bytes that
            // really arrive. It checks after appending, so the text can pass the limit by at most
            // one chunk before reading stops.
            if (entry->info.uncompressed_size > kMaxLinkTargetSize)
                return zipError(ZipArchive::Corrupt, QStringLiteral("The link's target is too long."), entry->name);
            QByteArray target;
            if (auto error = readEntry(archive.get(), *entry, [&target](const char* data, int size) {
                    target.append(data, size);
                    return target.size() <= qsizetype(kMaxLinkTargetSize);
                }))
                return error;
            // Links are made last, so that no entry is written through one.
            links.push_back({entry->name, *components, QString::fromUtf8(target)});
        } else if (entry->isFolder()) {
            if (!ziptree::makeFolders(root, *components))
                return zipError(ZipArchive::WriteFailed, QStringLiteral("The folder cannot be created."),
                                entry->name);
        } else {
            if (!ziptree::makeFolders(root, components->mid(0, components->size() - 1)))
                return zipError(ZipArchive::WriteFailed, QStringLiteral("The folder cannot be created."),
                                entry->name);
            if (auto error = writeFileEntry(archive.get(), *entry, root + QLatin1Char('/') + components->join('/')))
                return error;
        }
        status = unzGoToNextFile(archive.get());
    }
    // Reaching the end of the list is the one normal way out of the loop; any other status means
    // the walk broke off early.
    if (status != UNZ_END_OF_LIST_OF_FILE)
        return zipError(ZipArchive::Corrupt, QStringLiteral("The archive's directory cannot be read."));

    for (const PendingLink& link : links) {
        if (!zippath::linkStaysInside(link.path, link.target))
            return zipError(ZipArchive::UnsafeEntry, QStringLiteral("The link leads outside the target."),
                            link.entryName);
        const QString path = root + QLatin1Char('/') + link.path.join('/');
        // The steps run in this order and stop at the first failure: the parent must exist and the
        // place be free before symlink(), which does not replace anything. A link therefore wins
        // over a file entry of the same path.
        if (!ziptree::makeFolders(root, link.path.mid(0, link.path.size() - 1)) || !ziptree::clearPath(path) ||
            ::symlink(QFile::encodeName(link.target).constData(), QFile::encodeName(path).constData()) != 0)
            return zipError(ZipArchive::WriteFailed, QStringLiteral("The link cannot be created."), link.entryName);
    }
    // Links through links can still climb out where each looked fine alone.
    if (const std::optional<QString> escaping = ziptree::firstLinkLeavingTree(root))
        return zipError(ZipArchive::UnsafeEntry, QStringLiteral("The link leads outside the target."), *escaping);
    return std::nullopt;
}

std::optional<Error> stagedExtraction(const QString& archivePath, const QString& destination, bool overCopy) {
    // Cleaning drops a trailing slash, which would leave the file name empty. For /data/pack/ the
    // parent is /data, the name is pack, and the staging folder is /data/.pack.staged- followed by
    // six random characters.
    const QFileInfo target(QDir::cleanPath(QDir(destination).absolutePath()));
    const QString parent = target.absolutePath();
    if (!os::paths::makePrivateDir(parent))
        return zipError(ZipArchive::WriteFailed, QStringLiteral("The target's parent folder cannot be created."));
    QTemporaryDir staged(parent + QStringLiteral("/.") + target.fileName() + QStringLiteral(".staged-XXXXXX"));
    if (!staged.isValid())
        return zipError(ZipArchive::WriteFailed, QStringLiteral("The staging folder cannot be created."));
    // Removed on every way out; after a swap it holds whatever the target
    // was, a link included, which goes without anything behind it.
    staged.setAutoRemove(false);
    struct StagedRemover {
        QString path;
        ~StagedRemover() { ziptree::clearPath(path); }
    } remover{staged.path()};
    // With no target yet there is nothing to copy, and extractOver() then starts from an empty
    // folder like extractReplacing().
    if (overCopy && ziptree::exists(target.filePath()) &&
        !ziptree::copyTree(target.filePath(), staged.path()))
        return zipError(ZipArchive::WriteFailed, QStringLiteral("The current folder cannot be copied."));
    if (auto error = extractInto(archivePath, staged.path()))
        return error;
    // Until this call only the staging folder has been written to, so every earlier return leaves
    // the target alone.
    if (!ziptree::swapIn(staged.path(), target.filePath()))
        return zipError(ZipArchive::SwapFailed, QStringLiteral("The extracted folder cannot replace the target."));
    return std::nullopt;
}

}  // namespace

// What the archive does not contain is gone afterwards: a target with a and b and an archive with
// b and c leave b and c.
std::optional<Error> ZipArchive::extractReplacing(const QString& archivePath, const QString& destination) {
    return stagedExtraction(archivePath, destination, false);
}

// The archive is laid over a copy of the target: a target with a and b and an archive with b and c
// leave a, the archive's b, and c.
std::optional<Error> ZipArchive::extractOver(const QString& archivePath, const QString& destination) {
    return stagedExtraction(archivePath, destination, true);
}

// The names come back as stored, without the check extractInto() makes on them, and folders and
// links are listed too. A list that breaks off is not returned in part.
std::optional<QStringList> ZipArchive::entryNames(const QString& archivePath, std::optional<Error>* error) {
    UnzipHandle archive = openArchive(archivePath);
    if (!archive) {
        if (error)
            *error = zipError(CannotOpen, QStringLiteral("The archive cannot be opened."));
        return std::nullopt;
    }
    QStringList names;
    int status = unzGoToFirstFile(archive.get());
    while (status == UNZ_OK) {
        const std::optional<EntryInfo> entry = currentEntry(archive.get());
        // The status is still UNZ_OK here, so leaving the loop leads to the error below and not to
        // a shortened list.
        if (!entry)
            break;
        names.append(entry->name);
        status = unzGoToNextFile(archive.get());
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        if (error)
            *error = zipError(Corrupt, QStringLiteral("The archive's directory cannot be read."));
        return std::nullopt;
    }
    return names;
}

}  // namespace os::store
