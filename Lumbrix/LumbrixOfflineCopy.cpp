/*
 * Works out what belongs to a downloaded class and where each piece is kept. fileList() flattens a
 * description into addresses and marks the media ones, which kindOf() then recognises by that
 * list. The path functions build on classFolder(), which refuses ids that are not plain folder
 * names, and they pass its empty answer on instead of making a path from the file system's root.
 * File names are MD5 hashes, of fileKey() for media and of the full key or address for other
 * files.
 */
#include "Lumbrix/LumbrixOfflineCopy.h"

#include "Lumbrix/LumbrixTools.h"
#include "Lumbrix/LumbrixUrlManager.h"

#include <QJsonArray>

namespace LumbrixOfflineCopy {
namespace {

QString beforeQuery(const QString& text) { return text.section(QLatin1Char('?'), 0, 0); }

void appendStrings(const QJsonValue& list, QStringList& out) {
    for (const QJsonValue& item : list.toArray())
        if (item.isString())
            out << item.toString();
}

}  // namespace

bool acceptsDescription(const QJsonObject& reply) {
    const QJsonValue code = reply.value(QStringLiteral("code"));
    // Only an absent code counts as success; a JSON null is present and falls through to the
    // refusal at the end. Text such as " 0 " passes, while an empty text fails the conversion.
    if (code.isUndefined())
        return true;
    if (code.isDouble())
        return code.toDouble() == 0;
    if (code.isString()) {
        bool ok = false;
        const int value = code.toString().trimmed().toInt(&ok);
        return ok && value == 0;
    }
    return false;
}

FileList fileList(const QJsonObject& description, const QString& accessToken, const QString& openPlatformHost) {
    FileList list;
    if (const QJsonValue thumb = description.value(QStringLiteral("thumb")); thumb.isString())
        list.files << thumb.toString();
    list.files << LumbrixUrlManager::playbackPageAt(openPlatformHost, accessToken);
    for (const QJsonValue& entry : description.value(QStringLiteral("playList")).toArray())
        list.files << LumbrixUrlManager::playbackPageAt(openPlatformHost,
                                                      entry.toObject().value(QStringLiteral("access_token")).toString());
    for (const char* key : {"data", "ppt", "static"})
        appendStrings(description.value(QLatin1String(key)), list.files);
    // An element is either an address or a list of them: "a" and ["a", "b"] both give "a".
    // Anything else is skipped. The address goes into both lists because kindOf() knows media only
    // by membership.
    for (const QJsonValue& element : description.value(QStringLiteral("video")).toArray()) {
        QString address;
        if (element.isString())
            address = element.toString();
        else if (const QJsonArray addresses = element.toArray(); !addresses.isEmpty() && addresses.first().isString())
            address = addresses.first().toString();
        if (address.isEmpty())
            continue;
        list.files << address;
        list.media << address;
    }
    return list;
}

FileKind kindOf(const QString& url, const QStringList& media) {
    // Tested first, so a video whose address happens to contain "thumb" is still media.
    if (media.contains(url))
        return FileKind::Media;
    if (url.contains(QStringLiteral("_s.jpg")) || url.contains(QStringLiteral("thumb")))
        return FileKind::Thumbnail;
    return FileKind::Page;
}

QString fileKey(const QString& url, const QString& domain) {
    const QStringList halves = url.split(QStringLiteral("//"));
    if (halves.size() < 2)
        return beforeQuery(url);
    const QString hostAndPath = halves.last();
    const QString domainText = QLatin1Char('.') + domain + QLatin1Char('/');
    QStringList parts = hostAndPath.split(domainText);
    if (parts.size() == 1)
        return beforeQuery(hostAndPath);
    // Only the host part is dropped; joining with the same text restores any later occurrence of
    // it inside the path.
    parts.removeFirst();
    return beforeQuery(parts.join(domainText));
}

bool isValidPlaybackID(const QString& playbackID) {
    // The id is joined to the offline folder unchanged, so ".." would climb to its parent and a
    // slash would reach some other folder.
    return !playbackID.isEmpty() && playbackID != QStringLiteral(".") && playbackID != QStringLiteral("..") &&
           !playbackID.contains(QLatin1Char('/')) && !playbackID.contains(QLatin1Char('\\')) &&
           !playbackID.contains(QChar(0));
}

QString classFolder(const QString& offlineFolder, const QString& playbackID) {
    if (!isValidPlaybackID(playbackID) || offlineFolder.isEmpty())
        return {};
    return offlineFolder + QLatin1Char('/') + playbackID;
}

QString descriptionCacheFile(const QString& offlineFolder, const QString& playbackID) {
    if (!isValidPlaybackID(playbackID) || offlineFolder.isEmpty())
        return {};
    // There is no separator on purpose of the layout: folder "/a/off" and id "7" give
    // "/a/offresource7", outside the class folder.
    return offlineFolder + QStringLiteral("resource") + playbackID;
}

QString mediaFilePath(const QString& offlineFolder, const QString& playbackID, const QString& url,
                      const QString& domain) {
    const QString folder = classFolder(offlineFolder, playbackID);
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + LumbrixTools::MD5Hash(fileKey(url, domain)) + QStringLiteral(".mp4");
}

QString resumeRecordFolder(const QString& offlineFolder, const QString& playbackID) {
    const QString folder = classFolder(offlineFolder, playbackID);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/videoTmp");
}

QString resumeRecordPath(const QString& offlineFolder, const QString& playbackID, const QString& url,
                         const QString& domain) {
    const QString folder = resumeRecordFolder(offlineFolder, playbackID);
    // The hash is the one mediaFilePath() uses for the same address, so a media file and its
    // resume record can be matched by name.
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + LumbrixTools::MD5Hash(fileKey(url, domain));
}

QString responseBodyPath(const QString& offlineFolder, const QString& playbackID, const QString& cacheKey) {
    const QString folder = classFolder(offlineFolder, playbackID);
    // The key is hashed whole, query included. LumbrixOfflineServer hashes its lookup keys the
    // same way to find these bodies.
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + LumbrixTools::MD5Hash(cacheKey);
}

QString classDatabasePath(const QString& offlineFolder, const QString& playbackID) {
    const QString folder = classFolder(offlineFolder, playbackID);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/offline.sqlite");
}

QString listDatabasePath(const QString& offlineFolder) {
    // The fixed name passes the id check, so the result is empty only when the offline folder is.
    return classDatabasePath(offlineFolder, QStringLiteral("downloadData"));
}

QString thumbnailCopyPath(const QString& cachesFolder, const QString& thumbnailUrl) {
    return cachesFolder + QStringLiteral("/ImageCaches/") + LumbrixTools::MD5Hash(thumbnailUrl);
}

}  // namespace LumbrixOfflineCopy
