/*
 * Checks the simulated keyboard from the outside: how a controller's view moves out of its way,
 * which notifications accompany it, and the host window it stands in. A field becoming first
 * responder shows the keyboard and resigning hides it; a controller that avoids the keyboard lifts
 * its view in between and puts it back. The keyboard's state and its switches are static and
 * shared by all tests in the process, so helpers and tests undo what they change. Expected
 * positions are computed from the keyboard's own frame instead of being written as fixed numbers.
 */
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Screen.h"
#include "os/ui/TextField.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace os;

namespace {

// A screen with one controller whose view holds a panel near the bottom;
// the text field sits in the panel at a height each case chooses.
struct AvoidanceScreen {
    AnimationsEnabledScope animationsOff{false};
    // Declared before the controller, so it is destroyed after it.
    std::unique_ptr<View> screen{new View(Screen::main().bounds())};
    std::unique_ptr<ViewController> controller{new ViewController};
    View* panel = nullptr;
    TextField* field = nullptr;

    // Takes the height in screen points and converts it to the panel's by subtracting the panel's
    // top: 600 on the screen is 300 in the panel. This holds because the root view starts at the
    // screen's origin.
    explicit AvoidanceScreen(double fieldTopOnScreen) {
        View* root = controller->view();
        root->setFrame(screen->bounds());
        screen->addSubview(root);
        panel = new View(Rect(0, 300, 375, 367));
        root->addSubview(panel);
        field = new TextField(Rect(20, fieldTopOnScreen - 300, 335, 34));
        panel->addSubview(field);
    }
    // Runs before the members are destroyed, so editing ends while the field still exists and the
    // next test does not start with a keyboard up.
    ~AvoidanceScreen() {
        if (Keyboard::firstResponder())
            Keyboard::endEditing(nullptr);
    }
    // The field's frame in screen points.
    Rect fieldOnScreen() const { return field->convertRectToView(field->bounds(), screen.get()); }
};

// The desktop's keyboard for the scope: none on the screen.
struct DesktopKeyboard {
    DesktopKeyboard() { Keyboard::setOnScreenKeyboard(false); }
    // Turns the on-screen keyboard back on for the tests that follow, which expect one.
    ~DesktopKeyboard() { Keyboard::setOnScreenKeyboard(true); }
};

}  // namespace

struct AvoidanceCase {
    // Becomes part of the test's name, so GoogleTest requires it to be unique and made of letters
    // and digits.
    const char* name;
    bool avoids;
    // The field's top in screen points; it is 34 points high, so 390 means that it reaches down to
    // 424.
    double fieldTop;
    bool lifted;
};

class KeyboardAvoidance : public testing::TestWithParam<AvoidanceCase> {};

TEST_P(KeyboardAvoidance, LiftsTheFirstResponderAboveTheKeyboardAndPutsItBack) {
    const AvoidanceCase c = GetParam();
    AvoidanceScreen s(c.fieldTop);
    s.controller->setAvoidsKeyboard(c.avoids);
    // Measured before editing starts, as the reference both for a view that must not move and for
    // one that has to come back.
    const Rect before = s.fieldOnScreen();
    const Rect rootBefore = s.controller->view()->frame();

    ASSERT_TRUE(s.field->becomeFirstResponder());
    ASSERT_TRUE(Keyboard::isVisible());
    const double keyboardTop = Keyboard::frame().y();
    const Rect shown = s.fieldOnScreen();
    if (c.lifted) {
        // A lifted field ends exactly one spacing above the keyboard. The view moves as far as the
        // field needs, not by the whole height of the keyboard.
        EXPECT_EQ(shown.y() + shown.height(), keyboardTop - s.controller->keyboardAvoidanceSpacing());
        EXPECT_GT(s.controller->keyboardLift(), 0);
    } else {
        EXPECT_EQ(shown, before);
        EXPECT_EQ(s.controller->keyboardLift(), 0);
    }

    // Hiding must restore the exact frames, so that repeated editing cannot make the view drift.
    ASSERT_TRUE(s.field->resignFirstResponder());
    EXPECT_EQ(s.fieldOnScreen(), before);
    EXPECT_EQ(s.controller->view()->frame(), rootBefore);
    EXPECT_EQ(s.controller->keyboardLift(), 0);
}

