#pragma once

#include "os/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace os::store {

// One entry of an archive to write.
struct ZipEntry {
    enum class Kind { File, Folder, SymLink };

    QString name;      // path inside the archive, "/"-separated
    QByteArray data;   // a file's bytes; a link's target text
    Kind kind = Kind::File;
    QString sourcePath;  // when set: a file whose bytes are read from here while writing


    static ZipEntry file(QString name, QByteArray data) { return {std::move(name), std::move(data), Kind::File, {}}; }
    // A file added by path: read in pieces while the archive is written, so
    // large logs never sit in memory; sizes beyond 4 GiB get zip64 fields.
    static ZipEntry fileAtPath(QString name, QString path) {
        return {std::move(name), {}, Kind::File, std::move(path)};
    }
    static ZipEntry folder(QString name) { return {std::move(name), {}, Kind::Folder, {}}; }
    static ZipEntry symLink(QString name, const QString& target) {
        return {std::move(name), target.toUtf8(), Kind::SymLink, {}};
    }
};

// Zip archives: extraction into a folder and creation.
//
// Archive paths go through QFile, so an archive may be a Qt resource
// (":/bundles/iOS.zip").
//
// Extraction never writes outside its target: entries with absolute
// paths or ".." components are refused, nothing is written through a
// symbolic link, and a link entry must lead to something inside the
// extracted tree. The archive is extracted into a staged sibling folder
// that replaces the target only when the whole archive came out, so a
// failed extraction leaves the target exactly as it was. Extracted
// folders are private (0700), files 0600.
class ZipArchive {
public:
    ZipArchive() = delete;

    static inline const QString kErrorDomain = QStringLiteral("os.store.ZipArchive");
    enum ErrorCode {
        CannotOpen = 1,   // the archive cannot be read as a zip file
        Corrupt = 2,      // an entry does not inflate or fails its checksum
        UnsafeEntry = 3,  // an entry would land outside the target
        Unsupported = 4,  // an encrypted entry
        WriteFailed = 5,  // the file system refused a write
        SwapFailed = 6,   // the staged folder could not take the target's place
    };
    // User-info key naming the entry an error is about.
    static inline const QString kEntryNameKey = QStringLiteral("entry");

    // Replaces `destination` (created when missing) with the archive's
    // content; files the archive lacks are gone afterwards.
    static std::optional<Error> extractReplacing(const QString& archivePath, const QString& destination);
    // Extracts over a copy of `destination` and puts the copy in its place:
    // the archive's files replace those of the same name, files the
    // archive lacks stay.
    static std::optional<Error> extractOver(const QString& archivePath, const QString& destination);

    // The names of the archive's entries in archive order.
    static std::optional<QStringList> entryNames(const QString& archivePath, std::optional<Error>* error = nullptr);

    // Writes an archive of `folder`'s content (names relative to it;
    // folders as entries of their own, links as links), replacing
    // `archivePath` only when complete.
    static std::optional<Error> createFromFolder(const QString& folder, const QString& archivePath);
    // Writes an archive of exactly `entries`, names unchecked (tests use
    // it to build hostile archives).
    static std::optional<Error> create(const QString& archivePath, const QList<ZipEntry>& entries);
};

}  // namespace os::store
