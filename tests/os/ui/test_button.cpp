/*
 * Checks a button's per-state values, its touch events and the layout of its image and title.
 * State cases set values for some states and read back what combinations of selected, highlighted
 * and enabled show. Event cases either call the touch methods directly with touches built by
 * touchAt or send taps through a root view, where gesture recognisers compete for them. Layout
 * cases call layoutIfNeeded after a change and before they read the frames.
 */
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/Touch.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

using namespace os;

namespace {

// Builds a one-touch list from a point in the view's own coordinates, which is converted to the
// window's by passing a null target view. The touch keeps its view even when the point lies
// outside it, as in a drag off the button.
std::vector<Touch> touchAt(View& view, Point p, Touch::Phase phase) {
    Touch t;
    t.phase = phase;
    t.view = &view;
    t.locationInWindow = view.convertPointToView(p, nullptr);
    return {t};
}

}  // namespace

TEST(ButtonStates, ValuesFallBackToTheirStatesThenToNormal) {
    Button button(Rect(0, 0, 100, 40));
    button.setTitle(QStringLiteral("normal"));
    button.setTitle(QStringLiteral("selected"), ControlStateSelected);
    button.setTitleColor(QColor(1, 2, 3));
    // Only normal and selected have titles, so the highlighted and disabled rows fall back:
    // selected together with either shows the selected title, either alone the normal one.
    struct Case {
        bool selected, highlighted, enabled;
        const char* title;
    } cases[] = {
        {false, false, true, "normal"},
        {false, true, true, "normal"},
        {true, false, true, "selected"},
        {true, true, true, "selected"},
        {false, false, false, "normal"},
        {true, false, false, "selected"},
    };
    for (const Case& c : cases) {
        button.setSelected(c.selected);
        button.setEnabled(c.enabled);
        button.setHighlighted(c.highlighted);
        EXPECT_EQ(button.currentTitle(), QString::fromLatin1(c.title)) << c.selected << c.highlighted << c.enabled;
        EXPECT_EQ(button.titleLabel()->text(), QString::fromLatin1(c.title));
        // Set for normal alone, the colour serves the other states too.
        EXPECT_EQ(button.currentTitleColor(), QColor(1, 2, 3));
    }
}

TEST(ButtonStates, CustomTitlesAreWhiteSystemTitlesFollowTheTint) {
    Button custom(ButtonType::Custom);
    custom.setTitle(QStringLiteral("a"));
    EXPECT_EQ(custom.titleLabel()->textColor(), white());
    EXPECT_EQ(pointSize(custom.titleLabel()->font()), 15);
    Button system(ButtonType::System);
    system.setTintColor(rgb(255, 114, 0));
    system.setTitle(QStringLiteral("a"));
    EXPECT_EQ(system.currentTitleColor(), rgb(255, 114, 0));
    system.setHighlighted(true);
    EXPECT_LT(system.currentTitleColor().alphaF(), 0.5);
}

TEST(ButtonActions, TouchesSendTheirEventsToTargets) {
    View root(Rect(0, 0, 300, 300));
    auto* button = new Button(Rect(50, 50, 100, 40));
    root.addSubview(button);
    int upInside = 0, upOutside = 0, down = 0;
    button->addTarget([&](Control&) { ++upInside; }, ControlEventTouchUpInside);
    button->addTarget([&](Control&) { ++upOutside; }, ControlEventTouchUpOutside);
    const auto downToken = button->addTarget([&](Control&) { ++down; }, ControlEventTouchDown);

    button->touchesBegan(touchAt(*button, {10, 10}, Touch::Phase::Began));
    EXPECT_TRUE(button->highlighted());
    button->touchesEnded(touchAt(*button, {10, 10}, Touch::Phase::Ended));
    EXPECT_FALSE(button->highlighted());
    EXPECT_EQ(upInside, 1);
    EXPECT_EQ(down, 1);

    button->touchesBegan(touchAt(*button, {10, 10}, Touch::Phase::Began));
    // x = 200 lies 100 points past the right edge of the 100-point button, so the touch counts as
    // outside and the highlight goes off.
    button->touchesMoved(touchAt(*button, {200, 10}, Touch::Phase::Moved));
    EXPECT_FALSE(button->highlighted());
    button->touchesEnded(touchAt(*button, {200, 10}, Touch::Phase::Ended));
    EXPECT_EQ(upInside, 1);
    EXPECT_EQ(upOutside, 1);

    button->removeTarget(downToken);
    button->setEnabled(false);
    button->touchesBegan(touchAt(*button, {10, 10}, Touch::Phase::Began));
    button->touchesEnded(touchAt(*button, {10, 10}, Touch::Phase::Ended));
    EXPECT_EQ(upInside, 1);
    // Two from the earlier presses; the third came after the target was removed and the button
    // disabled.
    EXPECT_EQ(down, 2);

    button->setEnabled(true);
    // Sends the event without a touch, straight to its targets.
    button->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(upInside, 2);
}

