#pragma once

#include "os/ui/View.h"

#include <QColor>
#include <QVector>

namespace os {

// A linear gradient drawn over its bounds from `startPoint` to `endPoint`
// (unit coordinates: (0, 0) top left, (1, 1) bottom right) through `colors`
// evenly spaced. Like a layer it takes no touches: add it to a bar as its
// backmost subview and give it the bar's bounds.
class GradientLayer : public View {
    Q_OBJECT
public:
    explicit GradientLayer(const Rect& frame = {});

    QVector<QColor> colors() const { return m_colors; }
    void setColors(const QVector<QColor>& colors);
    Point startPoint() const { return m_start; }
    void setStartPoint(Point point);
    Point endPoint() const { return m_end; }
    void setEndPoint(Point point);

protected:
    void draw(QPainter& painter, const Rect& rect) override;

private:
    QVector<QColor> m_colors;
    Point m_start{0.5, 0};
    Point m_end{0.5, 1};
};

}  // namespace os
