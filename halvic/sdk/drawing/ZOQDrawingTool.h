#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

// One annotation drawing tool: it records the points it is given, keeps
// its colour, opacity, width and a few annotation properties, and draws
// itself on the painter it is handed (page coordinates in points). Each
// tool sets only the painter state its draw() names; the caller decides
// what the painter starts with.
class ZOQDrawingTool {
public:
    virtual ~ZOQDrawingTool() = default;

    // The first point of a drawing.
    virtual void setInitialPoint(QPointF point) = 0;
    // One further step of a drawing.
    virtual void moveFromPoint(QPointF from, QPointF to) = 0;
    // Whether `point` hits what the tool draws.
    virtual bool isContaintPoint(QPointF point) const = 0;
    virtual void draw(QPainter& painter) const = 0;
    // Rebuilds the geometry for the display scale `scale`: each recorded
    // point r becomes scale * (r / tScale).
    virtual void reGetPath(float scale) = 0;

    std::optional<QColor> lineColor;  // stroke, fill or text colour
    double lineAlpha = 0;             // 0..1, for the tools that apply it
    double lineWidth = 0;
    qint64 lineID = 0;
    // The points of the drawing steps; none for the tools that keep no list.
    std::optional<QList<QPointF>> pointAry = QList<QPointF>();
    float tScale = 1.0f;  // the display scale the points were taken at
    float tDrawTime = 0;
    qint64 removeId = 0;
    qint32 lineType = 0;  // the line tool's: 0 solid, 1 dashed, 2 arrow
    qint32 antype = 0;    // the recorded annotation's type number
    qint32 toolType = 0;

protected:
    QPointF rescaled(QPointF recorded, float scale) const
    {
        return {double(scale) * (recorded.x() / double(tScale)), double(scale) * (recorded.y() / double(tScale))};
    }
    void record(QPointF point)
    {
        if (pointAry)
            pointAry->append(point);
    }
    QColor colour() const { return lineColor.value_or(QColor(Qt::transparent)); }
};

// The distance of `point` to the infinite line through `p1` and `p2`:
// twice the triangle's area, truncated to a whole number, over the
// distance p1-p2 (not a number when p1 and p2 coincide).
float pointToLineDistance(QPointF point, QPointF p1, QPointF p2);

// Containment as the drawing tools test it: the left and top edges in, the
// right and bottom edges out, a rectangle of negative size normalised.
bool rectContains(const QRectF& rect, QPointF point);
