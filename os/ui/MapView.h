#pragma once

#include "os/foundation/LocationManager.h"
#include "os/ui/View.h"

#include <QList>
#include <QString>

#include <memory>

namespace os {

// A thing shown on a map at a position.
class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual Coordinate coordinate() const = 0;
    virtual QString title() const { return {}; }
    virtual QString subtitle() const { return {}; }
};

// The part of the world a map shows: a centre and its extent in metres.
struct MapRegion {
    Coordinate center;
    double latitudinalMeters = 0;
    double longitudinalMeters = 0;
};

// A map stand-in (the desktop has no map tiles): a plain grid of 50-metre
// squares around the shown region's centre, with a pin and its title for
// each annotation inside the region. The region changes at once, animated
// or not. Main thread only.
class MapView : public View {
    Q_OBJECT
public:
    static constexpr double kGridMeters = 50;

    explicit MapView(const Rect& frame = {});

    void addAnnotation(std::shared_ptr<MapAnnotation> annotation);
    void removeAnnotations();
    const QList<std::shared_ptr<MapAnnotation>>& annotations() const { return m_annotations; }

    MapRegion region() const { return m_region; }
    void setRegion(const MapRegion& region, bool animated);

    // Where a position falls in the view's bounds for the current region;
    // nullopt while no region is set.
    std::optional<Point> pointForCoordinate(Coordinate coordinate) const;

protected:
    void draw(QPainter& painter, const Rect& rect) override;

private:
    QList<std::shared_ptr<MapAnnotation>> m_annotations;
    MapRegion m_region;
};

}  // namespace os
