/*
 * Shows and hides the simulated keyboard and drags in the window, to check how a scroll view's
 * keyboard control reports changes and lets a finger pull the keyboard down. The fixture gives the
 * control one callback for each event and records them in a list, while drag positions go to a
 * list of their own. Tests choose the mode with setupPanGestureControlKeyboardHide, where true
 * adds the pull and false leaves just the notifications. After that, showing the keyboard gives
 * the control the keyboard view that a drag moves.
 */
#include "ChatKit/QVkeyboardControl.h"
#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Keyboard.h"
#include "os/ui/ScrollView.h"
#include "os/ui/Window.h"
#include "tests/support/ManualClockScope.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using os::Keyboard;
using os::Point;
using os::Rect;

// The bar sits on top of the keyboard, so during a pull the keyboard's top is kept this far below
// the finger: a finger at 480 puts it at 524.
constexpr double kInputBar = 44;

// A chat table in the key window with an input that shows the keyboard
// (at 409: 667 - 258). Every callback is recorded in order. Drags are in
// the window's points (the table's own move with its content).
class KeyboardControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<os::Window>();
        table = new os::ScrollView(Rect(0, 0, 375, 623));
        table->setContentSize({375, 3000});
        input = new os::View(Rect(0, 623, 375, 44));
        window->addSubview(table);
        window->addSubview(input);
        window->makeKeyAndVisible();
        control = QVkeyboardControl::of(table);
        control->setMessageInputBarHeight(float(kInputBar));
        control->setKeyboardWillChange([this](Rect end, unsigned options, double duration, bool showing) {
            // The parts are the keyboard's final top, the animation options, the duration and the
            // direction, as in "willChange 409 0 0.25 show".
            calls << QStringLiteral("willChange %1 %2 %3 %4")
                         .arg(end.y())
                         .arg(options)
                         .arg(duration)
                         .arg(showing ? "show" : "hide");
        });
        control->setKeyboardDidChange([this](bool shown) { calls << QStringLiteral("didChange %1").arg(shown); });
        control->setKeyboardDidHide([this] { calls << QStringLiteral("didHide"); });
        control->setKeyboardWillBeDismissed([this] { calls << QStringLiteral("willBeDismissed"); });
        // Kept apart from the calls, so that the positions of a drag do not come between the
        // events compared there.
        control->setKeyboardDidScrollToPoint([this](Point p) { scrolledTo << p.y; });
        control->setKeyboardWillSnapBackToPoint([this](Point p) { calls << QStringLiteral("snapBack %1").arg(p.y); });
    }

    void TearDown() override {
        // The keyboard is shared by the tests, so it has to be hidden before the next one starts.
        Keyboard::resignFirstResponder(input);
        control->disSetupPanGestureControlKeyboardHide(true);
    }

    void showKeyboard() {
        Keyboard::becomeFirstResponder(input, [this] { Keyboard::resignFirstResponder(input); });
    }
    // Usable once the control has seen the keyboard; before that keyboardView is null.
    double keyboardTop() const { return control->keyboardView()->frame().y(); }

    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope noAnimations{false};
    std::unique_ptr<os::Window> window;
    os::ScrollView* table = nullptr;
    os::View* input = nullptr;
    QVkeyboardControl* control = nullptr;
    QStringList calls;
    QList<double> scrolledTo;
};

// Each change of the keyboard gives two callbacks, willChange before didChange. When hiding, the
// reported top is 667, the bottom of the screen.
TEST_F(KeyboardControlTest, NotificationsBecomeTheCallbacksWithTheirValues) {
    control->setupPanGestureControlKeyboardHide(true);
    showKeyboard();
    // The keyboard's curve 7 is none of 0-3: options 0.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("willChange 409 0 0.25 show"), QStringLiteral("didChange 1")}));
    ASSERT_NE(control->keyboardView(), nullptr);
    EXPECT_EQ(control->keyboardView(), Keyboard::hostView());
    EXPECT_EQ(control->keyboardView()->frame(), Keyboard::frame());
    calls.clear();
    Keyboard::resignFirstResponder(input);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("willChange 667 0 0.25 hide"), QStringLiteral("didChange 0")}));
    EXPECT_EQ(Keyboard::hostView(), nullptr);
    // The control still holds the view it was given, now hidden, although Keyboard no longer names
    // a host.
    EXPECT_TRUE(control->keyboardView()->hidden()) << "the host goes with the keyboard";
}

