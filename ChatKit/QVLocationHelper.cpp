/*
 * Carries a position request from the location manager through reverse geocoding to the stored
 * block. A request stores its block before it starts the updates; an update or a failure stops
 * them, and only an update goes on to geocoding. The helper is the manager's delegate from
 * construction to destruction.
 */
#include "ChatKit/QVLocationHelper.h"

QVLocationHelper::QVLocationHelper() : m_alive(std::make_shared<QVLocationHelper*>(this)) { setup(); }

QVLocationHelper::~QVLocationHelper() {
    // Detached before the manager goes, so that it has no delegate to call while it is torn down.
    m_locationManager->setDelegate(nullptr);
    m_locationManager.reset();
    m_didGetGeolocationsCompledBlock = nullptr;
}

void QVLocationHelper::setup() {
    m_locationManager = std::make_unique<os::LocationManager>();
    m_locationManager->setDelegate(this);
    m_locationManager->setDesiredAccuracy(os::LocationManager::kAccuracyBest);
    m_locationManager->setDistanceFilter(5.0);
}

void QVLocationHelper::getCurrentGeolocationsCompled(Completion compled) {
    m_didGetGeolocationsCompledBlock = std::move(compled);
    m_locationManager->startUpdatingLocation();
}

void QVLocationHelper::locationManagerDidUpdate(os::LocationManager* manager, os::Coordinate newLocation,
                                                std::optional<os::Coordinate>) {
    manager->stopUpdatingLocation();
    // Held weakly, so a pending geocoding does not keep m_alive going after the helper is
    // destroyed.
    std::weak_ptr<QVLocationHelper*> alive = m_alive;
    os::LocationManager::reverseGeocode(
        newLocation, [alive](QList<os::Placemark> places, std::optional<os::Error> error) {
            const auto self = alive.lock();
            if (!self || !(*self)->m_didGetGeolocationsCompledBlock)
                return;
            (*self)->m_didGetGeolocationsCompledBlock(error ? QList<os::Placemark>{} : places);
        });
}

void QVLocationHelper::locationManagerDidFail(os::LocationManager* manager, const os::Error&) {
    manager->stopUpdatingLocation();
}
