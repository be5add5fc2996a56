#pragma once

#include "os/foundation/LocationManager.h"

#include <QList>

#include <functional>
#include <memory>

// Finds the current position once and hands its places to a block. A
// second request before the first ends replaces the block: only the latest
// is called. An update failure only stops the updates; a geocoding failure
// gives the block no places (the error is not passed on). Main thread only.
class QVLocationHelper : public os::LocationManagerDelegate {
public:
    using Completion = std::function<void(const QList<os::Placemark>& placemarks)>;

    QVLocationHelper();
    ~QVLocationHelper() override;
    QVLocationHelper(const QVLocationHelper&) = delete;
    QVLocationHelper& operator=(const QVLocationHelper&) = delete;

    void getCurrentGeolocationsCompled(Completion compled);

    os::LocationManager* locationManager() const { return m_locationManager.get(); }

    // os::LocationManagerDelegate
    void locationManagerDidUpdate(os::LocationManager* manager, os::Coordinate newLocation,
                                  std::optional<os::Coordinate> oldLocation) override;
    void locationManagerDidFail(os::LocationManager* manager, const os::Error& error) override;

private:
    void setup();

    std::unique_ptr<os::LocationManager> m_locationManager;
    Completion m_didGetGeolocationsCompledBlock;
    // Dropped with the helper, so a geocoding that ends later calls nothing.
    std::shared_ptr<QVLocationHelper*> m_alive;
};