// The values 4 and -1 lie just outside the range on either side, and 7 is the curve the keyboard
// itself sends.
TEST_F(KeyboardControlTest, CurvesZeroToThreeShiftBySixteenOthersGiveZero) {
    EXPECT_EQ(QVkeyboardControl::animationOptionsForCurve(0), 0u);
    EXPECT_EQ(QVkeyboardControl::animationOptionsForCurve(1), os::AnimationOptionCurveEaseIn);
    EXPECT_EQ(QVkeyboardControl::animationOptionsForCurve(2), os::AnimationOptionCurveEaseOut);
    EXPECT_EQ(QVkeyboardControl::animationOptionsForCurve(3), os::AnimationOptionCurveLinear);
    EXPECT_EQ(QVkeyboardControl::animationOptionsForCurve(4), 0u);
    EXPECT_EQ(QVkeyboardControl::animationOptionsForCurve(7), 0u);
    EXPECT_EQ(QVkeyboardControl::animationOptionsForCurve(-1), 0u);
}

TEST_F(KeyboardControlTest, FindsTheKeyboardViewInItsHost) {
    showKeyboard();
    os::View* keyboard = QVkeyboardControl::findKeyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_TRUE(keyboard->objectName().startsWith(QLatin1String("UIKeyboard")));
    EXPECT_EQ(keyboard->superview(), Keyboard::hostView());
    // Fetched while the keyboard is up, because the host can no longer be asked for afterwards.
    const os::View* host = keyboard->superview();
    Keyboard::resignFirstResponder(input);
    EXPECT_TRUE(host->hidden());
    // A search in a view that contains no keyboard ends with null.
    EXPECT_EQ(QVkeyboardControl::findKeyboardInView(input), nullptr);
}

// The direction of the last movement decides what a release does. Here the keyboard is still far
// down, but the finger is moving up, so it returns to 409.
TEST_F(KeyboardControlTest, HalfWayThenFlickedUpSnapsBack) {
    control->setupPanGestureControlKeyboardHide(true);
    showKeyboard();
    calls.clear();
    os::synth::press(window.get(), Point{100, 300});
    // The finger is at 320, which would put the keyboard at 364, above its start. It stays at 409
    // until the finger passes 365.
    os::synth::moveTo(window.get(), Point{100, 320});
    os::synth::moveTo(window.get(), Point{100, 480});
    EXPECT_DOUBLE_EQ(keyboardTop(), 480 + kInputBar) << "the keyboard follows the finger";
    // Two steps upwards make the last movement clearly an upward one; at 440 the keyboard's top is
    // 484, still 75 points below its start.
    os::synth::moveTo(window.get(), Point{100, 470});
    os::synth::moveTo(window.get(), Point{100, 440});
    os::synth::release(window.get(), Point{100, 440});
    // The whole list is compared, so neither a dismissal nor a hide was reported.
    EXPECT_EQ(calls, QStringList{QStringLiteral("snapBack 409")});
    EXPECT_DOUBLE_EQ(keyboardTop(), 409);
    EXPECT_FALSE(control->keyboardView()->hidden());
    EXPECT_TRUE(Keyboard::isVisible());
}

