/*
 * Drives LocationManager with a scripted service, so that positions and failures arrive when a
 * test delivers them, then tests the service that takes its answers from the user defaults. The
 * manager asks the service in use and reports to its delegate, which here records what it is told.
 * The settings service answers later, through callbacks, so those tests wait for the answer before
 * they check it.
 */
#include "os/foundation/LocationManager.h"

#include "os/foundation/UserDefaults.h"

#include "tests/support/EventLoop.h"
#include "tests/support/TempDataRoot.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RecordingLocationDelegate : os::LocationManagerDelegate {
    // Each pair is the new location and the one reported before it, which is empty for the first
    // report.
    std::vector<std::pair<os::Coordinate, std::optional<os::Coordinate>>> updates;
    std::vector<os::Error> failures;

    void locationManagerDidUpdate(os::LocationManager*, os::Coordinate newLocation,
                                  std::optional<os::Coordinate> oldLocation) override {
        updates.emplace_back(newLocation, oldLocation);
    }
    void locationManagerDidFail(os::LocationManager*, const os::Error& error) override { failures.push_back(error); }
};

class LocationManagerTest : public ::testing::Test {
protected:
    LocationManagerTest() { manager.setDelegate(&delegate); }
    // The order of these members matters. The override refers to service, so service is built
    // first. Destruction runs in reverse, so the manager goes before the delegate it points to and
    // before the service. The constructor's body runs after all four are built.
    os::ScriptedLocationService service;
    os::LocationServiceOverride use{service};
    RecordingLocationDelegate delegate;
    os::LocationManager manager;
};

TEST_F(LocationManagerTest, ReportsMovesOfAtLeastTheDistanceFilter) {
    manager.setDistanceFilter(5);
    const os::Coordinate start{30.0, 120.0};
    manager.startUpdatingLocation();
    ASSERT_TRUE(service.deliverPosition(start));
    ASSERT_EQ(delegate.updates.size(), 1u);
    EXPECT_FALSE(delegate.updates[0].second);

    // About 1 metre north: not reported; about 11 metres: reported with the old one.
    for (const double north : {0.00001, 0.0001}) {
        // Stopping and starting makes the manager ask again. The last reported location outlives
        // the stop, so the filter still measures from it.
        manager.stopUpdatingLocation();
        manager.startUpdatingLocation();
        ASSERT_TRUE(service.deliverPosition({30.0 + north, 120.0}));
    }
    ASSERT_EQ(delegate.updates.size(), 2u);
    // The unreported 30.00001 did not become the new reference, or the old location here would not
    // be start. Small steps thus add up until they pass the filter.
    EXPECT_EQ(delegate.updates[1].second, start);
    EXPECT_EQ(manager.location(), (os::Coordinate{30.0001, 120.0}));
}

TEST_F(LocationManagerTest, AnAnswerAfterAStopIsDropped) {
    manager.startUpdatingLocation();
    manager.stopUpdatingLocation();
    // The service still holds the request of the first start; its answer reaches a stopped manager
    // and is dropped.
    ASSERT_TRUE(service.deliverPosition({30, 120}));
    manager.startUpdatingLocation();
    // This answers the second start and is reported, so the dropped answer has not left the
    // manager deaf.
    ASSERT_TRUE(service.failPosition(os::Error(os::kLocationErrorDomain, os::LocationErrorUnknown)));
    EXPECT_TRUE(delegate.updates.empty());
    ASSERT_EQ(delegate.failures.size(), 1u);
    EXPECT_EQ(delegate.failures[0].domain(), os::kLocationErrorDomain);
}

TEST_F(LocationManagerTest, AManagerGoneBeforeTheAnswerIsNotTold) {
    auto gone = std::make_unique<os::LocationManager>();
    gone->setDelegate(&delegate);
    gone->startUpdatingLocation();
    // The request outlives its manager, so the answer below must not reach through a dangling
    // pointer. The delegate is still alive and would record a report.
    gone.reset();
    ASSERT_TRUE(service.deliverPosition({30, 120}));
    EXPECT_TRUE(delegate.updates.empty());
}

// With an earth radius of 6,371 km, one degree is 6,371,000 × π / 180, or about 111,195 m. The
// tolerance of 10 m allows for a slightly different radius.
TEST(LocationDistance, IsTheGreatCircleDistance) {
    // One degree of latitude is about 111.2 km.
    EXPECT_NEAR(os::LocationManager::distance({0, 0}, {1, 0}), 111195, 10);
    // Equal points must give exactly 0, so rounding inside the formula must not leave a small rest
    // or a NaN.
    EXPECT_EQ(os::LocationManager::distance({31.2, 121.4}, {31.2, 121.4}), 0);
    // Beijing to Shanghai, about 1,067 km.
    EXPECT_NEAR(os::LocationManager::distance({39.9042, 116.4074}, {31.2304, 121.4737}), 1067000, 5000);
}

class SettingsLocationTest : public tltest::DataRootTest {};

TEST_F(SettingsLocationTest, TheSettingsGiveThePositionAndItsPlacesLater) {
    // As a settings file states it.
    const QJsonDocument stated =
        QJsonDocument::fromJson(R"({"latitude": 31.5, "longitude": -0.25, "places": ["A", "B"]})");
    os::UserDefaults::standard().setValue("Location", stated.object().toVariantMap());
    // Has to come before the reset, which drops the values in memory; the service then meets the
    // numbers and the list as the file gives them.
    ASSERT_TRUE(os::UserDefaults::standard().synchronize());
    os::UserDefaults::resetStandard();  // read back from the file
    os::SettingsLocationService service;
    std::optional<os::Coordinate> position;
    bool answered = false;
    // The callback writes to locals by reference, which is sound as the test waits for the answer
    // before it returns.
    service.requestPosition([&](std::optional<os::Coordinate> p, std::optional<os::Error> error) {
        answered = true;
        position = p;
        EXPECT_FALSE(error);
    });
    EXPECT_FALSE(answered);  // never inside the call
    ASSERT_TRUE(tltest::waitUntil([&] { return answered; }));
    EXPECT_EQ(position, (os::Coordinate{31.5, -0.25}));

    QStringList names;
    std::optional<os::Error> geocodeError;
    bool geocoded = false;
    service.reverseGeocode(*position, [&](QList<os::Placemark> places, std::optional<os::Error> error) {
        geocoded = true;
        geocodeError = error;
        for (const auto& place : places)
            names << place.name;
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return geocoded; }));
    EXPECT_FALSE(geocodeError);
    EXPECT_EQ(names, (QStringList{"A", "B"}));

    // Elsewhere there are no places.
    geocoded = false;
    // The flag had to be cleared first: left true, it would end the wait below before this second
    // answer came.
    service.reverseGeocode({0, 0}, [&](QList<os::Placemark> places, std::optional<os::Error> error) {
        geocoded = true;
        EXPECT_TRUE(places.isEmpty());
        // Returns from the callback alone if there is no error, so that the next line does not
        // read an empty optional.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), os::LocationErrorGeocodeFailed);
    });
    ASSERT_TRUE(tltest::waitUntil([&] { return geocoded; }));
}

TEST_F(SettingsLocationTest, WithoutSettingsARequestFails) {
    os::SettingsLocationService service;
    std::optional<os::Error> failure;
    service.requestPosition([&](std::optional<os::Coordinate> p, std::optional<os::Error> error) {
        EXPECT_FALSE(p);
        failure = error;
    });
    // The error itself serves as the sign that the answer has come.
    ASSERT_TRUE(tltest::waitUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(failure->code(), os::LocationErrorUnknown);
}

}  // namespace
