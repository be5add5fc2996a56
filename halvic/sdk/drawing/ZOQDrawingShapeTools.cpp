/*
 * Geometry, hit tests and painting for the marks spanned by two points. Drawing steps move the
 * last point and record it, and reGetPath sets both ends again from the recorded list at a new
 * scale. Hit tests and draw read only those two ends, so they follow either route. Rectangle and
 * ellipse share one painting routine but test hits differently.
 */
#include "halvic/sdk/drawing/ZOQDrawingShapeTools.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

float pointToLineDistance(QPointF q, QPointF p1, QPointF p2)
{
    // For q (5, 3) and the line (0, 0) to (10, 0) this is 30, and 30 over the length 10 gives the
    // distance 3.
    const double area = q.x() * (p1.y() - p2.y()) + q.y() * (p2.x() - p1.x()) + p1.x() * p2.y() - p1.y() * p2.x();
    // Truncated to 32 bits; far beyond them (or not a number) it saturates.
    constexpr double kMax = std::numeric_limits<qint32>::max();
    const double whole = std::isnan(area) ? 0 : std::trunc(std::clamp(area, -kMax, kMax));
    const double d2 = std::abs(whole);
    return float(d2 / std::hypot(p1.x() - p2.x(), p1.y() - p2.y()));
}

bool rectContains(const QRectF& rect, QPointF point)
{
    // A rectangle at x 10 with width -4 spans 6 to 10: 6 is in, 10 is out. One of zero width or
    // height contains nothing.
    const QRectF r = rect.normalized();
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

void ZOQDrawingTwoPointTool::setInitialPoint(QPointF point)
{
    firstPoint = point;
    record(point);
}

void ZOQDrawingTwoPointTool::moveFromPoint(QPointF, QPointF to)
{
    lastPoint = to;
    record(to);
}

void ZOQDrawingTwoPointTool::reGetPath(float scale)
{
    if (pointAry->isEmpty())
        return;
    firstPoint = rescaled(pointAry->first(), scale);
    // The final recorded point wins; with a single recorded point lastPoint keeps its value.
    for (qsizetype i = 1; i < pointAry->size(); ++i)
        lastPoint = rescaled((*pointAry)[i], scale);
}

bool ZOQDrawingLineTool::isContaintPoint(QPointF point) const
{
    // Coinciding ends give not-a-number, which fails the comparison, so such a line is not hit.
    return pointToLineDistance(point, firstPoint, lastPoint) < 10;
}

std::pair<QPointF, QPointF> ZOQDrawingLineTool::arrowBarbs() const
{
    // The angle from the tip back along the shaft. For (0, 0) to (100, 0) the barbs' base is (92,
    // 0) and their ends, up to rounding, are (92, -8) and (92, 8).
    const double back = std::atan2(lastPoint.y() - firstPoint.y(), lastPoint.x() - firstPoint.x()) + std::numbers::pi;
    const double across = back + std::numbers::pi / 2;
    const float baseX = float(lastPoint.x() + kArrowSide * std::cos(back));
    const float baseY = float(lastPoint.y() + kArrowSide * std::sin(back));
    const float sideX = float(kArrowSide * std::cos(across));
    const float sideY = float(kArrowSide * std::sin(across));
    return {QPointF(baseX + sideX, baseY + sideY), QPointF(baseX - sideX, baseY - sideY)};
}

void ZOQDrawingLineTool::draw(QPainter& painter) const
{
    QPen pen(colour(), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setOpacity(lineAlpha);
    QPainterPath path(firstPoint);
    path.lineTo(lastPoint);
    if (lineType == 1) {
        // Qt measures dash lengths in pen widths.
        const double unit = lineWidth > 0 ? lineWidth : 1;
        // A pen 2 wide gets the pattern 5, 2.5, which is drawn as 10 on and 5 off. The fallback
        // unit of 1 avoids dividing by a zero width.
        pen.setDashPattern({kDashOn / unit, kDashOff / unit});
        pen.setDashOffset(0);
    } else if (lineType == 2) {
        const auto [left, right] = arrowBarbs();
        path.moveTo(left);
        path.lineTo(lastPoint);
        path.moveTo(right);
        path.lineTo(lastPoint);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

bool ZOQDrawingRectangleTool::isContaintPoint(QPointF point) const
{
    const double w = std::abs(std::trunc(lastPoint.x() - firstPoint.x()));
    const double h = std::abs(std::trunc(lastPoint.y() - firstPoint.y()));
    // From (100, 100) to (200, 150) the outer box is 95 to 205 by 95 to 155 and the inner one 105
    // to 195 by 105 to 145; a hit lies between them.
    const QRectF outer(firstPoint.x() - 5, firstPoint.y() - 5, w + 10, h + 10);
    const QRectF inner(firstPoint.x() + 5, firstPoint.y() + 5, w - 10, h - 10);
    return rectContains(outer, point) && !rectContains(inner, point);
}

void ZOQDrawingRectangleTool::drawShape(QPainter& painter, bool ellipse) const
{
    painter.setOpacity(lineAlpha);
    QPainterPath path;
    if (ellipse)
        path.addEllipse(shapeRect());
    else
        path.addRect(shapeRect());
    // A filled shape gets no outline, so lineWidth has no effect on it.
    if (fill) {
        painter.fillPath(path, colour());
        return;
    }
    painter.setPen(QPen(colour(), lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void ZOQDrawingRectangleTool::draw(QPainter& painter) const
{
    drawShape(painter, false);
}

bool ZOQDrawingEllipseTool::isContaintPoint(QPointF q) const
{
    const double cx = std::trunc((firstPoint.x() + lastPoint.x()) * 0.5);
    const double cy = std::trunc((firstPoint.y() + lastPoint.y()) * 0.5);
    const double halfW = (firstPoint.x() - lastPoint.x()) * 0.5;
    const double halfH = (firstPoint.y() - lastPoint.y()) * 0.5;
    const double a = std::trunc(halfW * halfW);
    const double b = std::trunc(halfH * halfH);
    // For corners (0, 0) and (100, 60) the centre is (50, 30), a is 2500 and b is 900: (95, 30)
    // gives 0.81, a hit, and the centre gives 0, a miss. A flat ellipse divides by zero, and the
    // infinite or not-a-number result fails the test below.
    const float v = float((q.x() - cx) * (q.x() - cx) / a + (q.y() - cy) * (q.y() - cy) / b);
    return v >= 0.8f && v <= 1.0f;
}

void ZOQDrawingEllipseTool::draw(QPainter& painter) const
{
    drawShape(painter, true);
}
