#pragma once

#include "halvic/sdk/drawing/ZOQDrawingTool.h"

#include <QPainterPath>

// A freehand stroke through the recorded steps, with rounded caps, in its
// colour at its opacity. One path for the whole stroke, appended to piece
// by piece and stroked at once.
class ZOQDrawingPenTool : public ZOQDrawingTool {
public:
    ZOQDrawingPenTool() { lineWidth = 1.0; }

    void setInitialPoint(QPointF point) override { mPrePoint = point; }
    // Records both points and appends the straight piece from -> to.
    void moveFromPoint(QPointF from, QPointF to) override;
    // The same piece, recording nothing (the path's rebuilding).
    void moveFromPointEX(QPointF from, QPointF to);
    // The smoothing step of freehand drawing: a quadratic curve from the
    // midpoint of pp and p to the midpoint of p and c with p as control
    // point; records p and c; answers the piece's bounding box.
    QRectF addPathPreviousPreviousPoint(QPointF pp, QPointF p, QPointF c);

    bool isContaintPoint(QPointF point) const override;
    void draw(QPainter& painter) const override;
    void reGetPath(float scale) override;

    const QPainterPath& path() const { return m_path; }
    QPointF prePoint() const { return mPrePoint; }

protected:
    void strokePath(QPainter& painter, const QColor& colour) const;

private:
    QPainterPath m_path;
    QPointF mPrePoint;
};

// The pen's stroke painted in clear mode: what lies under it goes.
class ZOQDrawingEraserTool : public ZOQDrawingPenTool {
public:
    void draw(QPainter& painter) const override;
};
