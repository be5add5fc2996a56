/*
 * Renders small view trees and strings into images and reads the pixels back, so layer and text
 * shadows are judged by what is really drawn. The shadow tests change one property at a time on a
 * black square over white and sample points just outside its edges, while the text tests count red
 * pixels. The remaining tests cover who owns a text field's side view after it is taken back, and
 * how a controller is found from its root view.
 */
#include "os/ui/AttributedString.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

#include <QImage>
#include <QPainter>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A white 100 x 100 view holding a black 40 x 40 square at (30, 30), drawn at scale 1.
struct Scene {
    os::View root{os::Rect(0, 0, 100, 100)};
    // The square covers 30 to 70 on both axes, and the sample points below are chosen around these
    // edges.
    os::View* square = new os::View(os::Rect(30, 30, 40, 40));
    Scene() {
        root.setBackgroundColor(os::white());
        square->setBackgroundColor(os::black());
        root.addSubview(square);
    }
    // Each call renders anew, so a property changed after one picture shows in the next.
    QImage picture() const { return root.snapshot(1.0); }
};

// 0 is black and 255 is white, so an untouched background reads exactly 255.
int grey(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)); }

TEST(LayerShadow, NoShadowUntilItsOpacityIsSet) {
    Scene scene;
    EXPECT_EQ(scene.square->shadowOpacity(), 0);
    // The offset and the radius already have values by default; it is the opacity of 0 alone that
    // keeps the shadow away.
    EXPECT_EQ(scene.square->shadowOffset(), (os::Size{0, -3}));
    EXPECT_EQ(scene.square->shadowRadius(), 3);
    const QImage image = scene.picture();
    EXPECT_EQ(grey(image, 50, 72), 255);
    EXPECT_EQ(grey(image, 72, 50), 255);
}

TEST(LayerShadow, AnOffsetShadowFallsOutsideTheViewAtItsOpacity) {
    Scene scene;
    scene.square->setShadowColor(os::black());
    scene.square->setShadowOffset({0, 10});
    // Without blur the shadow is a hard-edged copy of the square, moved down to cover y from 40 to
    // 80. The point at y = 75 is thus inside the shadow but clear of the square, and half black
    // over white gives about 128.
    scene.square->setShadowRadius(0);
    scene.square->setShadowOpacity(0.5);
    const QImage image = scene.picture();
    EXPECT_NEAR(grey(image, 50, 75), 128, 8);  // under the square: half black
    EXPECT_EQ(grey(image, 50, 25), 255);       // above it: nothing
    EXPECT_EQ(grey(image, 50, 50), 0);         // the square itself is drawn over its shadow
}

TEST(LayerShadow, ABlurredShadowSoftensAroundAllSides) {
    Scene scene;
    scene.square->setShadowOffset({0, 0});
    scene.square->setShadowRadius(5);
    scene.square->setShadowOpacity(0.5);
    const QImage image = scene.picture();
    // Each point lies one pixel clear of its edge: 71 is past 70, and pixel 28 ends at 29, before
    // 30.
    for (QPoint p : {QPoint(71, 50), QPoint(28, 50), QPoint(50, 71), QPoint(50, 28)}) {
        EXPECT_LT(grey(image, p.x(), p.y()), 250) << p.x() << "," << p.y();
        // Black at half opacity over white cannot go below about 127, so a value under 100 would
        // mean that the square itself was hit.
        EXPECT_GT(grey(image, p.x(), p.y()), 100) << p.x() << "," << p.y();
    }
    // This point is 20 away from the square on both axes, beyond the reach of the blur.
    EXPECT_EQ(grey(image, 90, 90), 255);
    // At the screen's scale the shadow surrounds the whole view as well.
    const QImage sharp = scene.root.snapshot(2.0);
    // At scale 2 the square covers pixels 60 to 140, so the four side points are the earlier ones
    // doubled. The fifth, (141, 141), tests the corner.
    for (QPoint p : {QPoint(142, 100), QPoint(56, 100), QPoint(100, 142), QPoint(100, 56), QPoint(141, 141)}) {
        EXPECT_LT(grey(sharp, p.x(), p.y()), 250) << p.x() << "," << p.y();
        EXPECT_GT(grey(sharp, p.x(), p.y()), 100) << p.x() << "," << p.y();
    }
    // Offset and radius keep their values, so the opacity alone must switch the shadow off again.
    scene.square->setShadowOpacity(0);
    EXPECT_EQ(grey(scene.picture(), 71, 50), 255);
}

