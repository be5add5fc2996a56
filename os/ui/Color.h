#pragma once

#include <QColor>

namespace os {

// Colours are QColor; these build them the way the screens state them.
// Red, green and blue out of 255, opacity 0 to 1.
inline QColor rgb(int red, int green, int blue, double alpha = 1.0) {
    QColor c(red, green, blue);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}
// Components 0 to 1.
inline QColor rgbF(double red, double green, double blue, double alpha = 1.0) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(alpha));
}
inline QColor white(double alpha = 1.0) { return rgbF(1, 1, 1, alpha); }
inline QColor black(double alpha = 1.0) { return rgbF(0, 0, 0, alpha); }
inline QColor clearColor() { return QColor(0, 0, 0, 0); }
inline bool isClear(const QColor& c) { return !c.isValid() || c.alpha() == 0; }

}  // namespace os
