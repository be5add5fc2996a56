#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

namespace uitest {

// The pixel rectangle of an image that holds colour close to `color` (any
// visible colour when invalid); null when there is none.
inline QRect inkBounds(const QImage& image, const QColor& color = {}, int tolerance = 60) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) < 128)
                continue;
            if (color.isValid() && (std::abs(qRed(p) - color.red()) > tolerance ||
                                    std::abs(qGreen(p) - color.green()) > tolerance ||
                                    std::abs(qBlue(p) - color.blue()) > tolerance))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace uitest
