#pragma once

#include "halvic/sdk/drawing/ZOQDrawingTool.h"

#include <QImage>
#include <QString>

// A text in a rectangle, word-wrapped and left-aligned, in the system font
// of `fontSize`, filled in its colour (it takes the painter's opacity).
class ZOQDrawingWordTool : public ZOQDrawingTool {
public:
    void setInitialPoint(QPointF point) override;
    void moveFromPoint(QPointF from, QPointF to) override;
    bool isContaintPoint(QPointF point) const override { return rectContains(drawRect, point); }
    void draw(QPainter& painter) const override;
    // From the first two recorded points: the second supplies width and height.
    void reGetPath(float scale) override;

    QString drawString;
    double fontSize = 0;
    QPointF drawPoint;
    QRectF drawRect;
};

// A caller's image stamped with its top-left corner at a point, its own
// size; hit in the 30 x 30 square there.
class ZOQDrawingPointTool : public ZOQDrawingTool {
public:
    void setInitialPoint(QPointF point) override;
    void moveFromPoint(QPointF from, QPointF to) override;
    bool isContaintPoint(QPointF point) const override;
    void draw(QPainter& painter) const override;
    // Maps the stamp's point itself (so repeated calls compound).
    void reGetPath(float scale) override { drawPoint = rescaled(drawPoint, scale); }
    void addLinePoint(QPointF) {}

    QImage drawImage;
    QPointF drawPoint;
};

// The page-clearing tool: it keeps a point and draws nothing.
class ZOQDrawingCleanTool : public ZOQDrawingTool {
public:
    ZOQDrawingCleanTool() { pointAry.reset(); }

    void setInitialPoint(QPointF point) override { tabPoint = point; }
    void moveFromPoint(QPointF, QPointF to) override { tabPoint = to; }
    bool isContaintPoint(QPointF) const override { return false; }
    void draw(QPainter&) const override {}
    void reGetPath(float) override {}
    void addLinePoint(QPointF) {}

    QPointF tabPoint;
};

// One of the two pointer images at a point: "mouse.png" (imgType 0) or
// "movehandle_n.png", at their own size.
class ZOQDrawImageTool : public ZOQDrawingTool {
public:
    ZOQDrawImageTool() { pointAry.reset(); }

    void setInitialPoint(QPointF point) override { drawPoint = point; }
    void moveFromPoint(QPointF, QPointF) override {}
    bool isContaintPoint(QPointF) const override { return false; }
    void draw(QPainter& painter) const override;
    void reGetPath(float) override {}
    void addLinePoint(QPointF) {}

    // The image the tool draws.
    QImage image() const;

    qint32 imgType = 0;
    QPointF drawPoint;
};
