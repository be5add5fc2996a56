/*
 * Draws a glyph into a transparent square bitmap and wraps it as an image carrying the screen's
 * scale.
 */
#include "Controllers/Main/UIImage+TLTabbarIconFont.h"

#include "Controllers/Main/TLTabbarIconFont.h"
#include "Controllers/Main/TLTabbarIconInfo.h"
#include "os/ui/Screen.h"

#include <QPainter>

#include <cmath>

namespace UIImageTLTabbarIconFont {

os::Image iconWithInfo(const TLTabbarIconInfo& info) {
    const double scale = os::Screen::main().scale();
    // Works in device pixels: size 25 at scale 2 gives a 50-pixel side, which is also the font's
    // pixel size below.
    const int side = static_cast<int>(std::lround(info.size * scale));
    if (side < 1)
        return {};
    QImage bitmap(side, side, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the bitmap is handed to the image.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(TLTabbarIconFont::fontWithSize(side));
        painter.setPen(info.color);
        // The text's line box starts at the origin, as the phone draws it.
        painter.drawText(QRect(0, 0, side, side), Qt::AlignLeft | Qt::AlignTop, info.text);
    }
    return os::Image(bitmap, scale);
}

}  // namespace UIImageTLTabbarIconFont