TEST_F(KeyboardControlTest, ReleasedMovingDownDismissesWillBeDismissedBeforeDidHide) {
    control->setupPanGestureControlKeyboardHide(true);
    // Replaces the callback from SetUp. It records before resigning, because resigning adds
    // willChange and didChange to the same list.
    control->setKeyboardDidHide([this] {
        calls << QStringLiteral("didHide");
        // What the chat screen does: the input stops editing.
        Keyboard::resignFirstResponder(input);
    });
    showKeyboard();
    calls.clear();
    os::synth::pan(window.get(), Point{100, 300}, Point{100, 520});
    ASSERT_GE(calls.size(), 2);
    // Only the first two entries are compared; those that follow come from the input giving up the
    // keyboard.
    EXPECT_EQ(calls.mid(0, 2), (QStringList{QStringLiteral("willBeDismissed"), QStringLiteral("didHide")}));
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_DOUBLE_EQ(keyboardTop(), 409) << "put back where the pull began";
    ASSERT_FALSE(scrolledTo.isEmpty());
    EXPECT_DOUBLE_EQ(scrolledTo.back(), 520 + kInputBar);
}

// Both limits apply to the computed top: 650 + 44 = 694 is held at 667, and 100 + 44 = 144 at 409.
TEST_F(KeyboardControlTest, NeverAboveItsStartNorBelowTheScreen) {
    control->setupPanGestureControlKeyboardHide(true);
    showKeyboard();
    os::synth::press(window.get(), Point{100, 500});
    os::synth::moveTo(window.get(), Point{100, 520});
    os::synth::moveTo(window.get(), Point{100, 650});
    EXPECT_DOUBLE_EQ(keyboardTop(), 667) << "no lower than the screen's bottom";
    os::synth::moveTo(window.get(), Point{100, 100});
    EXPECT_DOUBLE_EQ(keyboardTop(), 409) << "no higher than where it started";
    // The reported points must respect the upper limit too, not just the view's frame.
    for (double y : scrolledTo)
        EXPECT_GE(y, 409);
    os::synth::release(window.get(), Point{100, 100});
    EXPECT_DOUBLE_EQ(keyboardTop(), 409);
}

// Passing false still delivers the notifications but attaches no pull, so the same kind of drag
// that dismisses the keyboard elsewhere has no effect.
TEST_F(KeyboardControlTest, WithoutThePullNotificationsStillArriveAndNothingMoves) {
    control->setupPanGestureControlKeyboardHide(false);
    showKeyboard();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("willChange 409 0 0.25 show"), QStringLiteral("didChange 1")}));
    calls.clear();
    os::synth::pan(window.get(), Point{100, 300}, Point{100, 560});
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(scrolledTo.isEmpty());
    EXPECT_DOUBLE_EQ(keyboardTop(), 409);
    Keyboard::resignFirstResponder(input);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("willChange 667 0 0.25 hide"), QStringLiteral("didChange 0")}));
}

// The keyboard was not shown in this test, so the control has no view to move and the drag must
// end without touching one.
TEST_F(KeyboardControlTest, DraggingWhileTheKeyboardIsHiddenChangesNothing) {
    control->setupPanGestureControlKeyboardHide(true);
    os::synth::pan(window.get(), Point{100, 300}, Point{100, 560});
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(scrolledTo.isEmpty());
    EXPECT_EQ(control->keyboardView(), nullptr);
}

TEST_F(KeyboardControlTest, AfterTurningItOffNothingArrives) {
    control->setupPanGestureControlKeyboardHide(true);
    // The argument matches the one used for the setup, so the pull is taken down along with the
    // notifications.
    control->disSetupPanGestureControlKeyboardHide(true);
    showKeyboard();
    EXPECT_TRUE(calls.isEmpty());
    // Set up twice: each notification still arrives once.
    control->setupPanGestureControlKeyboardHide(true);
    // If the second setup added another subscription, each entry below would appear twice.
    control->setupPanGestureControlKeyboardHide(true);
    Keyboard::resignFirstResponder(input);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("willChange 667 0 0.25 hide"), QStringLiteral("didChange 0")}));
}

}  // namespace
