#pragma once

#include "halvic/sdk/drawing/ZOQDrawingTool.h"

// The tools drawn from their first to their last point: a drawing step
// records its end point only.
class ZOQDrawingTwoPointTool : public ZOQDrawingTool {
public:
    void setInitialPoint(QPointF point) override;
    void moveFromPoint(QPointF from, QPointF to) override;
    // The first mapped point becomes the first point, each further one in
    // turn the last.
    void reGetPath(float scale) override;

    QPointF firstPoint;
    QPointF lastPoint;
};

// A straight line, a line dashed 10/5 (lineType 1) or an arrow (lineType 2)
// with rounded caps; hit within 10 points of the line through its ends.
class ZOQDrawingLineTool : public ZOQDrawingTwoPointTool {
public:
    static constexpr double kDashOn = 10, kDashOff = 5, kArrowSide = 8;

    bool isContaintPoint(QPointF point) const override;
    void draw(QPainter& painter) const override;

    // The arrow head's two barb ends (each joined to the last point).
    std::pair<QPointF, QPointF> arrowBarbs() const;
};

// A rectangle outline, or filled; hit on a band 5 points either side of
// the outline.
class ZOQDrawingRectangleTool : public ZOQDrawingTwoPointTool {
public:
    bool isContaintPoint(QPointF point) const override;
    void draw(QPainter& painter) const override;

    bool fill = false;

protected:
    QRectF shapeRect() const
    {
        const QPointF size = lastPoint - firstPoint;
        return QRectF(firstPoint, QSizeF(size.x(), size.y())).normalized();
    }
    void drawShape(QPainter& painter, bool ellipse) const;
};

// The ellipse in that rectangle; hit where the ellipse equation gives 0.8 to 1.
class ZOQDrawingEllipseTool : public ZOQDrawingRectangleTool {
public:
    bool isContaintPoint(QPointF point) const override;
    void draw(QPainter& painter) const override;
};
