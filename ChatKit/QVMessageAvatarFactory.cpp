/*
 * Redraws an avatar through an antialiased rounded clip; the avatar type only selects the radius,
 * and type 0 skips the drawing.
 */
#include "ChatKit/QVMessageAvatarFactory.h"

#include <QPainter>
#include <QPainterPath>

os::Image createRoundedWithRadius(const os::Image& image, double radius) {
    if (image.isNull())
        return {};
    // Zero stands for the default, which is how the default case of avatarImageNamed() gets 8.
    if (radius == 0)
        radius = 8;
    const os::Size size = image.size();
    const QSize pixels(int(size.width), int(size.height));
    if (pixels.isEmpty())
        return {};
    QImage rounded(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so without this the corners outside the clip would show
    // leftovers.
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius, radius);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), image.pixels());
    // Ended before the image is handed on, since copying a QImage that is still being painted
    // forces a deep copy.
    painter.end();
    return os::Image(rounded);
}

os::Image QVMessageAvatarFactory::avatarImageNamed(const os::Image& image, int messageAvatarType) {
    switch (messageAvatarType) {
    case 0:
        return image;
    case 1:
        return createRoundedWithRadius(image, 8);
    case 2:
        // A picture 120 wide gets radius 60, so a square one becomes a circle.
        return createRoundedWithRadius(image, image.size().width / 2);
    default:
        return createRoundedWithRadius(image, 0);
    }
}
