/*
 * Checks that tinting replaces a picture's colour but keeps its alpha, size and scale, and that a
 * named picture and a null one go through the same call, the null one staying null.
 */
#include "Controllers/Common/UIImage+color.h"
#include "os/ui/Color.h"

#include <gtest/gtest.h>

TEST(ImageColor, FillsWhatTheSourceCoversAndKeepsSizeAndScale) {
    QImage source(6, 4, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    source.setPixelColor(1, 1, QColor(10, 20, 30));
    source.setPixelColor(2, 1, QColor(200, 0, 0, 100));
    const os::Image icon(source, 2);
    const os::Image tinted = UIImageColor::imageWithColor(icon, os::rgb(255, 114, 0));
    EXPECT_EQ(tinted.size(), icon.size());
    EXPECT_EQ(tinted.scale(), 2);
    EXPECT_FALSE(tinted.pixels().pixelColor(0, 0).alpha());
    EXPECT_EQ(tinted.pixels().pixelColor(1, 1), os::rgb(255, 114, 0));
    const QColor half = tinted.pixels().pixelColor(2, 1);
    // The tolerances leave room for 8-bit rounding: stored premultiplied, for example, green 114
    // at alpha 100 becomes 45 and reads back as 115.
    EXPECT_NEAR(half.alpha(), 100, 2);
    EXPECT_NEAR(half.red(), 255, 3);
    EXPECT_NEAR(half.green(), 114, 3);

    const os::Image named = UIImageColor::imageWithColor(os::Image::named(QStringLiteral("Collected")), Qt::red);
    EXPECT_EQ(named.size(), os::Image::named(QStringLiteral("Collected")).size());
    EXPECT_TRUE(UIImageColor::imageWithColor(os::Image(), Qt::red).isNull());
}
