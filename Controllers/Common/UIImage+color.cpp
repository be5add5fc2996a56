/*
 * Recolours an image by filling it, then sets the automatic rendering mode on the result.
 */
#include "Controllers/Common/UIImage+color.h"

namespace UIImageColor {

os::Image imageWithColor(const os::Image& image, const QColor& color) {
    return image.filledWithColor(color).withRenderingMode(os::Image::RenderingMode::Automatic);
}

}  // namespace UIImageColor
