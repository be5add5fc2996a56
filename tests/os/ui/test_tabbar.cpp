/*
 * Checks a tab bar controller's selection, its layout around the bar, badges on items, and what
 * happens when its controllers are replaced. Most tests build a controller with three logging
 * children and drive it without a window, reading the order of appearance callbacks from a shared
 * log. Selection arrives by two paths: code sets the index directly, while a tap goes through the
 * should-select and did-select handlers.
 */
#include "ControllerLog.h"

#include "os/ui/Animation.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Window.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBar.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/View.h"

#include "tests/support/ManualClockScope.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// The log is declared before the controller, so it is destroyed after it; the logging children
// hold its address.
struct Tabs {
    os::AnimationsEnabledScope animationsOff{false};
    QStringList log;
    os::TabBarController controller;
    LoggingController* home = new LoggingController(QStringLiteral("home"), &log);
    LoggingController* study = new LoggingController(QStringLiteral("study"), &log);
    LoggingController* me = new LoggingController(QStringLiteral("me"), &log);

    Tabs() {
        controller.setViewControllers({home, study, me});
        // Stands in for being shown in a window, so the selected child counts as appeared. The log
        // is then cleared, leaving a test only the callbacks it causes itself.
        controller.beginAppearanceTransition(true, false);
        controller.endAppearanceTransition();
        log.clear();
    }
};

TEST(TabBarSelection, TheFirstTabIsSelectedAndFillsTheAreaAboveTheBar) {
    Tabs t;
    EXPECT_EQ(t.controller.selectedIndex(), 0);
    EXPECT_EQ(t.controller.selectedViewController(), t.home);
    EXPECT_TRUE(t.home->isAppeared());
    // A tab's view is loaded only when the tab is first shown; asking study for view() here would
    // load it.
    EXPECT_FALSE(t.study->isViewLoaded());
    const os::Rect bounds = t.controller.view()->bounds();
    EXPECT_EQ(t.home->view()->frame(), os::Rect(0, 0, bounds.width(), bounds.height() - 49));
    os::TabBar* bar = t.controller.tabBar();
    EXPECT_EQ(bar->frame(), os::Rect(0, bounds.height() - 49, bounds.width(), 49));
    EXPECT_EQ(bar->items().size(), 3);
    EXPECT_EQ(bar->selectedItem(), t.home->tabBarItem());
    // Three items share the width equally, so the second starts at one third.
    EXPECT_EQ(bar->frameForItem(t.study->tabBarItem()), os::Rect(bounds.width() / 3, 0, bounds.width() / 3, 49));
}

TEST(TabBarSelection, SelectingInCodeSwapsTheShownTabWithoutAskingTheDelegate) {
    Tabs t;
    int asked = 0;
    t.controller.setShouldSelectHandler([&](os::TabBarController*, os::ViewController*) {
        ++asked;
        // Refusing here makes the test strict: had code selection asked the handler, the tab would
        // not have changed.
        return false;
    });
    t.controller.setSelectedIndex(2);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(t.controller.selectedViewController(), t.me);
    // The new view loads before any appearance callback, and the old tab's didDisappear comes
    // last.
    EXPECT_EQ(t.log, (QStringList{"me.didLoad", "home.willDisappear", "me.willAppear", "me.didAppear",
                                  "home.didDisappear"}));
    EXPECT_EQ(t.home->view()->superview(), nullptr);
    EXPECT_EQ(t.me->view()->superview(), t.controller.view());
    // Indexes outside 0 to 2 are ignored and the selection stays.
    t.controller.setSelectedIndex(7);
    t.controller.setSelectedIndex(-1);
    EXPECT_EQ(t.controller.selectedIndex(), 2);
}

