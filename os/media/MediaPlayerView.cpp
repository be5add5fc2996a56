/*
 * Keeps the latest video picture, draws it centred in the view, and announces when the view's size
 * in device pixels changes, so that a new picture can be made.
 */
#include "os/media/MediaPlayerView.h"

#include "os/ui/Screen.h"

#include <QPainter>

#include <cmath>

namespace os {

MediaPlayerView::MediaPlayerView(const Rect& frame) : View(frame) { setBackgroundColor(Qt::black); }

void MediaPlayerView::setFrameImage(const QImage& image) {
    m_frameImage = image;
    ++m_framesShown;
    setNeedsDisplay();
}

QSize MediaPlayerView::pixelSize() const {
    const double scale = Screen::main().scale();
    const Size size = bounds().size;
    return {std::max(0, int(std::lround(size.width * scale))), std::max(0, int(std::lround(size.height * scale)))};
}

void MediaPlayerView::setFrame(const Rect& frame) {
    const QSize before = pixelSize();
    // The size is measured on both sides of this call, so a move alone, or a change lost in
    // rounding, emits nothing.
    View::setFrame(frame);
    const QSize after = pixelSize();
    if (after != before)
        emit pixelSizeChanged(after);
}

void MediaPlayerView::draw(QPainter& painter, const Rect&) {
    if (m_frameImage.isNull())
        return;
    const QRectF area(QPointF(0, 0), bounds().size.toQt());
    // A 1920x1080 picture in a 400x400 view becomes 400x225, with 87.5 left above and below.
    QSizeF fitted = QSizeF(m_frameImage.size()).scaled(area.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), fitted);
    target.moveCenter(area.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frameImage);
}

}  // namespace os
