// The app-wide look of the standard controls: read when a control is made,
// unset entries keep the control's defaults, and a scope restores it.
#include "os/ui/Appearance.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/PageControl.h"
#include "os/ui/Switch.h"
#include "os/ui/TabBar.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/TableView.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(Appearance, UnsetEntriesLeaveTheControlsDefaults) {
    os::AppearanceScope scope;
    // Starts from a blank look, whatever was set before this test; the scope above puts that
    // earlier look back at the end.
    os::Appearance::shared() = os::Appearance();
    os::NavigationBar bar;
    EXPECT_TRUE(bar.translucent());
    EXPECT_TRUE(bar.shadowImage().isNull());
    EXPECT_FALSE(bar.barTintColor().isValid());
    EXPECT_EQ(bar.tintColor(), os::rgb(0, 122, 255));
    os::TabBarItem item;
    EXPECT_FALSE(item.titleColor().isValid());
    EXPECT_FALSE(item.hasTitleFont());
    EXPECT_EQ(os::Switch().onTintColor(), os::rgb(76, 217, 100));
    EXPECT_FALSE(os::TableView().sectionIndexColor().isValid());
}

TEST(Appearance, ControlsMadeAfterAChangeTakeItAndKeepTheirOwnChanges) {
    // Made under the old look and checked again at the end of the block, to show that a change
    // does not reach a control that already exists.
    os::NavigationBar before;
    {
        // The block ends this scope before the last two checks, which therefore see the restored
        // look.
        os::AppearanceScope scope;
        os::Appearance& look = os::Appearance::shared();
        // Each colour entry gets a colour of its own, so a control that read another control's
        // entry would fail its check.
        look.navigationBar.translucent = false;
        look.navigationBar.barTintColor = os::rgb(1, 2, 3);
        look.navigationBar.tintColor = os::rgb(4, 5, 6);
        look.tabBar.tintColor = os::rgb(7, 8, 9);
        look.tabBarItem.titlePositionAdjustment = os::Point{0, -4};
        look.tabBarItem.titleFont = os::systemFont(10);
        look.textField.tintColor = os::rgb(10, 11, 12);
        look.textView.tintColor = os::rgb(13, 14, 15);
        look.pageControl.currentPageIndicatorTintColor = os::rgb(16, 17, 18);
        look.switchControl.onTintColor = os::rgb(19, 20, 21);
        look.tableView.sectionIndexColor = os::rgb(22, 23, 24);

        os::NavigationBar bar;
        EXPECT_FALSE(bar.translucent());
        EXPECT_EQ(bar.barTintColor(), os::rgb(1, 2, 3));
        EXPECT_EQ(bar.tintColor(), os::rgb(4, 5, 6));
        bar.setBarTintColor(os::rgb(30, 30, 30));  // its own change wins
        EXPECT_EQ(bar.barTintColor(), os::rgb(30, 30, 30));
        EXPECT_EQ(os::TabBar().tintColor(), os::rgb(7, 8, 9));
        os::TabBarItem item;
        EXPECT_EQ(item.titlePositionAdjustment(), (os::Point{0, -4}));
        EXPECT_EQ(item.titleFont(), os::systemFont(10));
        EXPECT_EQ(os::TextField().tintColor(), os::rgb(10, 11, 12));
        EXPECT_EQ(os::TextView().tintColor(), os::rgb(13, 14, 15));
        EXPECT_EQ(os::PageControl().currentPageIndicatorTintColor(), os::rgb(16, 17, 18));
        EXPECT_EQ(os::Switch().onTintColor(), os::rgb(19, 20, 21));
        EXPECT_EQ(os::TableView().sectionIndexColor(), os::rgb(22, 23, 24));
        EXPECT_TRUE(before.translucent());  // made earlier
    }
    // The scope put the earlier look back.
    EXPECT_TRUE(os::NavigationBar().translucent());
    EXPECT_FALSE(os::TabBarItem().titlePositionAdjustment().y != 0);
}

TEST(Appearance, TheShadowImageReplacesTheHairline) {
    os::NavigationBar bar(os::Rect(0, 0, 40, 44));
    bar.setBarTintColor(os::white());
    // Draws the bar into a transparent 40 by 44 picture and returns the middle pixel of row 43,
    // the last one, where the hairline or the shadow image lies.
    auto bottomRow = [&bar] {
        QImage image(40, 44, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        bar.render(&painter);
        return image.pixelColor(20, 43);
    };
    const QColor hairline = bottomRow();
    // The image is 4 wide but the pixel is read at x = 20, so the check also needs the image to be
    // spread across the bar, not drawn once at its left end.
    bar.setShadowImage(os::Image::withColor(os::rgb(255, 0, 0), {4, 1}));
    const QColor red = bottomRow();
    // Bounds rather than an exact red leave room for some blending along the edge.
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 60);
    EXPECT_NE(red, hairline);
    // Hiding wins over the image, which is still set: the last row shows the bar's own white.
    bar.setShadowHidden(true);
    EXPECT_EQ(bottomRow(), os::white());
}

}  // namespace
