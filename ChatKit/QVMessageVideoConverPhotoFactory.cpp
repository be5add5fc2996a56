/*
 * Gets a movie's first picture through a function looked up by name in the codecs' module. One
 * method reports a failed lookup as an error; the other logs that error and returns a null image,
 * so its callers see a single kind of missing cover.
 */
#include "ChatKit/QVMessageVideoConverPhotoFactory.h"

#include "ChatKit/QVCodecsModule.h"

#include <QImage>
#include <QtDebug>

std::variant<os::Image, os::Error> QVMessageVideoConverPhotoFactory::coverOfVideo(const QString& videoPath) {
    std::variant<void*, os::Error> entry = chatKitCodecsEntry(kChatKitVideoFirstPictureEntry);
    // The lookup comes before the empty-path test, so a missing module is reported even when there
    // is no path.
    if (const os::Error* missing = std::get_if<os::Error>(&entry))
        return *missing;
    if (videoPath.isEmpty())
        return os::Image();
    using FirstPicture = bool (*)(const QString&, QImage*);
    QImage picture;
    // The entry is a bare pointer without a type: the alias must match the module's function
    // exactly.
    if (!reinterpret_cast<FirstPicture>(std::get<void*>(entry))(videoPath, &picture))
        return os::Image();
    return os::Image(picture);
}

os::Image QVMessageVideoConverPhotoFactory::videoConverPhotoWithVideoPath(const QString& videoPath) {
    std::variant<os::Image, os::Error> cover = coverOfVideo(videoPath);
    if (const os::Error* error = std::get_if<os::Error>(&cover)) {
        // The message goes out without its cover; why is said once per video.
        qWarning().noquote() << "No video cover:" << error->localizedDescription();
        return {};
    }
    return std::get<os::Image>(cover);
}
