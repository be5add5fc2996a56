/*
 * Draws a wheel of fading spokes and turns it by one spoke per timer tick. Starting shows the view
 * and schedules a repeating timer whose callback advances the phase and asks for a redraw; draw()
 * shades the spokes from that phase. Stopping cancels the timer and may hide the view, but keeps
 * the phase, so the next start carries on from the same spoke.
 */
#include "os/ui/ActivityIndicator.h"

#include "os/foundation/Timer.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace os {
namespace {

// Also sets the tick (1/12 second) and the phase's modulus, so a full turn takes one second.
constexpr int kSpokes = 12;

QColor colorForStyle(ActivityIndicatorStyle style) {
    switch (style) {
    case ActivityIndicatorStyle::Gray:
    case ActivityIndicatorStyle::Medium:
    case ActivityIndicatorStyle::Large: return rgb(153, 153, 153);
    default: return white();
    }
}

}  // namespace

double ActivityIndicator::sideForStyle(ActivityIndicatorStyle style) {
    return style == ActivityIndicatorStyle::WhiteLarge || style == ActivityIndicatorStyle::Large ? 37 : 20;
}

// Starts hidden because it is not animating and m_hidesWhenStopped defaults to true.
ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style)
    : View(Rect(0, 0, sideForStyle(style), sideForStyle(style))), m_style(style), m_color(colorForStyle(style)) {
    setUserInteractionEnabled(false);
    setHidden(true);
}

ActivityIndicator::~ActivityIndicator() {
    if (m_timer)
        m_timer->cancel();
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle style) {
    m_style = style;
    m_color = colorForStyle(style);
    // Resizes about the centre: a 20-point wheel at (10, 10) becomes a 37-point one at (1.5, 1.5).
    const Rect f = frame();
    const double side = sideForStyle(style);
    setFrame({f.midX() - side / 2, f.midY() - side / 2, side, side});
    update();
}

void ActivityIndicator::setColor(const QColor& color) {
    m_color = color;
    update();
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
    m_hidesWhenStopped = hides;
    // While animating, the flag is only stored; stopAnimating() applies it.
    if (!m_animating)
        setHidden(hides);
}

void ActivityIndicator::startAnimating() {
    // Comes before the early return, so a repeated start also shows a wheel that was hidden while
    // turning.
    setHidden(false);
    if (m_animating)
        return;
    m_animating = true;
    // The callback holds a guarded pointer, so a tick after the view's deletion does nothing.
    QPointer<ActivityIndicator> self(this);
    const Duration tick = seconds(1.0 / kSpokes);
    m_timer = Timer::schedule(tick, tick, true, [self] {
        if (self)
            self->step();
    });
    update();
}

void ActivityIndicator::stopAnimating() {
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
    update();
}

void ActivityIndicator::step() {
    m_phase = (m_phase + 1) % kSpokes;
    update();
}

Size ActivityIndicator::sizeThatFits(Size) const { return {sideForStyle(m_style), sideForStyle(m_style)}; }

void ActivityIndicator::draw(QPainter& painter, const Rect& rect) {
    const double side = std::min(rect.width(), rect.height());
    const double outer = side / 2;
    const double inner = outer * 0.45;
    const double width = std::max(1.5, side * 0.09);
    painter.save();
    painter.translate(rect.midX(), rect.midY());
    for (int i = 0; i < kSpokes; ++i) {
        // The brightest spoke is `phase`; the ones behind it fade out.
        const int age = (m_phase - i + kSpokes) % kSpokes;
        // With phase 2, spoke 1 has age 1 and alpha factor 11/12, while spoke 3 has age 11. Ages 9
        // to 11 share the 0.25 floor.
        QColor c = m_color;
        c.setAlphaF(float(m_color.alphaF() * std::max(0.25, 1.0 - age / double(kSpokes))));
        QPen pen(c, width, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // The quarter turn back puts spoke 0 at the top; y grows downwards, so higher spokes
        // follow clockwise.
        const double angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        painter.drawLine(QPointF(std::cos(angle) * inner, std::sin(angle) * inner),
                         QPointF(std::cos(angle) * (outer - width / 2), std::sin(angle) * (outer - width / 2)));
    }
    painter.restore();
}

}  // namespace os
