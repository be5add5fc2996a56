/*
 * Writes zip archives through minizip, either from a given list of entries or from a folder that
 * is first walked into such a list. The whole list exists before any output is opened. Entries are
 * then added one after another to a ".part" file, which is closed and only afterwards renamed over
 * the requested path. The first failure ends the run and removes the partial file, so an archive
 * already at that path stays until a complete one replaces it.
 */
#include "os/store/ZipArchive.h"

#include "os/store/ZipFileIO.h"

#include <zip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace os::store {

namespace {

constexpr uLong kMadeByUnix = uLong(3) << 8 | 20;  // host Unix, zip 2.0

Error writeError(const QString& message, const QString& entry = {}) {
    QVariantMap info{{kLocalizedDescriptionKey, message}};
    // Errors about the archive as a whole pass no entry, and the null default then leaves the key
    // out.
    if (!entry.isNull())
        info.insert(ZipArchive::kEntryNameKey, entry);
    return Error(ZipArchive::kErrorDomain, ZipArchive::WriteFailed, info);
}

zip_fileinfo entryInfo(mode_t mode, bool msDosFolder) {
    zip_fileinfo info{};
    const QDateTime now = QDateTime::currentDateTime();
    info.tmz_date.tm_sec = uInt(now.time().second());
    info.tmz_date.tm_min = uInt(now.time().minute());
    info.tmz_date.tm_hour = uInt(now.time().hour());
    info.tmz_date.tm_mday = uInt(now.date().day());
    // QDate counts months from 1 and tm_mon from 0, so March is stored as 2.
    info.tmz_date.tm_mon = uInt(now.date().month() - 1);
    info.tmz_date.tm_year = uInt(now.date().year());
    // The upper 16 bits hold the Unix mode, the low byte the MS-DOS attributes, where 0x10 marks a
    // directory. A folder with mode 040755 gives 0x41ED0010.
    info.external_fa = uLong(mode) << 16 | (msDosFolder ? 0x10 : 0);
    return info;
}

std::optional<Error> addEntry(zipFile archive, const ZipEntry& entry) {
    QByteArray name = entry.name.toUtf8();
    mode_t mode = S_IFREG | 0644;
    int method = Z_DEFLATED;
    if (entry.kind == ZipEntry::Kind::Folder) {
        // Zip readers tell a folder by its trailing slash, so "logs" is stored as "logs/".
        if (!name.endsWith('/'))
            name.append('/');
        mode = S_IFDIR | 0755;
        method = 0;
    } else if (entry.kind == ZipEntry::Kind::SymLink) {
        mode = S_IFLNK | 0777;
        method = 0;
    }
    QFile source(entry.sourcePath);
    if (!entry.sourcePath.isEmpty() && !source.open(QIODevice::ReadOnly))
        return writeError(QStringLiteral("The file to add cannot be read."), entry.name);
    // Whether the entry gets zip64 fields has to be settled before its first byte is written, so
    // the size at opening decides: 4294967295 bytes or more switches them on.
    const int zip64 = source.isOpen() && source.size() >= qint64(0xffffffffLL) ? 1 : 0;
    const zip_fileinfo info = entryInfo(mode, entry.kind == ZipEntry::Kind::Folder);
    // Flag 0x800: the name is UTF-8.
    if (zipOpenNewFileInZip4_64(archive, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                method ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, kMadeByUnix, 0x800, zip64) != ZIP_OK)
        return writeError(QStringLiteral("The entry cannot be added."), entry.name);
    bool written = entry.data.isEmpty() ||
                   zipWriteInFileInZip(archive, entry.data.constData(), unsigned(entry.data.size())) == ZIP_OK;
    if (source.isOpen()) {
        QByteArray piece(1 << 16, Qt::Uninitialized);
        qint64 got = 0;
        while (written && (got = source.read(piece.data(), piece.size())) > 0)
            written = zipWriteInFileInZip(archive, piece.constData(), unsigned(got)) == ZIP_OK;
        // read() ends the loop with 0 at the end of the file and with -1 on an error, so only a
        // final 0 means the whole file went in.
        written = written && got == 0;
    }
    // The close comes first in the condition so that it also runs after a failed write; the entry
    // is still open in the archive at that point.
    if (zipCloseFileInZip(archive) != ZIP_OK || !written)
        return writeError(QStringLiteral("The entry cannot be written."), entry.name);
    return std::nullopt;
}

// Entries of the tree under `folder`, names relative to `root`, sorted.
bool collectEntries(const QString& root, const QString& folder, QList<ZipEntry>& entries) {
    const QFileInfoList items = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& item : items) {
        const QString name = QDir(root).relativeFilePath(item.filePath());
        // Links are tested before folders and files because isDir() and isFile() follow them.
        // Otherwise a link to a parent folder would be descended into again and again.
        if (item.isSymLink()) {
            std::vector<char> target(4096);
            const ssize_t size = ::readlink(QFile::encodeName(item.filePath()).constData(), target.data(),
                                            target.size());
            // readlink() cuts a long target without saying so, so a result that fills all 4096
            // bytes is treated as incomplete.
            if (size < 0 || size_t(size) >= target.size())
                return false;
            entries.append(ZipEntry::symLink(name, QFile::decodeName(QByteArray(target.data(), int(size)))));
        } else if (item.isDir()) {
            // The folder's own entry precedes its content, and it also keeps an empty folder in
            // the archive.
            entries.append(ZipEntry::folder(name));
            if (!collectEntries(root, item.filePath(), entries))
                return false;
        } else if (item.isFile()) {
            QFile file(item.filePath());
            if (!file.open(QIODevice::ReadOnly))
                return false;
            entries.append(ZipEntry::file(name, file.readAll()));
        }
    }
    return true;
}

}  // namespace

std::optional<Error> ZipArchive::create(const QString& archivePath, const QList<ZipEntry>& entries) {
    // Written beside the target and renamed over it once complete.
    const QString partial = archivePath + QStringLiteral(".part");
    zlib_filefunc64_def functions;
    zipio::fillQFileFunctions(&functions);
    // minizip hands this pointer unchanged to the open callback, which reads it as a QString, so
    // `partial` must not be passed as encoded text.
    zipFile archive = zipOpen2_64(&partial, APPEND_STATUS_CREATE, nullptr, &functions);
    if (!archive)
        return writeError(QStringLiteral("The archive cannot be created."));
    std::optional<Error> error;
    for (const ZipEntry& entry : entries) {
        if ((error = addEntry(archive, entry)))
            break;
    }
    // Closing also releases the handle, so it happens after a failed entry too; the earlier error
    // is the one reported.
    if (zipClose(archive, nullptr) != ZIP_OK && !error)
        error = writeError(QStringLiteral("The archive cannot be completed."));
    if (!error && ::rename(QFile::encodeName(partial).constData(), QFile::encodeName(archivePath).constData()) != 0)
        error = writeError(QStringLiteral("The archive cannot take its place."));
    if (error)
        QFile::remove(partial);
    return error;
}

std::optional<Error> ZipArchive::createFromFolder(const QString& folder, const QString& archivePath) {
    if (!QFileInfo(folder).isDir())
        return writeError(QStringLiteral("The folder to archive does not exist."));
    QList<ZipEntry> entries;
    if (!collectEntries(folder, folder, entries))
        return writeError(QStringLiteral("The folder cannot be read."));
    return create(archivePath, entries);
}

}  // namespace os::store
