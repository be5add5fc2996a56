#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

// The chapter list's thumbnails on disk: one file per image address in
// "<caches>/ImageCaches", named by the lower-case MD5 of the address, holding
// the bytes as downloaded. A class download leaves its copy under the
// upper-case form of the same name, so a look-up reads either. Blocking file
// work: callers run it on a background queue.
namespace ChapterThumbnailCache {

// A thumbnail counts as fresh for this long after it was written.
inline constexpr std::chrono::seconds kFreshness{7200};

QString folder();
// The file a key is written to in `folder` (lower-case MD5 name).
QString pathFor(const QString& key, const QString& folder);
// The file a class download writes for a key (upper-case MD5 name).
QString downloadedPathFor(const QString& key, const QString& folder);

// Writes the bytes atomically under the key, creating the folder privately;
// false when it could not.
bool save(const QByteArray& data, const QString& key, const QString& folder);
// The modification time of the key's file (the written one, else the
// downloaded one); nothing when neither is there.
std::optional<std::chrono::system_clock::time_point> modificationTime(const QString& key, const QString& folder);
// The bytes of the key's file when it was written at most `maxAge` ago by
// the wall clock (os::clock::wallNow()), the written name first; else nothing.
std::optional<QByteArray> freshData(const QString& key, std::chrono::seconds maxAge, const QString& folder);

}  // namespace ChapterThumbnailCache
