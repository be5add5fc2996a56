#pragma once

#include "os/foundation/CurrentInstance.h"
#include "os/foundation/Error.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace os {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

// A circle around a position, named by its identifier.
struct CircularRegion {
    Coordinate center;
    double radius = 0;  // metres
    QString identifier;
};

// One place a position was turned into.
struct Placemark {
    QString name;
    Coordinate coordinate;
};

// Errors of the location service.
inline const QString kLocationErrorDomain = QStringLiteral("LocationErrorDomain");
enum LocationErrorCode {
    LocationErrorUnknown = 0,        // no position is known
    LocationErrorGeocodeFailed = 2,  // the position has no places
};

// Where positions and their places come from. The process uses one
// (LocationService::current()): the settings' fixed position unless a test
// double stands in through LocationServiceOverride. Completions run on the
// main thread, later, never inside the call.
class LocationService {
public:
    using PositionCompletion = std::function<void(std::optional<Coordinate> position, std::optional<Error> error)>;
    using PlacesCompletion = std::function<void(QList<Placemark> places, std::optional<Error> error)>;

    virtual ~LocationService() = default;
    virtual void requestPosition(PositionCompletion completion) = 0;
    virtual void reverseGeocode(Coordinate position, PlacesCompletion completion) = 0;

    static LocationService& current();
};

using LocationServiceOverride = ScopedCurrentInstance<LocationService>;

// The desktop's service: the position and its places stated in the user
// defaults under "Location" (as the --settings file gives them):
// {"latitude": 31.23, "longitude": 121.47, "places": ["上海市黄浦区"]}.
// Without it a request fails with LocationErrorUnknown; a position without
// places fails geocoding.
class SettingsLocationService : public LocationService {
public:
    static inline const QString kDefaultsKey = QStringLiteral("Location");

    void requestPosition(PositionCompletion completion) override;
    void reverseGeocode(Coordinate position, PlacesCompletion completion) override;
};

// Test double: requests wait until the test answers them, oldest first.
class ScriptedLocationService : public LocationService {
public:
    void requestPosition(PositionCompletion completion) override { m_positions.append(std::move(completion)); }
    void reverseGeocode(Coordinate position, PlacesCompletion completion) override;

    int pendingPositions() const { return int(m_positions.size()); }
    int pendingGeocodes() const { return int(m_geocodes.size()); }
    // The position last asked to be geocoded.
    Coordinate lastGeocoded() const { return m_lastGeocoded; }
    // Answer the oldest waiting request; false when none waits.
    bool deliverPosition(Coordinate position);
    bool failPosition(const Error& error);
    bool deliverPlaces(QList<Placemark> places);
    bool failGeocode(const Error& error);

private:
    QList<PositionCompletion> m_positions;
    QList<PlacesCompletion> m_geocodes;
    Coordinate m_lastGeocoded;
};

class LocationManager;

// Told of the updates of a location manager (main thread).
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdate(LocationManager* manager, Coordinate newLocation,
                                          std::optional<Coordinate> oldLocation) = 0;
    virtual void locationManagerDidFail(LocationManager* manager, const Error& error) = 0;
};

// Position updates from the current service while started: each start asks
// the service for the position once (the desktop's does not move) and
// reports it when it moved at least distanceFilter metres from the last one
// reported (the first always). An answer after a stop is dropped. Main
// thread only.
class LocationManager : public QObject {
    Q_OBJECT
public:
    static constexpr double kAccuracyBest = -1;

    explicit LocationManager(QObject* parent = nullptr);
    ~LocationManager() override;

    LocationManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(LocationManagerDelegate* delegate) { m_delegate = delegate; }
    double desiredAccuracy() const { return m_desiredAccuracy; }
    void setDesiredAccuracy(double metres) { m_desiredAccuracy = metres; }
    double distanceFilter() const { return m_distanceFilter; }
    void setDistanceFilter(double metres) { m_distanceFilter = metres; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return m_updating; }
    std::optional<Coordinate> location() const { return m_location; }

    // Asks the current service for the places of `position`.
    static void reverseGeocode(Coordinate position, LocationService::PlacesCompletion completion);

    // Metres between two positions (great circle).
    static double distance(Coordinate a, Coordinate b);

private:
    void request();

    LocationManagerDelegate* m_delegate = nullptr;
    double m_desiredAccuracy = kAccuracyBest;
    double m_distanceFilter = 0;
    bool m_updating = false;
    // Counts starts, so an answer to an earlier start is dropped.
    int m_generation = 0;
    std::optional<Coordinate> m_location;
};

}  // namespace os
