/*
 * Supplies positions and place names through a replaceable service, and reports positions to a
 * delegate. The settings-backed service computes its answer during the call and posts only the
 * completion to the main thread, while the scripted one queues completions until a test answers
 * them. LocationManager sends one request per start to whichever service is current, and tags it
 * with a generation number so that a late answer can be recognised and dropped. Its stored
 * location is the last one reported, which is also what the distance filter measures from.
 */
#include "os/foundation/LocationManager.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/UserDefaults.h"

#include <QPointer>
#include <QVariantMap>

#include <cmath>
#include <numbers>

namespace os {

namespace {

Error locationError(int code, const QString& message) {
    return Error(kLocationErrorDomain, code, {{kLocalizedDescriptionKey, message}});
}

// The settings' position, when stated with both coordinates as numbers.
std::optional<Coordinate> settingsPosition(const QVariantMap& stated) {
    const QVariant latitude = stated.value(QStringLiteral("latitude"));
    const QVariant longitude = stated.value(QStringLiteral("longitude"));
    bool latitudeOk = false;
    bool longitudeOk = false;
    const double lat = latitude.toDouble(&latitudeOk);
    const double lon = longitude.toDouble(&longitudeOk);
    if (!latitudeOk || !longitudeOk || latitude.typeId() == QMetaType::QString ||
        longitude.typeId() == QMetaType::QString || std::abs(lat) > 90 || std::abs(lon) > 180)
        return std::nullopt;
    return Coordinate{lat, lon};
}

LocationService& settingsService() {
    static SettingsLocationService service;
    return service;
}

}  // namespace

LocationService& LocationService::current() { return CurrentInstance<LocationService>::get(settingsService); }

void SettingsLocationService::requestPosition(PositionCompletion completion) {
    const std::optional<Coordinate> position = settingsPosition(UserDefaults::standard().value(kDefaultsKey).toMap());
    dispatchMain([completion = std::move(completion), position] {
        if (position)
            completion(position, std::nullopt);
        else
            completion(std::nullopt, locationError(LocationErrorUnknown, QStringLiteral("no position is known")));
    });
}

void SettingsLocationService::reverseGeocode(Coordinate position, PlacesCompletion completion) {
    const QVariantMap stated = UserDefaults::standard().value(kDefaultsKey).toMap();
    QList<Placemark> places;
    // Both coordinates must equal the stated ones exactly, as no nearest match is attempted.
    // Without a valid stated position the optional is empty, compares unequal and leaves the list
    // empty, which becomes the geocode error below.
    if (settingsPosition(stated) == position) {
        for (const QVariant& name : stated.value(QStringLiteral("places")).toList()) {
            if (name.typeId() == QMetaType::QString && !name.toString().isEmpty())
                places.append(Placemark{name.toString(), position});
        }
    }
    dispatchMain([completion = std::move(completion), places] {
        if (places.isEmpty())
            completion({}, locationError(LocationErrorGeocodeFailed, QStringLiteral("the position has no places")));
        else
            completion(places, std::nullopt);
    });
}

void ScriptedLocationService::reverseGeocode(Coordinate position, PlacesCompletion completion) {
    m_lastGeocoded = position;
    m_geocodes.append(std::move(completion));
}

bool ScriptedLocationService::deliverPosition(Coordinate position) {
    if (m_positions.isEmpty())
        return false;
    // takeFirst() removes the request before its completion runs, so a completion that asks again
    // queues a new request instead of disturbing the one being answered.
    m_positions.takeFirst()(position, std::nullopt);
    return true;
}

bool ScriptedLocationService::failPosition(const Error& error) {
    if (m_positions.isEmpty())
        return false;
    m_positions.takeFirst()(std::nullopt, error);
    return true;
}

bool ScriptedLocationService::deliverPlaces(QList<Placemark> places) {
    if (m_geocodes.isEmpty())
        return false;
    m_geocodes.takeFirst()(std::move(places), std::nullopt);
    return true;
}

bool ScriptedLocationService::failGeocode(const Error& error) {
    if (m_geocodes.isEmpty())
        return false;
    m_geocodes.takeFirst()({}, error);
    return true;
}

LocationManager::LocationManager(QObject* parent) : QObject(parent) {}

LocationManager::~LocationManager() = default;

void LocationManager::startUpdatingLocation() {
    if (m_updating)
        return;
    m_updating = true;
    // Both start and stop advance the generation. After start, stop, start the manager is updating
    // again, so m_updating alone would let the first start's answer through; the number tells them
    // apart.
    ++m_generation;
    request();
}

void LocationManager::stopUpdatingLocation() {
    m_updating = false;
    ++m_generation;
}

void LocationManager::request() {
    // The service may hold the completion longer than the manager lives; the QPointer turns null
    // when the manager is destroyed, and the check below then returns before touching it.
    QPointer<LocationManager> guard(this);
    const int generation = m_generation;
    LocationService::current().requestPosition([guard, generation](std::optional<Coordinate> position,
                                                                   std::optional<Error> error) {
        if (!guard || guard->m_generation != generation || !guard->m_updating)
            return;
        if (!position) {
            if (guard->m_delegate)
                guard->m_delegate->locationManagerDidFail(
                    guard, error.value_or(locationError(LocationErrorUnknown, QStringLiteral("no position is known"))));
            return;
        }
        const std::optional<Coordinate> old = guard->m_location;
        // The reference moves only when a position is reported. With a filter of 100, a step of 60
        // m is dropped and the next 60 m in the same direction measures 120 m and is reported. The
        // default filter of 0 lets an unchanged position through.
        const bool moved = !old || distance(*old, *position) >= guard->m_distanceFilter;
        if (moved) {
            // Stored before the delegate is told, so location() already gives the new position
            // inside the callback.
            guard->m_location = position;
            if (guard->m_delegate)
                guard->m_delegate->locationManagerDidUpdate(guard, *position, old);
        }
    });
}

void LocationManager::reverseGeocode(Coordinate position, LocationService::PlacesCompletion completion) {
    LocationService::current().reverseGeocode(position, std::move(completion));
}

double LocationManager::distance(Coordinate a, Coordinate b) {
    constexpr double kEarthRadius = 6371000.0;
    constexpr double kRadians = std::numbers::pi / 180.0;
    const double dLat = (b.latitude - a.latitude) * kRadians;
    const double dLon = (b.longitude - a.longitude) * kRadians;
    // Haversine formula. One degree of latitude along a meridian gives h = sin²(0.5°), about
    // 0.0000762, and a result of about 111195 m. For nearly opposite points rounding can push the
    // root just above 1, where asin() would give NaN, hence the min().
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(a.latitude * kRadians) *
                                                                   std::cos(b.latitude * kRadians) *
                                                                   std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

}  // namespace os
