/*
 * Keeps two numbers: the value callers read, and the value the thumb is drawn at, which trails it
 * during an animation. thumbRectForBounds turns a value into a thumb position and valueForX turns
 * a position back, so the two have to change together. A drag must first grab the thumb in
 * touchesBegan; dragTo then writes both numbers at once, so the thumb follows the finger without
 * animating.
 */
#include "os/ui/Slider.h"

#include "os/ui/Animation.h"
#include "os/ui/DrawnValueAnimation.h"
#include "os/ui/Touch.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace os {

Slider::Slider(const Rect& frame) : Control(frame) {}

Slider::~Slider() { stopAnimation(); }

void Slider::stopAnimation() { stopDrawnValueAnimation(m_animation); }

// m_value takes the clamped target at once, even when animated; only m_drawnValue travels. Reading
// value() during an animation gives the end value.
void Slider::setValue(double value, bool animated) {
    m_value = std::clamp(value, m_minimumValue, m_maximumValue);
    moveDrawnValue(this, &Slider::m_drawnValue, m_value, animated, kAnimationDuration, m_animation);
}

void Slider::setMinimumValue(double value) {
    m_minimumValue = value;
    // The other bound moves before setValue clamps, since std::clamp is undefined when low exceeds
    // high. With 0 ... 1 and value 0.5, a new minimum of 2 gives 2 ... 2 and value 2.
    m_maximumValue = std::max(m_maximumValue, value);
    setValue(m_value);
}

void Slider::setMaximumValue(double value) {
    m_maximumValue = value;
    m_minimumValue = std::min(m_minimumValue, value);
    setValue(m_value);
}

QColor Slider::minimumTrackTintColor() const {
    return m_minimumTrackTintColor.isValid() ? m_minimumTrackTintColor : tintColor();
}

void Slider::setMinimumTrackTintColor(const QColor& color) {
    m_minimumTrackTintColor = color;
    update();
}

QColor Slider::maximumTrackTintColor() const {
    return m_maximumTrackTintColor.isValid() ? m_maximumTrackTintColor : rgb(182, 182, 182);
}

void Slider::setMaximumTrackTintColor(const QColor& color) {
    m_maximumTrackTintColor = color;
    update();
}

QColor Slider::thumbTintColor() const { return m_thumbTintColor.isValid() ? m_thumbTintColor : white(); }

void Slider::setThumbTintColor(const QColor& color) {
    m_thumbTintColor = color;
    update();
}

void Slider::setThumbImage(const Image& image) {
    m_thumbImage = image;
    update();
}

Size Slider::thumbSize() const {
    return m_thumbImage.isNull() ? Size{kThumbDiameter, kThumbDiameter} : m_thumbImage.size();
}

Rect Slider::trackRectForBounds(const Rect& bounds) const {
    return {bounds.x(), bounds.midY() - kTrackHeight / 2, bounds.width(), kTrackHeight};
}

Rect Slider::thumbRectForBounds(const Rect& bounds, const Rect& trackRect, double value) const {
    const Size thumb = thumbSize();
    const double range = m_maximumValue - m_minimumValue;
    // Equal bounds would divide by zero, so the thumb then rests at the left end. Its left edge
    // travels the track width less the thumb: on a 128-point track with the 28-point thumb, 0.5 in
    // 0 ... 1 gives x = 50 and a centre at 64.
    const double fraction = range > 0 ? std::clamp((value - m_minimumValue) / range, 0.0, 1.0) : 0.0;
    const double x = trackRect.x() + fraction * std::max(0.0, trackRect.width() - thumb.width);
    return {x, bounds.midY() - thumb.height / 2, thumb.width, thumb.height};
}

Rect Slider::thumbRect() const {
    const Rect b(0, 0, bounds().width(), bounds().height());
    return thumbRectForBounds(b, trackRectForBounds(b), m_drawnValue);
}

double Slider::valueForX(double x) const {
    const Rect track = trackRectForBounds(Rect(0, 0, bounds().width(), bounds().height()));
    const double travel = track.width() - thumbSize().width;
    if (travel <= 0)
        return m_minimumValue;
    const double fraction = std::clamp((x - track.x() - thumbSize().width / 2) / travel, 0.0, 1.0);
    return m_minimumValue + fraction * (m_maximumValue - m_minimumValue);
}

Size Slider::sizeThatFits(Size size) const { return {std::max(size.width, thumbSize().width), kPreferredHeight}; }

void Slider::touchesBegan(const std::vector<Touch>& touches) {
    if (!enabled() || touches.empty())
        return;
    // Only a touch on the thumb (with a little slack around it) grabs it.
    const Point p = touches.front().locationInView(this);
    const Rect thumb = thumbRect();
    // Tested where the thumb is drawn, which during an animation is not where m_value puts it. The
    // slack makes the 28-point thumb a 44-point target.
    if (!thumb.insetBy(-8, -8).contains(p))
        return;
    stopAnimation();
    m_drawnValue = m_value;
    m_tracking = true;
    // dragTo subtracts this again, so a resting thumb grabbed 5 points right of its centre keeps
    // that distance from the finger instead of jumping under it.
    m_grabOffset = p.x - thumb.midX();
    m_valueAtTouch = m_value;
    Control::touchesBegan(touches);
}

void Slider::dragTo(double x) {
    const double value = valueForX(x - m_grabOffset);
    // Moves that leave the value alone, such as dragging on past an end, send no ValueChanged.
    if (value == m_value)
        return;
    m_value = value;
    m_drawnValue = value;
    update();
    if (m_continuous)
        sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::touchesMoved(const std::vector<Touch>& touches) {
    if (!m_tracking || touches.empty())
        return;
    Control::touchesMoved(touches);
    dragTo(touches.front().locationInView(this).x);
}

void Slider::touchesEnded(const std::vector<Touch>& touches) {
    if (!m_tracking)
        return;
    if (!touches.empty())
        dragTo(touches.front().locationInView(this).x);
    m_tracking = false;
    // Worked out before the base class runs, as that call may end up deleting the slider; self is
    // then null and no member is read.
    const bool changed = m_value != m_valueAtTouch;
    QPointer<Slider> self(this);
    Control::touchesEnded(touches);
    if (self && changed && !m_continuous)
        sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::touchesCancelled(const std::vector<Touch>& touches) {
    if (!m_tracking)
        return;
    m_tracking = false;
    Control::touchesCancelled(touches);
}

void Slider::draw(QPainter& painter, const Rect&) {
    painter.setRenderHint(QPainter::Antialiasing);
    const Rect b(0, 0, bounds().width(), bounds().height());
    const Rect track = trackRectForBounds(b);
    const Rect thumb = thumbRectForBounds(b, track, m_drawnValue);
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(maximumTrackTintColor());
    painter.drawRoundedRect(track.toQt(), radius, radius);
    painter.setBrush(enabled() ? minimumTrackTintColor() : rgb(182, 182, 182));
    // Ends at the thumb's centre, so the round thumb hides where the two colours meet.
    painter.drawRoundedRect(QRectF(track.x(), track.y(), thumb.midX() - track.x(), track.height()), radius, radius);
    if (!m_thumbImage.isNull()) {
        m_thumbImage.draw(painter, thumb, tintColor());
        return;
    }
    painter.setBrush(black(0.12));
    painter.drawEllipse(thumb.toQt().adjusted(0.5, 1.5, -0.5, 0.5));
    painter.setBrush(thumbTintColor());
    painter.setPen(QPen(black(0.08), 0.5));
    painter.drawEllipse(thumb.toQt().adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace os