// The last case uses the same height as the first, 600, with avoidance off, so the switch alone
// accounts for the different outcome.
INSTANTIATE_TEST_SUITE_P(Cases, KeyboardAvoidance,
                         testing::Values(AvoidanceCase{"NearTheBottomIsLifted", true, 600, true},
                                         AvoidanceCase{"JustUnderTheKeyboardTopIsLifted", true, 390, true},
                                         AvoidanceCase{"WellAboveTheKeyboardStays", true, 100, false},
                                         AvoidanceCase{"SwitchedOffStays", false, 600, false}),
                         [](const testing::TestParamInfo<AvoidanceCase>& info) { return info.param.name; });

// The desktop: no keyboard on the screen, so a field at the bottom stays
// where it is; the notifications still tell that editing began and ended,
// with an empty frame along the screen's bottom edge.
TEST(KeyboardAvoidanceWithoutOnScreenKeyboard, NothingMovesAndTheFrameIsEmptyAtTheBottom) {
    // Declared before the screen, so editing ends in the screen's destructor while the desktop
    // setting still applies.
    DesktopKeyboard desktop;
    AvoidanceScreen s(600);
    s.controller->setAvoidsKeyboard(true);
    const Rect before = s.fieldOnScreen();
    std::vector<Rect> ends;
    auto& center = NotificationCenter::defaultCenter();
    const auto token = center.addObserver(Keyboard::willShowNotification, [&](const Notification& n) {
        ends.push_back(Rect::fromQt(n.userInfo.value(Keyboard::frameEndKey).toRectF()));
    });
    ASSERT_TRUE(s.field->becomeFirstResponder());
    // Removed as soon as the show is over, since the observer writes to a local vector by
    // reference.
    center.removeObserver(token);
    const Rect screen = Screen::main().bounds();
    // Zero height at a top equal to the screen's height: the frame covers nothing and lies on the
    // bottom edge.
    EXPECT_EQ(Keyboard::frame(), Rect(0, screen.height(), screen.width(), 0));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends.front(), Keyboard::frame());
    EXPECT_EQ(s.fieldOnScreen(), before);
    EXPECT_EQ(s.controller->keyboardLift(), 0);
    ASSERT_TRUE(s.field->resignFirstResponder());
    EXPECT_EQ(s.fieldOnScreen(), before);
}

TEST(KeyboardAvoidanceSwitch, TurningItOffPutsALiftedViewBack) {
    AvoidanceScreen s(600);
    s.controller->setAvoidsKeyboard(true);
    ASSERT_TRUE(s.field->becomeFirstResponder());
    // Stops the test if nothing was lifted, because the checks after it would then pass without
    // proving anything.
    ASSERT_GT(s.controller->keyboardLift(), 0);
    s.controller->setAvoidsKeyboard(false);
    EXPECT_EQ(s.controller->keyboardLift(), 0);
    EXPECT_EQ(s.controller->view()->frame(), s.screen->bounds());
    // Off: the hide notification no longer moves the view.
    ASSERT_TRUE(s.field->resignFirstResponder());
    EXPECT_EQ(s.controller->view()->frame(), s.screen->bounds());
}

TEST(KeyboardAvoidanceSwitch, AnInputOutsideTheViewMovesNothing) {
    AvoidanceScreen s(600);
    s.controller->setAvoidsKeyboard(true);
    // At 620 it lies lower than a field that does get lifted at 600. It belongs to the screen and
    // not to the controller's view, and that alone keeps the view still.
    TextField other(Rect(20, 620, 335, 34));
    s.screen->addSubview(&other);
    ASSERT_TRUE(other.becomeFirstResponder());
    EXPECT_EQ(s.controller->keyboardLift(), 0);
    EXPECT_EQ(s.controller->view()->frame(), s.screen->bounds());
    ASSERT_TRUE(other.resignFirstResponder());
    // The field is a local object, so it is taken out of the view tree before it is destroyed.
    other.removeFromSuperview();
}

TEST(KeyboardAvoidanceSwitch, FollowsEditingFromOneInputToAnother) {
    AvoidanceScreen s(600);
    s.controller->setAvoidsKeyboard(true);
    auto* top = new TextField(Rect(20, 60, 335, 34));
    s.controller->view()->addSubview(top);
    // The frame can be read before the keyboard is shown and is the same once it is up, which the
    // comparison further down relies on.
    const double keyboardTop = Keyboard::frame().y();

    ASSERT_TRUE(top->becomeFirstResponder());
    EXPECT_EQ(s.controller->keyboardLift(), 0);
    // The keyboard stays up: only the new input's editing says where to go.
    ASSERT_TRUE(s.field->becomeFirstResponder());
    ASSERT_TRUE(Keyboard::isVisible());
    const Rect lower = s.fieldOnScreen();
    EXPECT_EQ(lower.y() + lower.height(), keyboardTop - s.controller->keyboardAvoidanceSpacing());
    // Moving to a field that needs no lift undoes the earlier one, although the keyboard stays up
    // throughout.
    ASSERT_TRUE(top->becomeFirstResponder());
    EXPECT_EQ(s.controller->keyboardLift(), 0);
    EXPECT_EQ(s.controller->view()->frame(), s.screen->bounds());
}

