/*
 * Drives the shared edit menu in a real window, from its items and target to its placement, taps
 * and notifications, and checks that the pasteboard and the system clipboard are one. The menu
 * controller outlives a single test, so the fixture sets items and target anew before a test and
 * hides the menu after it. Time comes from a manual clock and animations are off by default, so
 * showing and hiding finish within the call unless a test turns animations on.
 */
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Label.h"
#include "os/ui/MenuController.h"
#include "os/ui/Pasteboard.h"
#include "os/ui/Window.h"
#include "tests/support/ManualClockScope.h"

#include <QApplication>
#include <QClipboard>

#include <gtest/gtest.h>

#include <memory>

using namespace os;

namespace {

// The menu's four notifications in the order they come.
struct MenuNotifications {
    QStringList seen;
    std::vector<NotificationCenter::Token> tokens;
    MenuNotifications() {
        for (const QString& name : {MenuController::willShowMenuNotification, MenuController::didShowMenuNotification,
                                    MenuController::willHideMenuNotification, MenuController::didHideMenuNotification}) {
            tokens.push_back(NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
                // Strips the common prefix and suffix, so the list reads WillShow, DidShow and so
                // on.
                seen << QString(n.name).remove(QStringLiteral("UIMenuController")).remove(QStringLiteral("MenuNotification"));
                // The notifications must carry the shared controller as their object.
                EXPECT_EQ(n.object.value<QObject*>(), &MenuController::shared());
            }));
        }
    }
    // The observers capture this, so they have to go before the object does.
    ~MenuNotifications() {
        for (auto token : tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }
};

class EditMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<Window>();
        target = new View(Rect(100, 300, 120, 40));
        window->addSubview(target);
        window->makeKeyAndVisible();
        // The actions capture the fixture, so the controller keeps callbacks into it until the
        // next SetUp or a test replaces the items.
        MenuController::shared().setMenuItems({{QStringLiteral("复制"), [this] { actions << QStringLiteral("copy"); }},
                                               {QStringLiteral("转发"), [this] { actions << QStringLiteral("forward"); }}});
        MenuController::shared().setTargetRect(target->bounds(), target);
    }
    // Runs before the fixture's members are destroyed, so the menu leaves the window while the
    // window still exists.
    void TearDown() override { MenuController::shared().setMenuVisible(false); }

    // The menu must have been shown, with the index in range. A subview that is not a Button gives
    // an empty string, which fails the comparison in the caller.
    QString titleAt(int index) const {
        auto* button = dynamic_cast<Button*>(MenuController::shared().menuView()->subviews().at(index));
        return button ? button->titleLabel()->text() : QString();
    }

    // The clock is the first member and so the last destroyed, after the window and the animation
    // setting.
    tltest::ManualClockScope clock;
    AnimationsEnabledScope noAnimations{false};
    std::unique_ptr<Window> window;
    View* target = nullptr;
    QStringList actions;
};

TEST_F(EditMenuTest, ShowsItsItemsAboveTheTargetInTheWindow) {
    MenuNotifications notes;
    MenuController& menu = MenuController::shared();
    EXPECT_FALSE(menu.isMenuVisible());
    menu.setMenuVisible(true, true);
    ASSERT_TRUE(menu.isMenuVisible());
    // The show is asked to animate, but with animations off both notifications have arrived by the
    // time the call returns.
    EXPECT_EQ(notes.seen, (QStringList{"WillShow", "DidShow"}));
    ASSERT_EQ(menu.menuView()->subviews().size(), 2);
    EXPECT_EQ(titleAt(0), QStringLiteral("复制"));
    EXPECT_EQ(titleAt(1), QStringLiteral("转发"));
    EXPECT_EQ(menu.menuView()->window(), window.get());
    const Rect frame = menu.menuFrame();
    EXPECT_LE(frame.maxY(), 300) << "above the target";
    // The target's middle is 100 + 120 / 2 = 160, and its top edge is at 300.
    EXPECT_NEAR(frame.midX(), 160, 0.5) << "centred on it";
}

