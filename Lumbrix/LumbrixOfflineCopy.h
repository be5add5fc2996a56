#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What a downloaded recorded class is: the files its description names, how
// each file is kept, and where every piece of the copy lies. Pure functions:
// the offline folder, the hosts and the domain are given by the caller.
//
// A playback id names a folder, so it must be a single path component (not
// empty, ".", "..", nor holding "/", "\" or NUL): every path below is empty
// for any other id.
namespace LumbrixOfflineCopy {

enum class FileKind { Media, Thumbnail, Page };

struct FileList {
    QStringList files;  // in download order, repeats kept
    QStringList media;  // the media files among them
};

// A description reply is accepted when its "code" (number or text) is 0 or absent.
bool acceptsDescription(const QJsonObject& reply);

// The files of a class: its thumbnail, its own playback page and those of
// its "playList" on `openPlatformHost`, "data", "ppt" and "static", then the
// first address of each "video" element.
FileList fileList(const QJsonObject& description, const QString& accessToken, const QString& openPlatformHost);

FileKind kindOf(const QString& url, const QStringList& media);

// The name a media file and its resume record are made from: the path after
// the provider's host ("." + `domain` + "/"), or host and path for other
// hosts, without the query.
QString fileKey(const QString& url, const QString& domain);

bool isValidPlaybackID(const QString& playbackID);

QString classFolder(const QString& offlineFolder, const QString& playbackID);
// Beside the offline folder: its path with "resource" and the id appended.
QString descriptionCacheFile(const QString& offlineFolder, const QString& playbackID);
QString mediaFilePath(const QString& offlineFolder, const QString& playbackID, const QString& url,
                      const QString& domain);
QString resumeRecordFolder(const QString& offlineFolder, const QString& playbackID);
QString resumeRecordPath(const QString& offlineFolder, const QString& playbackID, const QString& url,
                         const QString& domain);
QString responseBodyPath(const QString& offlineFolder, const QString& playbackID, const QString& cacheKey);
QString classDatabasePath(const QString& offlineFolder, const QString& playbackID);
QString listDatabasePath(const QString& offlineFolder);
// The classroom image cache's copy of a thumbnail, under `cachesFolder`.
QString thumbnailCopyPath(const QString& cachesFolder, const QString& thumbnailUrl);

}  // namespace LumbrixOfflineCopy
