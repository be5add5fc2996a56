/*
 * Draws a bar whose filled part follows a progress value. A new progress is clamped and stored at
 * once, while a second, drawn fraction is moved to it by the animation helper; painting and
 * progressRect() read only the drawn one. Colours left unset are resolved when they are asked for,
 * so they follow the style and the tint.
 */
#include "os/ui/ProgressView.h"

#include "os/ui/DrawnValueAnimation.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace os {

ProgressView::ProgressView(ProgressViewStyle style, const Rect& frame) : View(frame), m_style(style) {
    setUserInteractionEnabled(false);
}

// The animation works on a member of this view, so it must end before the view does.
ProgressView::~ProgressView() { stopAnimation(); }

void ProgressView::stopAnimation() { stopDrawnValueAnimation(m_animation); }

void ProgressView::setProgressViewStyle(ProgressViewStyle style) {
    m_style = style;
    update();
}

void ProgressView::setProgress(double progress, bool animated) {
    // std::clamp() would let NaN through, so it is caught first; 1.4 becomes 1.
    m_progress = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    moveDrawnValue(this, &ProgressView::m_drawnProgress, m_progress, animated, kAnimationDuration, m_animation);
}

QColor ProgressView::progressTintColor() const {
    return m_progressTintColor.isValid() ? m_progressTintColor : tintColor();
}

void ProgressView::setProgressTintColor(const QColor& color) {
    m_progressTintColor = color;
    update();
}

QColor ProgressView::trackTintColor() const {
    if (m_trackTintColor.isValid())
        return m_trackTintColor;
    return m_style == ProgressViewStyle::Bar ? clearColor() : rgb(182, 182, 182);
}

void ProgressView::setTrackTintColor(const QColor& color) {
    m_trackTintColor = color;
    update();
}

Rect ProgressView::progressRect() const {
    return {0, 0, bounds().width() * m_drawnProgress, bounds().height()};
}

Size ProgressView::sizeThatFits(Size size) const { return {size.width, kBarHeight}; }

void ProgressView::draw(QPainter& painter, const Rect&) {
    const QColor track = trackTintColor();
    if (!isClear(track))
        painter.fillRect(QRectF(0, 0, bounds().width(), bounds().height()), track);
    painter.fillRect(progressRect().toQt(), progressTintColor());
}

}  // namespace os
