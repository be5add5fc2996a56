#pragma once

#include "Lumbrix/LumbrixStreamMedia.h"

#include <QString>
#include <QStringList>

#include <memory>

// The stream manager: switches the teacher's camera of a live class off and
// on by adding a no-picture item to the address's query (or taking it away)
// and reconnecting. With it, the address rules the player wrapper applies:
// the alternatives of an address and the local file of a downloaded class.
class LumbrixStream {
public:
    // Query items that ask the pull hosts for a stream without picture.
    static inline const QString kOnlyAudio = QStringLiteral("only-audio=1");
    static inline const QString kOnlyVideo = QStringLiteral("only-video=1");

    std::shared_ptr<LumbrixStreamMedia> media() const { return m_media; }
    void setMedia(std::shared_ptr<LumbrixStreamMedia> media) { m_media = std::move(media); }

    // Camera off: the address gains a no-picture item and the player
    // reconnects; "cameraHide" goes to the driver. Only the quality count is
    // reset for a recorded class, an address that has no picture already,
    // or a camera that is not shown.
    void hideCamera();
    // Camera on: the no-picture item leaves an rtmp address and the player
    // reconnects; "cameraShow" goes to the driver.
    void showCamera();

    // `path` followed by its alternative addresses (empty for an empty path).
    static QStringList sourcePathFor(const QString& path, bool isPlayback);
    // The downloaded file of `address` in the class folder of `playbackID`
    // inside `offlineFolder` when one is there, else `address` itself.
    // `domain` is the provider's domain of the offline copy's names.
    static QString localFileFor(const QString& address, const QString& offlineFolder, const QString& playbackID,
                                const QString& domain);
    // The media name a downloaded class keeps for `address`: a camera or
    // desktop playlist maps to its mp4 section, anything else to itself.
    static QString downloadedMediaName(const QString& address);
    // The address camera off connects to, or empty when it does not reconnect.
    static QString cameraOffPath(const QString& path);
    // The address camera on connects to, or empty when it does not reconnect.
    static QString cameraOnPath(const QString& path);
    static bool hasNoPictureItem(const QString& path);

private:
    std::shared_ptr<LumbrixStreamMedia> m_media;
};
