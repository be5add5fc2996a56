/*
 * Paints a linear gradient across the view's bounds; the setters only store their value and
 * request a repaint, and the gradient is rebuilt from the current bounds at each draw.
 */
#include "os/ui/GradientLayer.h"

#include <QLinearGradient>
#include <QPainter>

namespace os {

GradientLayer::GradientLayer(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

void GradientLayer::setColors(const QVector<QColor>& colors) {
    m_colors = colors;
    update();
}

void GradientLayer::setStartPoint(Point point) {
    m_start = point;
    update();
}

void GradientLayer::setEndPoint(Point point) {
    m_end = point;
    update();
}

void GradientLayer::draw(QPainter& painter, const Rect& rect) {
    (void)rect;
    if (m_colors.isEmpty())
        return;
    const Rect area = bounds();
    // Unit coordinates become view coordinates here: x 0.5 in a 200 wide area at origin 0 gives
    // 100.
    const QPointF start(area.origin.x + m_start.x * area.size.width, area.origin.y + m_start.y * area.size.height);
    const QPointF end(area.origin.x + m_end.x * area.size.width, area.origin.y + m_end.y * area.size.height);
    QLinearGradient gradient(start, end);
    const int last = int(m_colors.size()) - 1;
    for (int i = 0; i <= last; ++i)
        gradient.setColorAt(last == 0 ? 0 : double(i) / last, m_colors[i]);
    painter.fillRect(area.toQt(), gradient);
}

}  // namespace os
