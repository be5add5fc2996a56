#pragma once

#include "os/foundation/Error.h"
#include "os/ui/Image.h"

#include <QString>

#include <variant>

// The cover picture of a video message: the movie's first picture, made in
// the chat kit's codecs' module (QVCodecsModule.h).
class QVMessageVideoConverPhotoFactory {
public:
    // The picture at time 0 of the movie at `videoPath`, turned as the
    // movie's display matrix asks; null for no path or when the file gives
    // no picture (unreadable, no video track, no frame decodes), and when
    // the module cannot be loaded (then logged as a warning).
    static os::Image videoConverPhotoWithVideoPath(const QString& videoPath);
    // The same, with the module's absence as an error (kModuleErrorDomain).
    static std::variant<os::Image, os::Error> coverOfVideo(const QString& videoPath);
};