// The app-wide switch: off, no controller lifts; on again, they do.
TEST(KeyboardAvoidanceSwitch, OffLeavesTheViewInPlaceAndOnLiftsAgain) {
    // The switch is expected to be on at the start, and the test leaves it on at the end.
    ASSERT_TRUE(Keyboard::isAvoidanceEnabled());
    for (const bool enabled : {false, true}) {
        AvoidanceScreen s(600);
        s.controller->setAvoidsKeyboard(true);
        Keyboard::setAvoidanceEnabled(enabled);
        const Rect before = s.fieldOnScreen();
        ASSERT_TRUE(s.field->becomeFirstResponder());
        // Both checks compare against the switch: off, the field stays and the lift is 0; on, it
        // moves and the lift is above 0.
        EXPECT_EQ(s.fieldOnScreen() == before, !enabled) << enabled;
        EXPECT_EQ(s.controller->keyboardLift() > 0, enabled) << enabled;
        ASSERT_TRUE(s.field->resignFirstResponder());
    }
    Keyboard::setAvoidanceEnabled(true);
}

TEST(KeyboardNotifications, EveryShowAndHideEndsWithAFrameChange) {
    std::vector<QString> names;
    std::vector<double> endTops;
    for (const QString& name : {Keyboard::didShowNotification, Keyboard::didHideNotification,
                                Keyboard::didChangeFrameNotification}) {
        // The last argument, the address of the names vector, marks the owner, so that all three
        // observers can be removed in one call.
        NotificationCenter::defaultCenter().addObserver(
            name,
            [&names, &endTops](const Notification& n) {
                names.push_back(n.name);
                endTops.push_back(n.userInfo.value(Keyboard::frameEndKey).toRectF().y());
            },
            &names);
    }
    AvoidanceScreen s(600);
    ASSERT_TRUE(s.field->becomeFirstResponder());
    ASSERT_TRUE(s.field->resignFirstResponder());
    // Comes before the checks because the observers refer to local vectors, and a failed ASSERT
    // leaves the test early.
    NotificationCenter::defaultCenter().removeObserversOwnedBy(&names);
    const std::vector<QString> expected{Keyboard::didShowNotification, Keyboard::didChangeFrameNotification,
                                        Keyboard::didHideNotification, Keyboard::didChangeFrameNotification};
    EXPECT_EQ(names, expected);
    ASSERT_EQ(endTops.size(), 4u);
    // Entries 1 and 3 are the frame changes: after showing, the top is the keyboard's; after
    // hiding, it is the screen's bottom edge. The keyboard is hidden when frame() is read here, so
    // frame() keeps giving the shown position.
    EXPECT_EQ(endTops[1], Keyboard::frame().y());
    EXPECT_EQ(endTops[3], Screen::main().bounds().height());
}

// While shown, the keyboard stands on the screen as a clear host window of
// its own level, found by the "UIKeyboard" view it holds.
TEST(KeyboardHost, ShownAtTheKeyboardFrameWhileTheKeyboardIsUp) {
    AvoidanceScreen s(100);
    EXPECT_EQ(Keyboard::hostView(), nullptr);
    Keyboard::becomeFirstResponder(s.field, [&] { Keyboard::resignFirstResponder(s.field); });
    View* host = Keyboard::hostView();
    ASSERT_NE(host, nullptr);
    auto* window = qobject_cast<Window*>(host);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowLevel(), kWindowLevelKeyboard);
    EXPECT_GT(kWindowLevelKeyboard, kWindowLevelNormal);
    EXPECT_FALSE(host->hidden());
    EXPECT_FALSE(host->isVisible()) << "never a window on the desktop";
    EXPECT_FALSE(host->userInteractionEnabled());
    EXPECT_EQ(host->frame(), Keyboard::frame());
    ASSERT_EQ(host->subviews().size(), 1);
    EXPECT_TRUE(host->subviews().front()->objectName().startsWith(QLatin1String("UIKeyboard")));
    // The inner view starts at the host's own origin and has the keyboard's size, so it fills the
    // host.
    EXPECT_EQ(host->subviews().front()->frame(), Rect(Point{}, Keyboard::frame().size));
    EXPECT_NE(Window::keyWindow(), window) << "the input's window stays key";
    window->makeKeyAndVisible();
    EXPECT_NE(Window::keyWindow(), window) << "nor can it be made key";
    // Moved and hidden meanwhile (a pull), it is put back when the keyboard goes.
    host->setFrame(Keyboard::frame().offsetBy(0, 100));
    Keyboard::resignFirstResponder(s.field);
    // No host is reported any more, yet the window object lives on, hidden and back at its place,
    // so the pointer taken earlier can still be read.
    EXPECT_EQ(Keyboard::hostView(), nullptr);
    EXPECT_TRUE(host->hidden());
    EXPECT_EQ(host->frame(), Keyboard::frame());
}

