#pragma once

#include "os/ui/Image.h"

#include <QString>

// The cover picture of a video message: the movie's first picture.
class QVMessageVideoConverPhotoFactory {
public:
    // The picture at time 0 of the movie at `videoPath`, turned as the
    // movie's display matrix asks; null for no path or when the file gives
    // no picture (unreadable, no video track, no frame decodes).
    static os::Image videoConverPhotoWithVideoPath(const QString& videoPath);
};
