/*
 * Stores image bytes in one file per key and reads them back by age. Saving and looking up share
 * no state in memory: the MD5 of the key gives the file name and the file's modification time is
 * the age, so saving a key again makes it fresh again. Look-ups try the name that save writes
 * before the name a class download leaves, and age limits apply to the first alone.
 */
#include "LumbrixClassroom/ChapterThumbnailCache.h"
#include "LumbrixClassroom/LumbrixClassroomLog.h"

#include "LumbrixClassroom/LumbrixUtils.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Paths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

std::optional<std::chrono::system_clock::time_point> modifiedAt(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(info.lastModified().toMSecsSinceEpoch()));
}

std::optional<QByteArray> freshFile(const QString& path, std::chrono::seconds maxAge) {
    const auto modified = modifiedAt(path);
    // The largest seconds value means no age limit and is tested first, because converting it to
    // the clock's finer ticks for the comparison would overflow. With a limit of 7200, a file 7200
    // seconds old still passes and one 7201 seconds old does not.
    if (!modified || (maxAge != std::chrono::seconds::max() && os::clock::wallNow() - *modified > maxAge))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
}  // namespace

namespace ChapterThumbnailCache {

QString folder() { return os::paths::cachesDir() + QStringLiteral("/ImageCaches"); }

QString pathFor(const QString& key, const QString& folder) {
    return folder + QLatin1Char('/') + LumbrixUtils::md5(key);
}

QString downloadedPathFor(const QString& key, const QString& folder) {
    return folder + QLatin1Char('/') + LumbrixUtils::md5(key).toUpper();
}

bool save(const QByteArray& data, const QString& key, const QString& folder) {
    const QString path = pathFor(key, folder);
    // The folder must exist before the file can be written, and the short-circuit skips the write
    // when the folder cannot be made.
    if (!os::paths::makePrivateDir(folder) || !os::paths::writePrivateFile(path, data)) {
        qCWarning(lcClassroom) << "could not keep a thumbnail in" << folder;
        return false;
    }
    return true;
}

std::optional<std::chrono::system_clock::time_point> modificationTime(const QString& key, const QString& folder) {
    if (auto written = modifiedAt(pathFor(key, folder)))
        return written;
    return modifiedAt(downloadedPathFor(key, folder));
}

std::optional<QByteArray> freshData(const QString& key, std::chrono::seconds maxAge, const QString& folder) {
    if (auto written = freshFile(pathFor(key, folder), maxAge))
        return written;
    // A class download's copy belongs to that class and never goes stale:
    // it is what shows the thumbnails of a downloaded class offline.
    return freshFile(downloadedPathFor(key, folder), std::chrono::seconds::max());
}

}  // namespace ChapterThumbnailCache
