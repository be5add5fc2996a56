/*
 * Draws annotation models with a QPainter after mapping page units to view points. paint resets
 * the opacity and switches on the annotation's type, then hands over to a stroke, outline or line
 * helper, or draws text itself. Those helpers set the pen before drawing, so one annotation's dash
 * or colour does not reach the next. Pen widths, font size and arrow size follow scaleX alone.
 */
#include "halvic/sdk/kit/doc/AnnoPainter.h"

#include "os/ui/Font.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace hvkit {

namespace {

QPointF single(QPointF p)
{
    return {double(float(p.x())), double(float(p.y()))};
}

}  // namespace

// For a line from (0, 0) to (100, 0) at unit scale and no offset, the length is 8, the tip (100,
// 0), the base (92, 0), and the barbs start at (92, -8) and (92, 8).
ArrowHead arrowHead(QPointF start, QPointF end, const AnnoMapping& mapping)
{
    // A scaleX of 1.2 truncates 9.6 to 9; a positive scale below 0.125 gives 0, and the barbs
    // collapse onto the tip.
    const double length = double(int(mapping.scaleX * 8));
    // The deltas are scaled before the angle is taken, so the head follows the line as drawn even
    // when scaleX and scaleY differ.
    const double dx = (end.x() - start.x()) * mapping.scaleX;
    const double dy = (end.y() - start.y()) * mapping.scaleY;
    const double back = std::atan2(dy, dx) + std::numbers::pi;
    const double across = back + std::numbers::pi / 2;
    const QPointF tip = single({end.x() * mapping.scaleX, end.y() * mapping.scaleY});
    const QPointF base = single(tip + length * QPointF(std::cos(back), std::sin(back)));
    const QPointF side = length * QPointF(std::cos(across), std::sin(across));
    const QPointF offset(mapping.offX, mapping.offY);
    ArrowHead head;
    head.tip = tip + offset;
    head.barbs[0] = single(base + side) + offset;
    head.barbs[1] = single(base - side) + offset;
    return head;
}

QFont annoFont(quint8 fontSize, const AnnoMapping& mapping)
{
    return os::systemFont(fontSize * mapping.scaleX);
}

QColor annoColor(const std::optional<QColor>& color)
{
    return color.value_or(QColor(0, 0, 0));
}

void AnnoPainter::setPen(quint8 lineSize, const std::optional<QColor>& color, bool dashed)
{
    const double width = lineSize * m_mapping.scaleX;
    QPen pen(annoColor(color), width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    // The width check avoids a division by zero and leaves a zero-width line solid. A width of 2
    // gives a pattern of 1.5 and 1.5 pen widths, which is 3 points each.
    if (dashed && width > 0) {
        // Qt measures dashes in pen widths.
        pen.setDashPattern({kAnnoDash / width, kAnnoDash / width});
    }
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
}

void AnnoPainter::paintStroke(const QList<QPointF>& points, quint8 lineSize, const std::optional<QColor>& color)
{
    // first() below needs at least one point.
    if (points.isEmpty())
        return;
    // Set here as well as in paint, because this method is public and can be called on its own.
    m_painter.setOpacity(1);
    setPen(lineSize, color);
    QPainterPath path(m_mapping.map(points.first()));
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(m_mapping.map(points[i]));
    m_painter.drawPath(path);
}

template <class Outlined>
void AnnoPainter::paintOutline(const Outlined& shape, bool ellipse)
{
    setPen(shape.lineSize, shape.lineColor);
    // The offset applies to the corner only, not to the size. At unit scale, x 50 with width -20
    // normalises to a span from 30 to 50.
    const QRectF rect(m_mapping.map(shape.rect.topLeft()),
                      QSizeF(shape.rect.width() * m_mapping.scaleX, shape.rect.height() * m_mapping.scaleY));
    // A corner may lie left of or above its opposite one.
    if (ellipse)
        m_painter.drawEllipse(rect.normalized());
    else
        m_painter.drawRect(rect.normalized());
}

void AnnoPainter::paintLine(const AnnoLine& line, quint8 lineType)
{
    setPen(line.lineSize, line.lineColor, lineType == 1);
    QPainterPath path;
    // The barbs go into the same path as the line, so one pen draws both.
    if (lineType == 2) {
        const ArrowHead head = arrowHead(line.startPoint, line.endPoint, m_mapping);
        for (const QPointF& barb : head.barbs) {
            path.moveTo(barb);
            path.lineTo(head.tip);
        }
    }
    path.moveTo(m_mapping.map(line.startPoint));
    path.lineTo(m_mapping.map(line.endPoint));
    m_painter.drawPath(path);
}

void AnnoPainter::paint(const AnnoBase& anno)
{
    m_painter.setOpacity(1);
    // The casts below are unchecked, so type must agree with the object's real class.
    switch (anno.type) {
    case 2:
    case 10: {
        const auto& pen = static_cast<const AnnoFreePen&>(anno);
        paintStroke(pen.points, pen.lineSize, pen.lineColor);
        break;
    }
    case 4: {
        const auto& text = static_cast<const AnnoText&>(anno);
        if (text.text.isEmpty())
            break;
        m_painter.setFont(annoFont(text.fontSize, m_mapping));
        m_painter.setPen(annoColor(text.textColor));
        const QPointF origin = m_mapping.map(text.point);
        // The box only anchors the top left corner: at a million points each way, with clipping
        // off, it does not cut the text.
        m_painter.drawText(QRectF(origin, QSizeF(1e6, 1e6)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text.text);
        break;
    }
    case 5:
        paintOutline(static_cast<const AnnoCircle&>(anno), true);
        break;
    case 6:
        paintOutline(static_cast<const AnnoRect&>(anno), false);
        break;
    case 7:
        paintLine(static_cast<const AnnoLine&>(anno), 0);
        break;
    case 8: {
        const auto& line = static_cast<const AnnoLineEx&>(anno);
        paintLine(line, line.lineType);
        break;
    }
    default:
        // Erasures (3), points (1) and pointers (9) draw nothing here.
        break;
    }
}

}  // namespace hvkit
