#pragma once

#include "halvic/sdk/kit/doc/AnnoModel.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>

class QPainter;

namespace hvkit {

// Page units to view points: (x * scaleX + offX, y * scaleY + offY).
struct AnnoMapping {
    double scaleX = 1;
    double scaleY = 1;
    double offX = 0;
    double offY = 0;

    QPointF map(QPointF page) const { return {page.x() * scaleX + offX, page.y() * scaleY + offY}; }
};

// An arrow head at the end of a line: two barbs, each from its start to the tip.
struct ArrowHead {
    QPointF tip;
    QPointF barbs[2];
};
// The head of a line from `start` to `end` (page units): L = scaleX * 8
// truncated, each barb L long across the line at L back from the end, so
// each makes 45 degrees with the line; rounded to single precision.
ArrowHead arrowHead(QPointF start, QPointF end, const AnnoMapping& mapping);

// The dash of dashed lines: 3 points drawn, 3 left out.
constexpr double kAnnoDash = 3;

// The colour an annotation is drawn in; one without a colour (its colour
// text was malformed) draws opaque black.
QColor annoColor(const std::optional<QColor>& color);
// The system font a text of `fontSize` is drawn in: fontSize * scaleX points.
QFont annoFont(quint8 fontSize, const AnnoMapping& mapping);

// Draws annotations with QPainter in view points, the same for the live
// and the recorded layers: pen strokes and lines as connected segments of
// width lineSize * scaleX, the outline of a rectangle or of the ellipse in
// it, text in the system font of size fontSize * scaleX with its top left
// at the mapped point, dashed lines and arrows. Erasures, points and
// pointers draw nothing here (the overlay shows the pointer). Each
// annotation starts from a plain opaque solid pen, whatever the last one set.
class AnnoPainter {
public:
    AnnoPainter(QPainter& painter, const AnnoMapping& mapping) : m_painter(painter), m_mapping(mapping) {}

    void paint(const AnnoBase& anno);
    // A polyline through the page points in order.
    void paintStroke(const QList<QPointF>& points, quint8 lineSize, const std::optional<QColor>& color);

private:
    void setPen(quint8 lineSize, const std::optional<QColor>& color, bool dashed = false);
    void paintLine(const AnnoLine& line, quint8 lineType);
    template <class Outlined>
    void paintOutline(const Outlined& shape, bool ellipse);

    QPainter& m_painter;
    AnnoMapping m_mapping;
};

}  // namespace hvkit
