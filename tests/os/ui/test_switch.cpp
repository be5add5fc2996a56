/*
 * Checks a switch's fixed size, its on and off state, and how taps and drags move the thumb and
 * change the value. A counter on the value-changed event separates changes made by touch, which
 * are reported, from changes made in code, which are not. Animations are off in the fixture so the
 * thumb settles at once; one test turns them on and moves the manual clock.
 */
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Switch.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

using namespace os;

namespace {

struct SwitchTest : ::testing::Test {
    tltest::ManualClockScope clock;
    AnimationsEnabledScope animations{false};
    View root{Rect(0, 0, 200, 100)};
    Switch* control = nullptr;
    int changes = 0;
    void SetUp() override {
        // The 200 by 200 size asked for is ignored: the switch keeps the origin and stays 51 by
        // 31.
        control = new Switch(Rect(20, 20, 200, 200));
        root.addSubview(control);
        control->addTarget([this](Control&) { ++changes; }, ControlEventValueChanged);
    }
};

}  // namespace

TEST_F(SwitchTest, KeepsItsOwnSizeAndStartsOff) {
    EXPECT_EQ(control->frame(), Rect(20, 20, 51, 31));
    control->setFrame(Rect(5, 6, 10, 10));
    EXPECT_EQ(control->frame(), Rect(5, 6, 51, 31));
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(control->thumbPosition(), 0);
    EXPECT_EQ(control->onTintColor(), rgb(76, 217, 100));
    control->setOnTintColor(rgb(255, 114, 0));
    EXPECT_EQ(control->onTintColor(), rgb(255, 114, 0));
}

TEST_F(SwitchTest, SetOnFromCodeSendsNothing) {
    control->setOn(true);
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(control->thumbPosition(), 1);
    // The width is 51, so the thumb at the on end stops 2 points short of the right edge.
    EXPECT_EQ(control->thumbRect().maxX(), 49);
    control->setOn(false, true);
    EXPECT_EQ(control->thumbPosition(), 0) << "animations off: at once";
    EXPECT_EQ(changes, 0);
}

TEST_F(SwitchTest, AnimatedChangeSlidesTheThumbOnTheClock) {
    AnimationsEnabledScope on(true);
    control->setOn(true, true);
    EXPECT_TRUE(control->isOn()) << "the value changes at once";
    // isOn() and thumbPosition() differ during the animation: the first holds the new state, the
    // second what is drawn.
    EXPECT_EQ(control->thumbPosition(), 0);
    clock.advanceSeconds(0.125);
    EXPECT_GT(control->thumbPosition(), 0);
    EXPECT_LT(control->thumbPosition(), 1);
    // After 0.325 seconds in total the slide must be over.
    clock.advanceSeconds(0.2);
    EXPECT_EQ(control->thumbPosition(), 1);
}

TEST_F(SwitchTest, TapTogglesAndSendsValueChanged) {
    synth::tap(control);
    EXPECT_TRUE(control->isOn());
    EXPECT_EQ(changes, 1);
    synth::tap(control);
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(changes, 2);

    // Lifted outside without dragging: no change.
    synth::press(control, Point{10, 15});
    // The press and the lift come without a move between them, so this is a tap that ended
    // outside, not a drag.
    synth::release(control, Point{10, 150});
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(changes, 2);

    control->setEnabled(false);
    synth::tap(control);
    EXPECT_FALSE(control->isOn());
}

// On release the thumb goes to the nearer end. Its travel is 20 points, so 15 to 23 moves it by 8
// / 20 = 0.4 and it falls back to off.
TEST_F(SwitchTest, DraggingTheThumbEndsWhereItIsLetGo) {
    struct Case {
        bool startOn;
        double fromX, toX;
        bool endsOn;
        int sent;
    } cases[] = {
        {false, 15, 45, true, 1},   // dragged all the way right
        {false, 15, 23, false, 0},  // not past the middle
        {true, 40, 5, false, 1},    // dragged left
        {true, 40, 80, true, 0},    // further right than the end: stays on
    };
    // setOn() puts the switch in its starting state without a report, and a drag that ends in that
    // same state must send nothing either.
    for (const Case& c : cases) {
        control->setOn(c.startOn);
        changes = 0;
        synth::pan(control, Point{c.fromX, 15}, Point{c.toX, 15});
        EXPECT_EQ(control->isOn(), c.endsOn) << c.fromX << " -> " << c.toX;
        EXPECT_EQ(changes, c.sent);
        EXPECT_EQ(control->thumbPosition(), c.endsOn ? 1 : 0);
    }
}

TEST_F(SwitchTest, TheThumbFollowsTheFinger) {
    synth::press(control, Point{15, 15});
    synth::moveTo(control, Point{25, 15});
    // Moved by 10 of its 20 points of travel. The position follows the distance from the press,
    // not the finger's x.
    EXPECT_DOUBLE_EQ(control->thumbPosition(), 0.5);
    synth::moveTo(control, Point{200, 15});
    EXPECT_EQ(control->thumbPosition(), 1);
    // The thumb is at the on end when the touch is cancelled, yet neither the value nor the
    // counter moves.
    synth::cancel(control);
    EXPECT_FALSE(control->isOn());
    EXPECT_EQ(control->thumbPosition(), 0) << "a cancelled drag goes back";
    EXPECT_EQ(changes, 0);
}
