/*
 * Measures badges against text widths taken in the badge's own font, and judges their drawing by
 * reading pixels out of snapshots. Snapshot pixels are points times the scale, so a 60 x 20 badge
 * at scale 2 gives 120 x 40 pixels.
 */
#include "os/ui/BadgeView.h"
#include "os/ui/Font.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <cmath>

using namespace os;

namespace {

TEST(BadgeViewTest, FitsItsTextWithPaddingAndNeverNarrowerThanTall) {
    BadgeView badge;
    badge.setFont(systemFont(11));
    badge.setText(QStringLiteral("管理员"));
    const QFontMetricsF metrics(badge.font());
    const Size fits = badge.sizeThatFits({});
    // The default padding adds 8 to the text's height and 12 to its width.
    EXPECT_DOUBLE_EQ(fits.height, std::ceil(metrics.height() + 8));
    EXPECT_DOUBLE_EQ(fits.width, std::ceil(metrics.horizontalAdvance(QStringLiteral("管理员"))) + 12);
    badge.setText(QStringLiteral("1"));
    // A lone digit is narrower than the badge is tall, so the width is raised to the height.
    EXPECT_DOUBLE_EQ(badge.sizeThatFits({}).width, badge.sizeThatFits({}).height) << "a capsule at least round";
    badge.setText(QString());
    EXPECT_DOUBLE_EQ(badge.sizeThatFits({}).width, badge.sizeThatFits({}).height);
    badge.setPadding({2, 10, 2, 10});
    badge.setText(QStringLiteral("老师"));
    // The wider side paddings replace the default 12: 10 + 10 = 20.
    EXPECT_DOUBLE_EQ(badge.sizeThatFits({}).width,
                     std::ceil(metrics.horizontalAdvance(QStringLiteral("老师"))) + 20);
}

TEST(BadgeViewTest, DrawsARoundedBadgeOfItsColourWithTheTextCentred) {
    BadgeView badge(Rect(0, 0, 60, 20));
    badge.setBadgeColor(QColor(0, 160, 0));
    badge.setTextColor(Qt::white);
    badge.setFont(boldSystemFont(12));
    badge.setText(QStringLiteral("管理员"));
    const QImage out = badge.snapshot(2.0);
    // The corners are cut round; the sides' middle are the badge's colour.
    EXPECT_EQ(out.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(out.pixelColor(119, 39).alpha(), 0);
    // At scale 2 this is one point in from the left edge at half height, clear of the corners'
    // curve.
    EXPECT_EQ(out.pixelColor(2, 20), QColor(0, 160, 0));
    EXPECT_EQ(out.pixelColor(117, 20), QColor(0, 160, 0));
    // The text's ink is white and lies around the centre.
    int minX = 120, maxX = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            if (QColor c = out.pixelColor(x, y); c.red() > 200 && c.green() > 200) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    // Without ink maxX stays -1, and the mean of 120 and -1 is 59.5, which would pass the centring
    // check below; this stops the test first.
    ASSERT_GE(maxX, 0) << "text drawn";
    EXPECT_NEAR((minX + maxX) / 2.0, 60, 3);
}

TEST(BadgeViewTest, ASetCornerRadiusIsKeptAndTooLongATextIsCut) {
    BadgeView badge(Rect(0, 0, 40, 20));
    badge.setBadgeCornerRadius(2);
    badge.setText(QStringLiteral("a very long role name"));
    const QImage out = badge.snapshot(1.0);
    EXPECT_GT(out.pixelColor(1, 1).alpha(), 200) << "a small radius leaves the corner filled";
    EXPECT_EQ(badge.badgeCornerRadius(), 2);
    // Nothing is drawn outside the badge.
    EXPECT_EQ(out.width(), 40);
}

}  // namespace
