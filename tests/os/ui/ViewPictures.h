#pragma once

#include "os/ui/View.h"

#include <QColor>
#include <QImage>

namespace uitest {

// A picture of `view` at the screen's scale, opaque, so two pictures of
// the same drawing compare equal pixel for pixel.
inline QImage pictureOf(os::View& view) { return view.snapshot().convertToFormat(QImage::Format_RGB32); }

// The pixels that are not `background`.
inline int inkOf(const QImage& image, QRgb background = qRgb(255, 255, 255)) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixel(x, y) != background;
    }
    return ink;
}

}  // namespace uitest