TEST_F(EditMenuTest, OpensBelowATargetAtTheTopAndStaysInTheWindow) {
    target->setFrame(Rect(300, 10, 70, 30));
    MenuController& menu = MenuController::shared();
    // The rectangle is given in the target's own coordinates and the fixture passed the old 120 by
    // 40 bounds, so the new size has to be handed over.
    menu.setTargetRect(target->bounds(), target);
    menu.setMenuVisible(true);
    const Rect frame = menu.menuFrame();
    // The target ends at 10 + 30 = 40. Its middle is at 335, so a centred menu wider than 80 would
    // cross the right edge at 375 and has to move left.
    EXPECT_GE(frame.y(), 40) << "below the target";
    EXPECT_LE(frame.maxX(), 375);
    EXPECT_GE(frame.x(), 0);
}

TEST_F(EditMenuTest, TappingAnItemHidesTheMenuThenRunsItsAction) {
    MenuNotifications notes;
    MenuController& menu = MenuController::shared();
    menu.setMenuVisible(true);
    View* second = menu.menuView()->subviews().at(1);
    synth::tap(second);
    EXPECT_EQ(actions, QStringList{"forward"});
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(notes.seen, (QStringList{"WillShow", "DidShow", "WillHide", "DidHide"}));
}

TEST_F(EditMenuTest, ATapElsewhereOnlyHidesIt) {
    auto* other = new Button(Rect(10, 600, 100, 40));
    int otherTaps = 0;
    other->addTarget([&](Control&) { ++otherTaps; }, ControlEventTouchUpInside);
    window->addSubview(other);
    MenuController& menu = MenuController::shared();
    menu.setMenuVisible(true);
    synth::tap(other);
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_TRUE(actions.isEmpty());
    // The open menu swallows the first tap. The second one finds no menu and reaches the button,
    // which shows that the button itself works.
    EXPECT_EQ(otherTaps, 0) << "the tap that closes the menu goes nowhere else";
    synth::tap(other);
    EXPECT_EQ(otherTaps, 1);
}

TEST_F(EditMenuTest, NothingShowsWithoutItemsOrWithAGoneTarget) {
    MenuNotifications notes;
    MenuController& menu = MenuController::shared();
    menu.setMenuItems({});
    menu.setMenuVisible(true);
    EXPECT_FALSE(menu.isMenuVisible());
    // One item, even without an action, is enough to show the menu, so the gone target is the one
    // reason left for it to stay hidden.
    menu.setMenuItems({{QStringLiteral("复制"), {}}});
    // The controller still has this view as its target and has to notice that it is gone. The
    // fixture's pointer dangles from here on, and nothing below uses it.
    delete target;
    menu.setMenuVisible(true);
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_TRUE(notes.seen.isEmpty());
    EXPECT_EQ(menu.menuFrame(), Rect());
}

TEST_F(EditMenuTest, AnimatedShowAndHideNotifyWhenTheyEnd) {
    // Overrides the fixture's setting for this test, so the second notification waits for the
    // clock.
    AnimationsEnabledScope animations(true);
    MenuNotifications notes;
    MenuController& menu = MenuController::shared();
    menu.setMenuVisible(true, true);
    EXPECT_EQ(notes.seen, QStringList{"WillShow"});
    EXPECT_TRUE(menu.isMenuVisible());
    // Goes past the end of the show animation; the same step further down completes the hide.
    clock.advanceSeconds(0.2);
    EXPECT_EQ(notes.seen, (QStringList{"WillShow", "DidShow"}));
    EXPECT_DOUBLE_EQ(menu.menuView()->alpha(), 1);
    menu.setMenuVisible(false, true);
    EXPECT_FALSE(menu.isMenuVisible()) << "hiding counts as hidden at once";
    // The third entry is WillHide; DidHide has to wait for the animation although the menu already
    // counts as hidden.
    EXPECT_EQ(notes.seen.size(), 3);
    clock.advanceSeconds(0.2);
    EXPECT_EQ(notes.seen, (QStringList{"WillShow", "DidShow", "WillHide", "DidHide"}));
}

TEST(PasteboardTest, TheGeneralStringIsTheClipboardText) {
    Pasteboard& board = Pasteboard::general();
    board.setString(QStringLiteral("复制的文字 copied"));
    EXPECT_EQ(board.string(), QStringLiteral("复制的文字 copied"));
    EXPECT_TRUE(board.hasStrings());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("复制的文字 copied"));
    // Writes to the clipboard behind the pasteboard's back, so a string remembered by the
    // pasteboard would fail the next check.
    QApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    EXPECT_EQ(board.string(), QStringLiteral("from elsewhere"));
    QApplication::clipboard()->clear();
    EXPECT_FALSE(board.hasStrings());
    EXPECT_TRUE(board.string().isEmpty());
}

}  // namespace