TEST(KeyboardHost, DrawsNothing) {
    AvoidanceScreen s(100);
    Keyboard::becomeFirstResponder(s.field, [&] { Keyboard::resignFirstResponder(s.field); });
    const QImage picture = Keyboard::hostView()->snapshot(1.0);
    // The picture is already taken, so editing ends before the checks and a failed one does not
    // leave the keyboard up.
    Keyboard::resignFirstResponder(s.field);
    // An empty picture has no pixels to look at and would pass the loop below, so it is ruled out
    // first.
    ASSERT_FALSE(picture.isNull());
    // Looks at alpha alone, since colour does not matter in a fully transparent pixel, and stops
    // at the first one that is not clear.
    bool clear = true;
    for (int y = 0; y < picture.height() && clear; ++y)
        for (int x = 0; x < picture.width() && clear; ++x)
            clear = picture.pixelColor(x, y).alpha() == 0;
    EXPECT_TRUE(clear);
}

// Before it moves, the keyboard says where it goes, how long it takes and
// with which curve, so a bar can follow it.
TEST(KeyboardNotifications, AWillChangeFrameComesFirstWithTheMove) {
    std::vector<QString> names;
    std::vector<KeyboardChange> changes;
    for (const QString& name : {Keyboard::willChangeFrameNotification, Keyboard::willShowNotification,
                                Keyboard::willHideNotification}) {
        NotificationCenter::defaultCenter().addObserver(
            name,
            [&](const Notification& n) {
                names.push_back(n.name);
                if (n.name == Keyboard::willChangeFrameNotification)
                    changes.push_back(Keyboard::change(n.userInfo).value());
            },
            &names);
    }
    AvoidanceScreen s(600);
    ASSERT_TRUE(s.field->becomeFirstResponder());
    ASSERT_TRUE(s.field->resignFirstResponder());
    NotificationCenter::defaultCenter().removeObserversOwnedBy(&names);
    // The coming frame change is announced before the show or hide it belongs to, the reverse of
    // the "did" notifications, where it follows.
    const std::vector<QString> expected{Keyboard::willChangeFrameNotification, Keyboard::willShowNotification,
                                        Keyboard::willChangeFrameNotification, Keyboard::willHideNotification};
    EXPECT_EQ(names, expected);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].endFrame, Keyboard::frame());
    // The keyboard rises from the bottom edge of the screen to its frame; the second change is the
    // same way back.
    EXPECT_EQ(changes[0].beginFrame.y(), Screen::main().bounds().height());
    EXPECT_DOUBLE_EQ(changes[0].duration, 0.25);
    EXPECT_EQ(changes[0].curve, 7);
    EXPECT_EQ(changes[1].beginFrame, Keyboard::frame());
    EXPECT_EQ(changes[1].endFrame.y(), Screen::main().bounds().height());
    // User info without the keyboard's entries gives an empty optional, so a caller has to test it
    // before using the value.
    EXPECT_FALSE(Keyboard::change({}).has_value());
}

// A keyboard shown on the desktop has an empty frame: one shown later on the
// screen still fills its host.
TEST(KeyboardHost, TheKeyboardFillsItsHostAfterAnEmptyFrame) {
    {
        // The inner block ends the desktop setting before the second screen is made, and its own
        // screen is destroyed before the setting changes back.
        DesktopKeyboard desktop;
        AvoidanceScreen s(600);
        ASSERT_TRUE(s.field->becomeFirstResponder());
        ASSERT_TRUE(s.field->resignFirstResponder());
    }
    AvoidanceScreen s(100);
    ASSERT_TRUE(s.field->becomeFirstResponder());
    View* host = Keyboard::hostView();
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->subviews().size(), 1);
    // The earlier show had a frame of zero height; the inner view must have regained the full size
    // and not stayed collapsed.
    EXPECT_EQ(host->subviews().front()->frame(), Rect(Point{}, Keyboard::frame().size));
    ASSERT_TRUE(s.field->resignFirstResponder());
}