TEST(ButtonActions, ATapOnTheButtonBeatsATapRecogniserAroundIt) {
    tltest::ManualClockScope clock;
    View root(Rect(0, 0, 300, 300));
    auto* button = new Button(Rect(50, 50, 100, 40));
    root.addSubview(button);
    int buttonTaps = 0, backgroundTaps = 0;
    button->addTarget([&](Control&) { ++buttonTaps; }, ControlEventTouchUpInside);
    root.addGestureRecognizer(new TapGestureRecognizer([&](GestureRecognizer&) { ++backgroundTaps; }));

    synth::tap(&root, Point{60, 60});
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(backgroundTaps, 0);
    synth::tap(&root, Point{250, 250});
    EXPECT_EQ(backgroundTaps, 1);

    // The button's own recognisers still begin.
    int ownTaps = 0;
    button->addGestureRecognizer(new TapGestureRecognizer([&](GestureRecognizer&) { ++ownTaps; }));
    synth::tap(&root, Point{60, 60});
    EXPECT_EQ(ownTaps, 1);
}

TEST(ButtonActions, AnActionMayDeleteTheButton) {
    // On the heap because the first action deletes it; nothing below may touch the button after
    // the event is sent.
    auto* button = new Button(Rect(0, 0, 10, 10));
    int after = 0;
    button->addTarget([&](Control& c) { delete &c; }, ControlEventTouchUpInside);
    // Targets run in the order they were added, so this one would run on a deleted button if
    // sending did not stop.
    button->addTarget([&](Control&) { ++after; }, ControlEventTouchUpInside);
    button->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(after, 0);
}

TEST(ButtonLayout, ImageSitsLeftOfTheTitleAndInsetsMoveThem) {
    Button button(Rect(0, 0, 200, 40));
    button.setImage(Image::withColor(Qt::red, {20, 20}));
    button.setTitle(QStringLiteral("Title"));
    button.layoutIfNeeded();
    const Rect image = button.imageView()->frame();
    const Rect title = button.titleLabel()->frame();
    EXPECT_EQ(image.size, (Size{20, 20}));
    EXPECT_NEAR(image.maxX(), title.x(), 0.01);
    // The pair is centred.
    EXPECT_NEAR((image.x() + title.maxX()) / 2, 100, 0.6);
    EXPECT_NEAR(image.midY(), 20, 0.01);

    // Centred content moves by half an inset.
    button.setTitleEdgeInsets({0, 10, 0, 0});
    button.layoutIfNeeded();
    // The title's area loses 10 points on the left, which moves its middle by 5.
    EXPECT_NEAR(button.titleLabel()->frame().x() - title.x(), 5, 0.01);

    button.setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    button.setTitleEdgeInsets({});
    button.setContentEdgeInsets({0, 8, 0, 0});
    button.layoutIfNeeded();
    // Aligned to the left, the content takes the inset whole: x = 8.
    EXPECT_NEAR(button.imageView()->frame().x(), 8, 0.01);

    const Size fits = button.sizeThatFits({});
    // 20 for the image, the title's width, and the left inset of 8; the right inset is 0.
    EXPECT_NEAR(fits.width, 20 + title.width() + 8, 0.6);
}

TEST(ButtonLayout, ATitleTallerThanTheInsetsLeaveIsCentredWholeInsideTheButton) {
    struct Row {
        const char* name;
        double height;
        EdgeInsets insets;
    };
    // A 10-point line in a 30-point button whose insets leave 10 points,
    // in one that leaves nothing, and in one that holds the line.
    const Row rows[] = {
        {"insets leave 10", 30, {10, 15, 10, 15}},
        {"insets leave nothing", 30, {15, 15, 15, 15}},
        {"room enough", 40, {5, 15, 5, 15}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Button button(Rect(0, 0, 120, row.height));
        button.setTitle(QStringLiteral("录播班 Plan"));
        button.titleLabel()->setFont(systemFont(10, FontWeight::Medium));
        button.setContentEdgeInsets(row.insets);
        button.layoutIfNeeded();
        const double line = button.titleLabel()->sizeThatFits({0, 0}).height;
        // Guards the first row: it tests something only if the line is taller than the 10 points
        // left to it.
        ASSERT_GT(line, 10);
        const Rect title = button.titleLabel()->frame();
        EXPECT_NEAR(title.height(), line, 0.01);
        // Top and bottom insets are equal in each row, so the centre stays at half the height: 15,
        // 15 and 20.
        EXPECT_NEAR(title.midY(), row.height / 2, 0.01);
        EXPECT_GE(title.y(), 0);
        EXPECT_LE(title.maxY(), row.height);
    }
    // Only the button's own height cuts the line.
    Button low(Rect(0, 0, 120, 8));
    low.setTitle(QStringLiteral("Plan"));
    low.titleLabel()->setFont(systemFont(10, FontWeight::Medium));
    low.setContentEdgeInsets({10, 15, 10, 15});
    low.layoutIfNeeded();
    // The insets of 20 exceed the 8-point button, yet the title gets the full 8.
    EXPECT_NEAR(low.titleLabel()->frame().height(), 8, 0.01);
}

TEST(ButtonLayout, HiddenPartsWhenEmpty) {
    Button button(Rect(0, 0, 50, 50));
    EXPECT_TRUE(button.titleLabel()->hidden());
    EXPECT_TRUE(button.imageView()->hidden());
    // Other states fall back to normal, but normal does not borrow from selected.
    button.setImage(Image::withColor(Qt::red, {10, 10}), ControlStateSelected);
    EXPECT_TRUE(button.imageView()->hidden());
    button.setSelected(true);
    EXPECT_FALSE(button.imageView()->hidden());
}
