#pragma once

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace hvkit {

// A picture made from the core's raw video pixels, or why none was made.
struct FrameImage {
    QImage image;   // null when `error` says why
    QString error;  // empty on success
};

// The core's picture of `width` x `height` pixels of three bytes each (red,
// green, blue), rows top to bottom, each row exactly 3 x width bytes, as an
// opaque 32-bit image (bytes red, green, blue, 255) whose first row is the
// picture's top row. `size` is the byte count delivered: a delivery shorter
// than the picture, or with a zero side, makes no image. The live and the
// recorded video views both draw through it.
FrameImage imageFromRgb24(const uint8_t* data, size_t size, int width, int height);

}  // namespace hvkit
