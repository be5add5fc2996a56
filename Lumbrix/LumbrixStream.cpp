/*
 * Works out which addresses a stream can be played from and switches a live stream between picture
 * and sound only. sourcePathFor() lists the given address first and derived ones after it, while
 * localFileFor() swaps an address for a downloaded copy if one is on the disk. hideCamera() and
 * showCamera() add or remove a query item in the player's path and reconnect, using
 * cameraOffPath() and cameraOnPath(), where an empty result means the path stays as it is.
 */
#include "Lumbrix/LumbrixStream.h"

#include "Lumbrix/LumbrixConfig.h"
#include "Lumbrix/LumbrixOfflineCopy.h"
#include "Lumbrix/LumbrixTools.h"

#include <QFileInfo>

namespace {

// A recorded section "<name>-<x>.mp4" or "<name>-<x>-<n>.mp4" is also kept
// as the HLS playlist "<name>/1" or "<name>/<n>" beside it.
QString recordedAlternative(const QString& path) {
    // Only the last path segment is taken apart. "r/abc-0.mp4" gives "r/abc/1/index.m3u8", and
    // "r/abc-0-3.mp4?t=9" gives "r/abc/3/index.m3u8?t=9": the number ends at the first dot and the
    // query is carried over. Any other count of dashes has no alternative.
    QStringList segments = path.split(QLatin1Char('/'));
    const QStringList dashes = segments.last().split(QLatin1Char('-'));
    QString playlist;
    if (dashes.size() == 2)
        playlist = dashes.at(0) + QStringLiteral("/1");
    else if (dashes.size() == 3)
        playlist = dashes.at(0) + QLatin1Char('/') + dashes.at(2).section(QLatin1Char('.'), 0, 0);
    else
        return {};
    segments.removeLast();
    const QString base = segments.join(QLatin1Char('/'));
    const QString last = dashes.last();
    if (last.contains(QLatin1Char('?')))
        return base + QLatin1Char('/') + playlist + QStringLiteral("/index.m3u8?") +
               last.mid(last.lastIndexOf(QLatin1Char('?')) + 1);
    return base + QLatin1Char('/') + playlist + QStringLiteral("/index.m3u8");
}

// A live rtmp stream is also pulled as HTTP-FLV and as HLS.
QStringList liveAlternatives(const QString& path) {
    const int scheme = path.indexOf(QStringLiteral("://"));
    if (scheme < 0)
        return {};
    const QString rest = path.mid(scheme + 3);
    const QStringList segments = rest.split(QLatin1Char('/'));
    const QString host = segments.first();
    // The tail is the address without its first host label, so another label can be put in front:
    // "a.b.c/live/r" leaves ".b.c/live/r".
    QString tail;
    for (const QString& label : host.split(QLatin1Char('.')).mid(1))
        tail += QLatin1Char('.') + label;
    for (const QString& segment : segments.mid(1))
        tail += QLatin1Char('/') + segment;
    // On the second pull host the FLV address differs by its host label alone and gets no ".flv"
    // suffix. Other hosts keep their name for FLV and change it only for HLS, whose playlist also
    // has a different file name.
    if (host == LumbrixConfig::secondPullHost())
        return {QStringLiteral("http://") + LumbrixConfig::secondFlvHostLabel() + tail,
                QStringLiteral("http://") + LumbrixConfig::secondHlsHostLabel() + tail + QStringLiteral("/index.m3u8")};
    return {QStringLiteral("http://%1.flv").arg(rest),
            QStringLiteral("http://") + LumbrixConfig::hlsHostLabel() + tail + QStringLiteral("/playlist.m3u8")};
}

// "<base>video/<n>/index.m3u8" is kept as "<base>video-client-<n>.mp4".
QString sectionFileName(const QString& address, const QString& folder) {
    const QString marker = folder + QLatin1Char('/');
    // downloadedMediaName() calls this only after finding the same marker in the address, so the
    // index is not negative.
    const int at = address.indexOf(marker);
    const QString base = address.left(at);
    const QString number = address.mid(at + marker.size()).section(QLatin1Char('/'), 0, 0);
    // All values go into one arg() call, so a "%1" inside the address is not taken for a
    // placeholder. "p/video/2/index.m3u8" becomes "p/video-client-2.mp4".
    return number.isEmpty() ? QStringLiteral("%1%2-client.mp4").arg(base, folder)
                            : QStringLiteral("%1%2-client-%3.mp4").arg(base, folder, number);
}

// contains() is true for an empty string, so without the first test an unset host would match
// every path.
bool containsHost(const QString& path, const QString& host) { return !host.isEmpty() && path.contains(host); }

// "r" becomes "r?item" and "r?k=1" becomes "r?k=1&item".
QString withItem(const QString& path, const QString& item) {
    return path + (path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + item;
}

}  // namespace

QStringList LumbrixStream::sourcePathFor(const QString& path, bool isPlayback) {
    if (path.isEmpty())
        return {};
    QStringList sources{path};
    // A recorded path that is already a playlist, or a live path that carries a query, is returned
    // alone.
    if (isPlayback) {
        if (!path.contains(QStringLiteral("m3u8")))
            if (const QString alternative = recordedAlternative(path); !alternative.isEmpty())
                sources << alternative;
    } else if (!path.contains(QLatin1Char('?'))) {
        sources << liveAlternatives(path);
    }
    return sources;
}

QString LumbrixStream::downloadedMediaName(const QString& address) {
    // An address with a query after ".m3u8" does not end that way and keeps its name.
    if (!address.endsWith(QStringLiteral(".m3u8")))
        return address;
    if (address.contains(QStringLiteral("video/")))
        return sectionFileName(address, QStringLiteral("video"));
    if (address.contains(QStringLiteral("desktop/")))
        return sectionFileName(address, QStringLiteral("desktop"));
    return address;
}

QString LumbrixStream::localFileFor(const QString& address, const QString& offlineFolder, const QString& playbackID,
                                    const QString& domain) {
    const QString folder = LumbrixOfflineCopy::classFolder(offlineFolder, playbackID);
    if (folder.isEmpty() || address.isEmpty())
        return address;
    const QString name = downloadedMediaName(address);
    // The current naming is tried before the older one, so it wins when both copies exist. With
    // neither on the disk the address comes back unchanged and is played from the network.
    const QString byKey = LumbrixOfflineCopy::mediaFilePath(offlineFolder, playbackID, name, domain);
    if (QFileInfo(byKey).isFile())
        return byKey;
    // Copies made before the names left the host out: the whole plain-http address.
    QString whole = name;
    // The older name is the hash of the address with http as scheme and without its query, so both
    // steps must come before hashing.
    whole.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    whole = whole.section(QLatin1Char('?'), 0, 0);
    const QString byAddress = folder + QLatin1Char('/') + LumbrixTools::MD5Hash(whole) + QStringLiteral(".mp4");
    if (QFileInfo(byAddress).isFile())
        return byAddress;
    return address;
}

bool LumbrixStream::hasNoPictureItem(const QString& path) {
    return path.contains(kOnlyAudio) || path.contains(kOnlyVideo);
}

QString LumbrixStream::cameraOffPath(const QString& path) {
    if (hasNoPictureItem(path))
        return {};
    if (containsHost(path, LumbrixConfig::firstPullHost()))
        return withItem(path, kOnlyAudio);
    // The second host must occur exactly once; a path that names it again, for instance inside its
    // query, is left alone.
    if (const QString second = LumbrixConfig::secondPullHost(); !second.isEmpty() && path.count(second) == 1)
        return withItem(path, kOnlyVideo);
    return {};
}

QString LumbrixStream::cameraOnPath(const QString& path) {
    if (!path.startsWith(QStringLiteral("rtmp://")) || !hasNoPictureItem(path))
        return {};
    const int question = path.indexOf(QLatin1Char('?'));
    if (question < 0)
        return {};
    // Whole items are compared, so the other parameters survive in their order: "r?k=1&item"
    // becomes "r?k=1". If nothing is left, the question mark goes too.
    QStringList items = path.mid(question + 1).split(QLatin1Char('&'));
    items.removeAll(kOnlyAudio);
    items.removeAll(kOnlyVideo);
    const QString base = path.left(question);
    return items.isEmpty() ? base : base + QLatin1Char('?') + items.join(QLatin1Char('&'));
}

void LumbrixStream::hideCamera() {
    // The local copy keeps the player alive through the calls below, even if m_media is replaced
    // meanwhile.
    const std::shared_ptr<LumbrixStreamMedia> player = m_media;
    if (!player)
        return;
    // The quality count starts again on each call, even when the checks below then leave the
    // picture as it is.
    player->setQualityCount(0);
    if (player->isPlayback() || hasNoPictureItem(player->path()))
        return;
    if (!player->videoEnable() || !player->isPictureVisible())
        return;
    if (const QString next = cameraOffPath(player->path()); !next.isEmpty()) {
        // The path must change before reconnect(), so that the new connection is made with it.
        player->setPath(next);
        player->setReconnecting(false);
        player->reconnect();
    }
    // Reached also when no sound-only path exists for the host; the picture is then hidden without
    // a reconnect.
    player->cameraHide();
}

void LumbrixStream::showCamera() {
    const std::shared_ptr<LumbrixStreamMedia> player = m_media;
    if (!player)
        return;
    player->setQualityCount(0);
    // The mirror of hideCamera(): it acts only on a live path that carries one of the two items,
    // and only while the picture is not visible, so repeated calls do not reconnect again.
    if (player->isPlayback() || !hasNoPictureItem(player->path()))
        return;
    if (!player->videoEnable() || player->isPictureVisible())
        return;
    if (const QString next = cameraOnPath(player->path()); !next.isEmpty()) {
        player->setPath(next);
        player->setReconnecting(false);
        player->reconnect();
    }
    player->cameraShow();
}
