/*
 * Lays out a menu button at two sizes and checks the round image, the caption under it and their
 * styling. The image is a square as wide as the button, and the caption fills the height that is
 * left.
 */
#include "Controllers/Common/TLMenuButton.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <gtest/gtest.h>

TEST(MenuButton, CircleOnTopAndCaptionBelow) {
    TLMenuButton button(os::Rect(0, 0, 60, 90));
    button.setImage(os::Image::named(QStringLiteral("Collect")));
    button.setTitle(QStringLiteral("分享"));
    button.setImageBgColor(os::rgb(255, 114, 0));
    button.layoutIfNeeded();
    EXPECT_EQ(button.imageBgColor(), os::rgb(255, 114, 0));
    EXPECT_EQ(button.imageView()->frame(), os::Rect(0, 0, 60, 60));
    EXPECT_EQ(button.imageView()->backgroundColor(), os::rgb(255, 114, 0));
    // Half the image's side, 60 / 2, which turns the square into a circle.
    EXPECT_EQ(button.imageView()->cornerRadius(), 30);
    EXPECT_EQ(button.imageView()->contentMode(), os::ContentMode::Center);
    // Starts where the square ends, at 60, and takes the remaining 90 - 60 = 30 points.
    EXPECT_EQ(button.titleLabel()->frame(), os::Rect(0, 60, 60, 30));
    EXPECT_EQ(button.titleLabel()->textAlignment(), os::TextAlignment::Center);
    EXPECT_EQ(button.titleColorForState(os::ControlStateNormal), os::white());
    EXPECT_EQ(os::pointSize(button.titleLabel()->font()), 15);

    // A new size lays out again by the same rule.
    button.setFrame(os::Rect(0, 0, 50, 80));
    button.layoutIfNeeded();
    EXPECT_EQ(button.imageView()->frame(), os::Rect(0, 0, 50, 50));
    EXPECT_EQ(button.imageView()->cornerRadius(), 25);
    EXPECT_EQ(button.titleLabel()->frame(), os::Rect(0, 50, 50, 30));
}