QImage drawn(const os::AttributedString& text) {
    QImage image(120, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is filled before anything is drawn or counted.
    image.fill(Qt::white);
    QPainter painter(&image);
    os::AttributedString::DrawingDefaults defaults;
    defaults.font = os::systemFont(20);
    text.draw(painter, os::Rect(0, 0, 120, 40), defaults);
    // Painting is finished before the image is returned, because the painter still refers to it.
    painter.end();
    return image;
}

int reddish(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // White fails on green and blue and black fails on red, so neither background nor
            // plain glyphs count. The wide limits let in partly blended edge pixels.
            count += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        }
    return count;
}

TEST(TextShadowAttribute, TheGlyphsAreDrawnAgainInTheShadowsColourAtItsOffset) {
    os::TextAttributes plain;
    plain.foregroundColor = os::black();
    // The copy keeps the black text colour, so any red in the picture can only come from the
    // shadow.
    os::TextAttributes shadowed = plain;
    shadowed.shadow = os::TextShadow{{3, 3}, 0, os::rgb(255, 0, 0)};
    EXPECT_EQ(reddish(drawn(os::AttributedString("Hello", plain))), 0);
    // The limit is a low one because the exact count depends on the font's glyph shapes.
    EXPECT_GT(reddish(drawn(os::AttributedString("Hello", shadowed))), 20);
    // A clear shadow draws nothing.
    shadowed.shadow = os::TextShadow{{3, 3}, 0, os::clearColor()};
    EXPECT_EQ(reddish(drawn(os::AttributedString("Hello", shadowed))), 0);
}

TEST(TextShadowAttribute, ItIsAnAttributeOfItsRun) {
    os::AttributedString text("ab");
    os::TextAttributes shadow;
    // A default shadow is still a shadow that has been set, so the attributes are not empty.
    shadow.shadow = os::TextShadow{};
    EXPECT_FALSE(shadow.isEmpty());
    // The range starts at 1 and has length 1, so only "b" gets the shadow and the text splits into
    // two runs.
    text.addAttributes(shadow, {1, 1});
    ASSERT_EQ(text.runs().size(), 2u);
    EXPECT_FALSE(text.attributesAt(0).shadow);
    EXPECT_EQ(text.attributesAt(1).shadow, os::TextShadow{});
    EXPECT_EQ(os::TextShadow{}.color, QColor(0, 0, 0, 85));
}

TEST(SideViews, ATakenSideViewIsTheCallersAgain) {
    os::TextField field(os::Rect(0, 0, 200, 40));
    auto* right = new os::View(os::Rect(0, 0, 30, 30));
    field.setRightView(right);
    // A QPointer becomes null when its object is deleted, so it can tell later whether the view is
    // still alive.
    QPointer<os::View> held(right);
    EXPECT_EQ(field.takeRightView(), right);
    EXPECT_EQ(field.rightView(), nullptr);
    EXPECT_EQ(right->superview(), nullptr);
    // Giving the field another right view must not destroy the one taken out before it.
    field.setRightView(new os::View());
    EXPECT_TRUE(held);
    // After taking a view the caller owns it and has to delete it, here and for the left view
    // below.
    delete right;
    auto* left = new os::View();
    field.setLeftView(left);
    EXPECT_EQ(field.takeLeftView(), left);
    delete left;
}

TEST(ControllerOfView, TheRootViewsNextResponderIsItsController) {
    os::ViewController controller;
    os::View* root = controller.view();
    EXPECT_EQ(os::ViewController::controllerOfView(root), &controller);
    os::View child;
    // A view that is no controller's root gives null.
    EXPECT_EQ(os::ViewController::controllerOfView(&child), nullptr);
    auto* replacement = new os::View();
    controller.setView(replacement);
    // The link moves with setView: the new root leads to the same controller.
    EXPECT_EQ(os::ViewController::controllerOfView(replacement), &controller);
    EXPECT_EQ(os::ViewController::controllerOfView(nullptr), nullptr);
}

}  // namespace
