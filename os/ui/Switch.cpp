/*
 * Draws an on/off switch and turns touches into state changes. The state flips at once in setOn,
 * while the drawn thumb position follows directly or through an animation, so the two can differ
 * for a while. A touch notes where finger and thumb start; moving past a small threshold makes it
 * a drag, which moves the thumb alone, and the end of the touch decides the state. Track colour
 * and thumb place are both drawn from that position, which runs from 0 to 1.
 */
#include "os/ui/Switch.h"

#include "os/ui/Animation.h"
#include "os/ui/Appearance.h"
#include "os/ui/DrawnValueAnimation.h"
#include "os/ui/Touch.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace os {

namespace {

constexpr double kThumbInset = 2;
// A finger must move this far before a touch counts as a drag of the thumb.
constexpr double kDragThreshold = 4;

}  // namespace

Switch::Switch(const Rect& frame) : Control(Rect(frame.origin, {kWidth, kHeight})) {
    m_onTintColor = Appearance::shared().switchControl.onTintColor;
}

Switch::~Switch() {
    // The animation was given this object to write into, so it must not run on after the switch is
    // gone.
    if (m_animation)
        m_animation->stop();
}

void Switch::setFrame(const Rect& frame) { Control::setFrame(Rect(frame.origin, {kWidth, kHeight})); }

Size Switch::sizeThatFits(Size) const { return {kWidth, kHeight}; }

void Switch::setOn(bool on, bool animated) {
    m_on = on;
    moveThumb(on ? 1.0 : 0.0, animated);
}

QColor Switch::onTintColor() const { return m_onTintColor.isValid() ? m_onTintColor : rgb(76, 217, 100); }

void Switch::setOnTintColor(const QColor& color) {
    m_onTintColor = color;
    update();
}

QColor Switch::offTintColor() const { return m_offTintColor.isValid() ? m_offTintColor : rgb(229, 229, 234); }

void Switch::setOffTintColor(const QColor& color) {
    m_offTintColor = color;
    update();
}

QColor Switch::thumbTintColor() const { return m_thumbTintColor.isValid() ? m_thumbTintColor : white(); }

void Switch::setThumbTintColor(const QColor& color) {
    m_thumbTintColor = color;
    update();
}

double Switch::thumbTravel() const { return kWidth - kHeight; }

// The 27-point thumb runs from x = 2 to x = 22 (travel 51 - 31 = 20), which leaves the same
// 2-point gap at either end.
Rect Switch::thumbRect() const {
    const double side = kHeight - 2 * kThumbInset;
    return {kThumbInset + m_thumbPosition * thumbTravel(), kThumbInset, side, side};
}

void Switch::moveThumb(double to, bool animated) {
    moveDrawnValue(this, &Switch::m_thumbPosition, to, animated, kAnimationDuration, m_animation);
}

void Switch::touchesBegan(const std::vector<Touch>& touches) {
    m_touching = enabled() && !touches.empty();
    m_dragged = false;
    if (m_touching) {
        m_touchStartX = touches.front().locationInView(this).x;
        m_thumbStart = m_thumbPosition;
    }
    Control::touchesBegan(touches);
}

void Switch::touchesMoved(const std::vector<Touch>& touches) {
    Control::touchesMoved(touches);
    if (!m_touching || touches.empty())
        return;
    const double dx = touches.front().locationInView(this).x - m_touchStartX;
    if (!m_dragged && std::abs(dx) < kDragThreshold)
        return;
    m_dragged = true;
    stopDrawnValueAnimation(m_animation);
    // Measured from the touch's start, not step by step: from 0, 12 points right give 12 / 20 =
    // 0.6, which counts as on if let go there.
    m_thumbPosition = std::clamp(m_thumbStart + dx / thumbTravel(), 0.0, 1.0);
    update();
}

void Switch::touchesEnded(const std::vector<Touch>& touches) {
    if (!std::exchange(m_touching, false)) {
        Control::touchesEnded(touches);
        return;
    }
    const bool inside = !touches.empty() && pointInside(touches.front().locationInView(this));
    // A tap toggles; a drag leaves the switch on the side the thumb is on.
    bool newOn = m_on;
    if (m_dragged)
        newOn = m_thumbPosition >= 0.5;
    else if (inside)
        newOn = !m_on;
    // Base handling may run code that deletes the switch, so a guarded pointer is checked before
    // members are read again.
    QPointer<Switch> self(this);
    Control::touchesEnded(touches);
    if (!self)
        return;
    const bool changed = newOn != m_on;
    // Runs even without a change, to slide a half-dragged thumb back to its end. The state is set
    // before the event goes out, so handlers read the new value.
    setOn(newOn, true);
    if (changed)
        sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::touchesCancelled(const std::vector<Touch>& touches) {
    // A drag leaves m_on untouched, so it still tells where the thumb belongs.
    if (std::exchange(m_touching, false) && m_dragged)
        moveThumb(m_on ? 1.0 : 0.0, true);
    Control::touchesCancelled(touches);
}

void Switch::draw(QPainter& painter, const Rect&) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0.5, 0.5, kWidth - 1, kHeight - 1);
    const double radius = track.height() / 2;
    // The track fills with the on colour as the thumb goes right.
    QColor fill = onTintColor();
    // At position 0.5 the on colour has half its alpha over the white track.
    fill.setAlphaF(static_cast<float>(fill.alphaF() * m_thumbPosition));
    painter.setPen(QPen(offTintColor(), 1.5));
    painter.setBrush(white());
    painter.drawRoundedRect(track, radius, radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const QRectF thumb = thumbRect().toQt();
    painter.setBrush(black(0.12));
    painter.drawEllipse(thumb.translated(0, 1));
    painter.setBrush(enabled() ? thumbTintColor() : thumbTintColor().darker(110));
    painter.setPen(QPen(black(0.06), 0.5));
    painter.drawEllipse(thumb);
}

}  // namespace os
