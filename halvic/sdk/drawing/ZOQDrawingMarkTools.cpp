/*
 * Point handling and painting for the text, stamp and pointer-image marks. A drawing step of the
 * text mark only adds to the point list; reGetPath later turns that list into the rectangle that
 * draw and the hit test use. The stamp works from its current point instead, and its list only
 * gathers the steps.
 */
#include "halvic/sdk/drawing/ZOQDrawingMarkTools.h"

#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "os/ui/Font.h"

#include <QPainter>

void ZOQDrawingWordTool::setInitialPoint(QPointF point)
{
    drawPoint = point;
    record(point);
}

void ZOQDrawingWordTool::moveFromPoint(QPointF, QPointF to)
{
    record(to);
}

void ZOQDrawingWordTool::draw(QPainter& painter) const
{
    painter.setFont(os::systemFont(fontSize));
    painter.setPen(colour());
    painter.drawText(drawRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, drawString);
}

void ZOQDrawingWordTool::reGetPath(float scale)
{
    // With fewer than two points the rectangle keeps its previous value.
    if (pointAry->size() < 2)
        return;
    const QPointF first = rescaled((*pointAry)[0], scale);
    const QPointF second = rescaled((*pointAry)[1], scale);
    // At tScale 1 and scale 2, recorded points (10, 20) and (100, 40) give a rectangle at (20, 40)
    // sized 200 x 80.
    drawRect = QRectF(first.x(), first.y(), second.x(), second.y());
}

void ZOQDrawingPointTool::setInitialPoint(QPointF point)
{
    drawPoint = point;
    record(point);
}

void ZOQDrawingPointTool::moveFromPoint(QPointF, QPointF to)
{
    drawPoint = to;
    record(to);
}

bool ZOQDrawingPointTool::isContaintPoint(QPointF point) const
{
    return rectContains(QRectF(drawPoint, QSizeF(30, 30)), point);
}

void ZOQDrawingPointTool::draw(QPainter& painter) const
{
    if (!drawImage.isNull())
        painter.drawImage(drawPoint, drawImage);
}

QImage ZOQDrawImageTool::image() const
{
    return hvkit::bundle::mainBundleImage(imgType == 0 ? QStringLiteral("mouse.png") : QStringLiteral("movehandle_n.png"));
}

void ZOQDrawImageTool::draw(QPainter& painter) const
{
    const QImage picture = image();
    if (!picture.isNull())
        painter.drawImage(drawPoint, picture);
}
