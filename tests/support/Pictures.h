#pragma once

#include <QByteArray>
#include <QColor>

namespace tltest {

// A PNG of one colour, `width` x `height` pixels: a picture for an image
// server or a cache to hand out.
QByteArray pngOf(int width, int height, const QColor& color = Qt::blue);

}  // namespace tltest
