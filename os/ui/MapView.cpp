/*
 * Draws a plain map: a grid, then a pin and caption for the annotations that fall inside the view.
 * Changing the region or the annotations only stores them and asks for a redraw; draw() then
 * places them through pointForCoordinate(). Both need positive extents, so before a region is set
 * no grid or pin appears.
 */
#include "os/ui/MapView.h"

#include "os/ui/Color.h"
#include "os/ui/Font.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace os {

namespace {

constexpr double kMetersPerDegreeLatitude = 111320.0;
constexpr double kPinRadius = 6;

// A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is 55660 m, half
// its length at the equator.
double metersPerDegreeLongitude(double latitude) {
    return kMetersPerDegreeLatitude * std::cos(latitude * std::numbers::pi / 180.0);
}

}  // namespace

MapView::MapView(const Rect& frame) : View(frame) {
    setBackgroundColor(rgb(242, 239, 233));
    setMasksToBounds(true);
}

void MapView::addAnnotation(std::shared_ptr<MapAnnotation> annotation) {
    if (!annotation)
        return;
    m_annotations.append(std::move(annotation));
    setNeedsDisplay();
}

void MapView::removeAnnotations() {
    m_annotations.clear();
    setNeedsDisplay();
}

void MapView::setRegion(const MapRegion& region, bool) {
    m_region = region;
    setNeedsDisplay();
}

std::optional<Point> MapView::pointForCoordinate(Coordinate coordinate) const {
    if (m_region.latitudinalMeters <= 0 || m_region.longitudinalMeters <= 0)
        return std::nullopt;
    const Rect b = bounds();
    // A flat projection, with the longitude scale taken at the region's centre. View y grows
    // downwards, so north is subtracted: with 500 m shown over 400 points, 0.001 degrees north is
    // 111.32 m, about 89 points above the centre.
    const double north = (coordinate.latitude - m_region.center.latitude) * kMetersPerDegreeLatitude;
    const double east =
        (coordinate.longitude - m_region.center.longitude) * metersPerDegreeLongitude(m_region.center.latitude);
    return Point{b.x() + b.width() / 2 + east / m_region.longitudinalMeters * b.width(),
                 b.y() + b.height() / 2 - north / m_region.latitudinalMeters * b.height()};
}

void MapView::draw(QPainter& painter, const Rect& rect) {
    View::draw(painter, rect);
    if (m_region.latitudinalMeters <= 0 || m_region.longitudinalMeters <= 0)
        return;
    const Rect b = bounds();
    const double stepX = kGridMeters / m_region.longitudinalMeters * b.width();
    const double stepY = kGridMeters / m_region.latitudinalMeters * b.height();
    painter.setPen(QPen(rgb(210, 205, 196), 0.5));
    const double midX = b.x() + b.width() / 2;
    const double midY = b.y() + b.height() / 2;
    // Starting at the remainder puts a line through the centre: 250 m over 320 points gives a step
    // of 64 and lines at 32, 96, 160, 224 and 288. A step of one point or less draws none.
    for (double x = std::fmod(midX - b.x(), stepX); stepX > 1 && x <= b.width(); x += stepX)
        painter.drawLine(QPointF(b.x() + x, b.y()), QPointF(b.x() + x, b.y() + b.height()));
    for (double y = std::fmod(midY - b.y(), stepY); stepY > 1 && y <= b.height(); y += stepY)
        painter.drawLine(QPointF(b.x(), b.y() + y), QPointF(b.x() + b.width(), b.y() + y));
    painter.setFont(systemFont(12));
    for (const auto& annotation : m_annotations) {
        const std::optional<Point> at = pointForCoordinate(annotation->coordinate());
        if (!at || !b.contains(*at))
            continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(rgb(230, 60, 50));
        // The circle sits two radii up, so the lower end of the stem marks the coordinate.
        painter.drawEllipse(QPointF(at->x, at->y - kPinRadius * 2), kPinRadius, kPinRadius);
        painter.setPen(QPen(rgb(230, 60, 50), 2));
        painter.drawLine(QPointF(at->x, at->y - kPinRadius), QPointF(at->x, at->y));
        painter.setPen(black());
        const QString caption = annotation->subtitle().isEmpty()
                                    ? annotation->title()
                                    : annotation->title() + QLatin1Char('\n') + annotation->subtitle();
        painter.drawText(QRectF(at->x - 100, at->y + 2, 200, 40), Qt::AlignHCenter | Qt::AlignTop, caption);
    }
}

}  // namespace os
