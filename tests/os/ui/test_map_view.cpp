/*
 * Checks how a map turns coordinates into points of its view, and that it keeps and paints the
 * annotations added to it.
 */
#include "os/ui/MapView.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct Pin : os::MapAnnotation {
    explicit Pin(os::Coordinate at) : at(at) {}
    os::Coordinate coordinate() const override { return at; }
    QString title() const override { return QStringLiteral("pin"); }
    os::Coordinate at;
};

TEST(MapView, PlacesPositionsByTheRegionInMetres) {
    os::MapView map(os::Rect(0, 0, 300, 300));
    // Without a region there is no scale to place anything by, so the result is an empty optional.
    EXPECT_FALSE(map.pointForCoordinate({30, 120}));
    // 150 metres across 300 points make 2 points a metre, with the region's centre at (150, 150).
    map.setRegion({{30, 120}, 150, 150}, true);
    const auto centre = map.pointForCoordinate({30, 120});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 150, 1e-6);
    EXPECT_NEAR(centre->y, 150, 1e-6);
    // 75 metres north is the top edge; east grows to the right.
    const auto north = map.pointForCoordinate({30 + 75.0 / 111320.0, 120});
    EXPECT_NEAR(north->y, 0, 0.01);
    const auto east = map.pointForCoordinate({30, 120.0001});
    EXPECT_GT(east->x, 150);
}

TEST(MapView, DrawsAPinInsideTheRegionOnly) {
    os::MapView map(os::Rect(0, 0, 200, 200));
    map.setRegion({{30, 120}, 150, 150}, false);
    map.addAnnotation(std::make_shared<Pin>(os::Coordinate{30, 120}));
    map.addAnnotation(std::make_shared<Pin>(os::Coordinate{31, 120}));  // far outside
    map.addAnnotation(nullptr);
    // The null is not stored, while the pin a whole degree away is: the region does not decide
    // what is kept.
    EXPECT_EQ(map.annotations().size(), 2);
    QImage pixels(200, 200, QImage::Format_ARGB32);
    pixels.fill(Qt::white);
    QPainter painter(&pixels);
    map.render(&painter);
    painter.end();
    // The pin's head sits just above its position.
    const QColor head = pixels.pixelColor(100, 88);
    // Strong red with little green tells the pin from the white fill, whose green is 255.
    EXPECT_GT(head.red(), 200);
    EXPECT_LT(head.green(), 100);
    map.removeAnnotations();
    EXPECT_TRUE(map.annotations().isEmpty());
}

}  // namespace
