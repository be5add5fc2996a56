#include "os/ui/Image.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A resizable picture drawn with antialiasing on (as views draw) at places
// that fall between pixels shows no seam where its pieces meet.
TEST(ResizableImageSeams, PiecesMeetWithoutASeamBetweenPixels) {
    QImage pixels(16, 16, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(QColor(20, 160, 20));
    for (auto mode : {os::Image::ResizingMode::Stretch, os::Image::ResizingMode::Tile}) {
        const os::Image image = os::Image(pixels, 2.0).resizableImageWithCapInsets({2.3, 2.7, 3.1, 1.9}, mode);
        QImage canvas(120, 80, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(2, 2);
        image.draw(painter, os::Rect(1.3, 1.7, 53.9, 33.3));
        painter.end();
        // Every pixel well inside the target is the picture's own colour.
        for (int y = 5; y < 2 * 35 - 2; ++y) {
            for (int x = 5; x < 2 * 55 - 2; ++x) {
                ASSERT_EQ(canvas.pixelColor(x, y).alpha(), 255) << x << "," << y << " mode " << int(mode);
            }
        }
    }
}

}  // namespace
