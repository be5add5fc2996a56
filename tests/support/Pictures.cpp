/*
 * Paints a picture of one colour in memory and encodes it as PNG without touching the disk.
 */
#include "tests/support/Pictures.h"

#include <QBuffer>
#include <QImage>

namespace tltest {

QByteArray pngOf(int width, int height, const QColor& color) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

}  // namespace tltest