TEST(TabBarSelection, ATapAsksShouldSelectAndReportsDidSelect) {
    Tabs t;
    QStringList told;
    bool allow = false;
    // The handler captures allow by reference, so flipping the flag below changes the answer
    // without setting a new handler.
    t.controller.setShouldSelectHandler([&](os::TabBarController*, os::ViewController* c) {
        told << "should:" + c->title();
        return allow;
    });
    t.controller.setDidSelectHandler(
        [&](os::TabBarController*, os::ViewController* c) { told << "did:" + c->title(); });
    os::TabBar* bar = t.controller.tabBar();
    bar->tapItem(t.me->tabBarItem());
    EXPECT_EQ(t.controller.selectedIndex(), 0);
    allow = true;
    bar->tapItem(t.study->tabBarItem());
    EXPECT_EQ(t.controller.selectedIndex(), 1);
    EXPECT_EQ(bar->selectedItem(), t.study->tabBarItem());
    // The refused tap on me asked but reported no selection.
    EXPECT_EQ(told, (QStringList{"should:me", "should:study", "did:study"}));
    // A disabled item takes no taps.
    t.me->tabBarItem()->setEnabled(false);
    bar->tapItem(t.me->tabBarItem());
    EXPECT_EQ(t.controller.selectedIndex(), 1);
    ASSERT_NE(bar->viewForItem(t.me->tabBarItem()), nullptr);
}

TEST(TabBarSelection, ATouchOnATabSelectsIt) {
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animationsOff(false);
    os::Window window;
    auto* tabs = new os::TabBarController;
    auto* first = new os::ViewController;
    auto* second = new os::ViewController;
    tabs->setViewControllers({first, second});
    window.setRootViewController(tabs);
    window.makeKeyAndVisible();
    EXPECT_TRUE(first->isAppeared());
    // The view the bar made for the item is the touch target, so the tap goes through real hit
    // testing, unlike tapItem().
    os::View* slot = tabs->tabBar()->viewForItem(second->tabBarItem());
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(os::synth::tap(slot), slot);
    EXPECT_EQ(tabs->selectedViewController(), second);
    EXPECT_TRUE(second->isAppeared());
    EXPECT_FALSE(first->isOnScreen());
}

TEST(TabBarItems, BadgesTitlesAndImagesAreKeptPerItem) {
    os::TabBarItem item(QStringLiteral("消息"), os::Image::withColor(os::black(), {25, 25}),
                        os::Image::withColor(os::rgb(255, 114, 0), {25, 25}));
    int changes = 0;
    QObject::connect(&item, &os::TabBarItem::changed, [&] { ++changes; });
    EXPECT_TRUE(item.badgeValue().isNull());
    item.setBadgeValue(QStringLiteral("3"));
    EXPECT_EQ(item.badgeValue(), QStringLiteral("3"));
    item.setBadgeValue(QString(""));
    EXPECT_TRUE(item.badgeValue().isEmpty());
    EXPECT_FALSE(item.badgeValue().isNull());
    item.setBadgeValue(QString());
    EXPECT_TRUE(item.badgeValue().isNull());
    // Each of the three calls altered the value, so each sent one changed signal. Null is the
    // state without a badge, and an empty value is kept apart from it.
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(item.selectedImage().isNull());
}

TEST(TabBarControllers, ReplacingTheControllersKeepsTheSelectionWhenItStaysAndReleasesTheRest) {
    Tabs t;
    t.controller.setSelectedIndex(1);
    // A QPointer turns null when its object is destroyed, which lets the test see the release of
    // home without touching freed memory.
    QPointer<os::ViewController> gone(t.home);
    auto* extra = new LoggingController(QStringLiteral("extra"), &t.log);
    t.controller.setViewControllers({extra, t.study});
    EXPECT_EQ(t.controller.selectedViewController(), t.study);
    // The selection follows the controller, not the position. Study is at index 1 in the new list
    // as well.
    EXPECT_EQ(t.controller.selectedIndex(), 1);
    QCoreApplication::processEvents();
    // Objects given to deleteLater() may stay queued while no event loop runs, so the deferred
    // deletes are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    t.controller.setViewControllers({extra});
    // The selected controller is no longer in the list, so the first one takes over; with an empty
    // list the index becomes -1.
    EXPECT_EQ(t.controller.selectedIndex(), 0);
    EXPECT_TRUE(extra->isAppeared());
    t.controller.setViewControllers({});
    EXPECT_EQ(t.controller.selectedIndex(), -1);
    EXPECT_EQ(t.controller.selectedViewController(), nullptr);
}

TEST(TabBarControllers, HidingTheBarGivesTheChildTheWholeView) {
    Tabs t;
    t.controller.setTabBarHidden(true);
    EXPECT_TRUE(t.controller.tabBar()->hidden());
    // With the bar shown the child is 49 points shorter than this.
    EXPECT_EQ(t.home->view()->frame(), t.controller.view()->bounds());
}

}  // namespace
