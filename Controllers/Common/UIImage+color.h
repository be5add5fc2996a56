#pragma once

#include "os/ui/Image.h"

#include <QColor>

// Tinting icons.
namespace UIImageColor {

// A new image of the same size and scale, not opaque, in which `color`
// fills every pixel the source covers (the source's alpha is the mask).
os::Image imageWithColor(const os::Image& image, const QColor& color);

}  // namespace UIImageColor
