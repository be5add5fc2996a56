/*
 * Shows a location message as a single pin on a map, and an emotion message as a bare titled
 * screen. The map is added when the view loads, while the pin and the shown region are set on each
 * appearance from the message held then. A message set while the screen is up therefore shows at
 * the next appearance.
 */
#include "ChatKit/QVDisplayLocationViewController.h"

#include "ChatKit/QVDisplayTitles.h"

// The radius starts as the region's; setRadius later changes only this copy, not region().
QVAnnotation::QVAnnotation(const os::CircularRegion& region, const QString& title, const QString& subtitle)
    : m_region(region), m_title(title), m_subtitle(subtitle), m_radius(region.radius), m_coordinate(region.center) {}

QVDisplayLocationViewController::QVDisplayLocationViewController(QObject* owner) : os::ViewController(owner) {}

os::MapView* QVDisplayLocationViewController::mapView() {
    if (!m_mapView) {
        m_mapView = new os::MapView(view()->frame());
        m_mapView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    }
    return m_mapView;
}

void QVDisplayLocationViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    setTitle(QVDisplayTitle("Location"));
    view()->addSubview(mapView());
}

void QVDisplayLocationViewController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    // Without a message or a location the map stays as it was.
    if (!m_message || !m_message->location())
        return;
    const QVGeoLocation location = *m_message->location();
    const os::Coordinate coordinate{location.latitude, location.longitude};
    // The region's identifier is its position to six decimals: 48.5 and 9.25 give "48.500000,
    // 9.250000".
    const os::CircularRegion region{coordinate, kRegionRadius,
                                    QString::asprintf("%f, %f", coordinate.latitude, coordinate.longitude)};
    // One pin, however often the screen appears.
    mapView()->removeAnnotations();
    mapView()->addAnnotation(
        std::make_shared<QVAnnotation>(region, QVDisplayTitle("MessageLocation"), m_message->geolocations()));
    mapView()->setRegion(os::MapRegion{coordinate, kShownMeters, kShownMeters}, true);
}

void QVDisplayEmotionViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    setTitle(QVDisplayTitle("Emotion"));
}
