/*
 * Keeps a freehand stroke in two forms: a path, which is painted, and the recorded points, which
 * are hit-tested and from which reGetPath builds the path anew. The eraser shares all of this and
 * differs only in how it paints.
 */
#include "halvic/sdk/drawing/ZOQDrawingPenTool.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

void ZOQDrawingPenTool::moveFromPointEX(QPointF from, QPointF to)
{
    m_path.moveTo(from);
    // With the control point on the start, the quadratic curve is a straight line.
    m_path.quadTo(from, to);
}

void ZOQDrawingPenTool::moveFromPoint(QPointF from, QPointF to)
{
    record(from);
    record(to);
    moveFromPointEX(from, to);
}

QRectF ZOQDrawingPenTool::addPathPreviousPreviousPoint(QPointF pp, QPointF p, QPointF c)
{
    // For pp (0, 0), p (10, 0), c (10, 10) the curve runs from (5, 0) to (10, 5). A following call
    // with p, c and a new point starts at (10, 5), so the pieces meet.
    const QPointF start = (pp + p) * 0.5;
    const QPointF end = (p + c) * 0.5;
    m_path.moveTo(start);
    m_path.quadTo(p, end);
    record(p);
    record(c);
    // The box of the piece with its control point.
    const QPointF topLeft(std::min({start.x(), p.x(), end.x()}), std::min({start.y(), p.y(), end.y()}));
    const QPointF bottomRight(std::max({start.x(), p.x(), end.x()}), std::max({start.y(), p.y(), end.y()}));
    return QRectF(topLeft, bottomRight);
}

bool ZOQDrawingPenTool::isContaintPoint(QPointF point) const
{
    for (const QPointF& recorded : *pointAry) {
        const double dx = recorded.x() - point.x();
        const double dy = recorded.y() - point.y();
        // Distance to a recorded point, not to the segments between them; offsets 6 and 8 give
        // exactly 10, a miss.
        if (std::sqrt(float(dx * dx + dy * dy)) < 10)
            return true;
    }
    return false;
}

void ZOQDrawingPenTool::strokePath(QPainter& painter, const QColor& colour) const
{
    QPen pen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(m_path);
}

void ZOQDrawingPenTool::draw(QPainter& painter) const
{
    // Set explicitly, since an eraser drawn earlier on the same painter leaves it in clear mode.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(lineAlpha);
    strokePath(painter, colour());
}

void ZOQDrawingPenTool::reGetPath(float scale)
{
    m_path = QPainterPath();
    if (pointAry->isEmpty())
        return;
    QPointF previous = rescaled(pointAry->first(), scale);
    setInitialPoint(previous);
    for (qsizetype i = 1; i < pointAry->size(); ++i) {
        const QPointF next = rescaled((*pointAry)[i], scale);
        // The non-recording form is needed here: recording would lengthen the list this loop
        // walks.
        moveFromPointEX(previous, next);
        previous = next;
    }
}

void ZOQDrawingEraserTool::draw(QPainter& painter) const
{
    // Clear mode takes neither colour nor opacity: the stroke's area goes.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    strokePath(painter, Qt::black);
}
