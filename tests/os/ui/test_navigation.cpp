/*
 * Checks the stack of a navigation controller together with what its bar, the tab bar and the
 * rotation queries make of it. Most tests start from Shown, then push, pop or replace controllers;
 * that sends appearance calls, which the logging controllers write to a shared list, swaps the
 * view in the container and refreshes the bar from the top item and the one below. Animations are
 * off there, so a transition is finished when the call returns. Popped controllers are deleted
 * later, when drainEvents() runs.
 */
#include "ControllerLog.h"

#include "os/ui/Animation.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/EventSynthesis.h"
#include "os/ui/Window.h"
#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarController.h"
#include "os/ui/View.h"

#include "os/ui/ViewControllerTransition.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/EventLoop.h"
#include "tests/support/WidgetCensus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tltest::drainEvents;

// A navigation controller on screen with a logging root.
struct Shown {
    // Member order matters: animations are off before the navigation controller is built, and the
    // log is declared ahead of the controllers that write to it, so it outlives them.
    os::AnimationsEnabledScope animationsOff{false};
    QStringList log;
    LoggingController* root = new LoggingController(QStringLiteral("root"), &log);
    std::unique_ptr<os::NavigationController> navigation{new os::NavigationController(root)};

    Shown() {
        // Brings the container on screen without a window, so that a later push or pop sends its
        // appearance calls. Clearing the log afterwards keeps the root's first entries out of the
        // lists compared in the tests.
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        log.clear();
    }
    LoggingController* make(const char* name) { return new LoggingController(QString::fromLatin1(name), &log); }
};

TEST(NavigationStack, PushShowsTheNewTopAndTellsBothControllers) {
    Shown s;
    auto* detail = s.make("detail");
    // Asks for animation, but Shown has switched it off, so the push is complete and fully logged
    // when the call returns.
    s.navigation->pushViewController(detail, true);
    EXPECT_EQ(s.navigation->viewControllers(), (QList<os::ViewController*>{s.root, detail}));
    EXPECT_EQ(s.navigation->topViewController(), detail);
    EXPECT_EQ(s.navigation->visibleViewController(), detail);
    EXPECT_EQ(detail->navigationController(), s.navigation.get());
    // The new controller gets its parent and loads its view before anyone hears of appearing. The
    // old top is first in the "will" pair and last in the "did" pair.
    EXPECT_EQ(s.log, (QStringList{"detail.willMoveTo", "detail.didLoad", "root.willDisappear", "detail.willAppear",
                                  "detail.didAppear", "root.didDisappear"}));
    // Only the top controller's view is in the container.
    EXPECT_EQ(detail->view()->superview(), s.navigation->view());
    EXPECT_EQ(s.root->view()->superview(), nullptr);
    EXPECT_EQ(detail->view()->frame(), s.navigation->contentFrame());
}

TEST(NavigationStack, AnimatedPushSlidesInOnTheClock) {
    tltest::ManualClockScope clock;
    Shown s;
    // Overrides the scope inside Shown, which was made while animations were still wanted off, so
    // that this push runs as a real slide on the manual clock.
    os::AnimationsEnabledScope animationsOn(true);
    auto* detail = s.make("detail");
    s.navigation->pushViewController(detail, true);
    // Halfway state: the new controller is appearing but has not appeared, and both views are in
    // the container until the slide ends.
    EXPECT_TRUE(detail->isAppearing());
    EXPECT_EQ(s.root->view()->superview(), s.navigation->view());  // still there while sliding
    // Sliding in over the old top, under the bar.
    const QList<os::View*> stack = s.navigation->view()->subviews();
    EXPECT_GT(stack.indexOf(detail->view()), stack.indexOf(s.root->view()));
    EXPECT_LT(stack.indexOf(detail->view()), stack.indexOf(s.navigation->navigationBar()));
    // The extra 0.05 s carries the clock safely past the end of the slide, so that its completion
    // has run and the old top has left.
    clock.advanceSeconds(os::kPushDuration + 0.05);
    EXPECT_TRUE(detail->isAppeared());
    EXPECT_FALSE(s.root->isOnScreen());
    EXPECT_EQ(s.root->view()->superview(), nullptr);
    EXPECT_EQ(detail->view()->frame(), s.navigation->contentFrame());
}

TEST(NavigationStack, PopReturnsTheTopAndReleasesIt) {
    Shown s;
    auto* detail = s.make("detail");
    s.navigation->pushViewController(detail, false);
    s.log.clear();
    // A QPointer turns null when its object is deleted, so it shows the release without touching
    // the controller.
    QPointer<os::ViewController> gone(detail);
    EXPECT_EQ(s.navigation->popViewControllerAnimated(true), detail);
    EXPECT_EQ(s.navigation->viewControllers(), QList<os::ViewController*>{s.root});
    // The leaving controller is again first and last in the appearance calls, and it hears that it
    // has left its parent after it has disappeared.
    EXPECT_EQ(s.log, (QStringList{"detail.willDisappear", "root.willAppear", "root.didAppear", "detail.didDisappear",
                                  "detail.didLeaveParent"}));
    EXPECT_EQ(s.root->view()->superview(), s.navigation->view());
    // The deletion waits for the event loop, which lets a caller still use the controller that the
    // pop returned.
    drainEvents();
    EXPECT_TRUE(gone.isNull());
    // The root stays.
    EXPECT_EQ(s.navigation->popViewControllerAnimated(false), nullptr);
    EXPECT_EQ(s.navigation->viewControllers().size(), 1);
}

TEST(NavigationStack, PopToAControllerAndToTheRootReturnThePoppedBottomFirst) {
    Shown s;
    auto* a = s.make("a");
    auto* b = s.make("b");
    auto* c = s.make("c");
    s.navigation->pushViewController(a, false);
    s.navigation->pushViewController(b, false);
    s.navigation->pushViewController(c, false);
    // The list follows the stack from the bottom, b and then c, although c was on top.
    EXPECT_EQ(s.navigation->popToViewController(a, false), (QList<os::ViewController*>{b, c}));
    EXPECT_EQ(s.navigation->topViewController(), a);
    EXPECT_TRUE(a->isAppeared());
    EXPECT_FALSE(c->isOnScreen());
    // a is already the top, so there is nothing above it to pop.
    EXPECT_TRUE(s.navigation->popToViewController(a, false).isEmpty());
    EXPECT_TRUE(s.navigation->popToViewController(c, false).isEmpty());  // no longer in the stack
    s.navigation->pushViewController(s.make("d"), false);
    const QList<os::ViewController*> popped = s.navigation->popToRootViewControllerAnimated(true);
    // The stack was root, a, d; both a and d go in one step.
    ASSERT_EQ(popped.size(), 2);
    EXPECT_EQ(popped.first(), a);
    EXPECT_EQ(s.navigation->viewControllers(), QList<os::ViewController*>{s.root});
    EXPECT_TRUE(s.root->isAppeared());
}

TEST(NavigationStack, SetViewControllersReplacesTheStackAndReleasesTheRest) {
    Shown s;
    auto* a = s.make("a");
    s.navigation->pushViewController(a, false);
    QPointer<os::ViewController> gone(s.root);
    auto* x = s.make("x");
    auto* y = s.make("y");
    // The stack changes from root, a to x, a, y. The controller a moves from the top to the middle
    // and leaves the screen, y comes on, and the root is dropped because the new list does not
    // name it.
    s.navigation->setViewControllers({x, a, y});
    EXPECT_EQ(s.navigation->viewControllers(), (QList<os::ViewController*>{x, a, y}));
    EXPECT_TRUE(y->isAppeared());
    EXPECT_FALSE(a->isOnScreen());
    EXPECT_FALSE(x->isViewLoaded());  // never shown
    drainEvents();
    EXPECT_TRUE(gone.isNull());
    // The bar holds one item for each controller, x included, although its view has not been
    // loaded.
    EXPECT_EQ(s.navigation->navigationBar()->items().size(), 3);
}

TEST(NavigationStack, PushingAControllerShownElsewhereIsRefused) {
    Shown s;
    auto* a = s.make("a");
    s.navigation->pushViewController(a, false);
    // A controller already in the stack is not added twice; the count further down stays at two.
    s.navigation->pushViewController(a, false);
    os::NavigationController other;
    // a still belongs to the first stack, so the second one refuses it and stays empty instead of
    // taking it over.
    other.pushViewController(a, false);
    EXPECT_EQ(s.navigation->viewControllers().size(), 2);
    EXPECT_TRUE(other.viewControllers().isEmpty());
    s.navigation->pushViewController(nullptr, false);
    EXPECT_EQ(s.navigation->viewControllers().size(), 2);
}

TEST(NavigationStack, ShowHandlersAreToldAroundEachChange) {
    Shown s;
    QStringList told;
    s.navigation->setWillShowHandler(
        [&](os::NavigationController*, os::ViewController* c, bool) { told << "will:" + c->title(); });
    s.navigation->setDidShowHandler(
        [&](os::NavigationController*, os::ViewController* c, bool) { told << "did:" + c->title(); });
    s.navigation->pushViewController(s.make("a"), true);
    s.navigation->popViewControllerAnimated(true);
    // The pop names the controller that comes back into view, root, and not the one that was
    // popped.
    EXPECT_EQ(told, (QStringList{"will:a", "did:a", "will:root", "did:root"}));
}

TEST(NavigationBarContent, ShowsTheTopTitleItemsAndABackButtonTitledByTheItemBelow) {
    Shown s;
    os::NavigationBar* bar = s.navigation->navigationBar();
    EXPECT_EQ(bar->displayedTitle(), QStringLiteral("root"));
    EXPECT_EQ(bar->backButtonView(), nullptr);
    // The bar starts at 20 and is 44 high, so it ends at 64, the figure by which an opaque bar
    // moves the content in a later test.
    EXPECT_EQ(bar->frame(), os::Rect(0, 20, os::Screen::main().bounds().width(), 44));

    auto* detail = s.make("detail");
    int saved = 0;
    auto* save = new os::BarButtonItem(QStringLiteral("保存"), os::BarButtonItem::Style::Done,
                                       [&](os::BarButtonItem*) { ++saved; });
    // Set before the push, so the bar finds the item as soon as detail becomes the top.
    detail->navigationItem()->setRightBarButtonItem(save);
    s.navigation->pushViewController(detail, false);
    EXPECT_EQ(bar->displayedTitle(), QStringLiteral("detail"));
    ASSERT_NE(bar->backButtonView(), nullptr);
    EXPECT_EQ(bar->backButtonTitle(), QStringLiteral("root"));
    os::View* saveView = bar->viewForItem(save);
    ASSERT_NE(saveView, nullptr);
    EXPECT_GT(saveView->frame().minX(), bar->bounds().width() / 2);
    save->trigger();
    EXPECT_EQ(saved, 1);
    save->setEnabled(false);
    // A disabled item ignores the trigger, so the count stays at 1.
    save->trigger();
    EXPECT_EQ(saved, 1);

    // A back item of the controller below names the back button; the back
    // button pops.
    s.root->navigationItem()->setBackBarButtonItem(
        new os::BarButtonItem(QStringLiteral("返回"), os::BarButtonItem::Style::Plain, {}));
    // The text follows a change to the item below at once, without another push.
    EXPECT_EQ(bar->backButtonTitle(), QStringLiteral("返回"));
    bar->tapBackButton();
    EXPECT_EQ(s.navigation->topViewController(), s.root);
    EXPECT_EQ(bar->displayedTitle(), QStringLiteral("root"));
}

// The back button's own word is the app's: "返回" where the item below has no
// title or one too long for the bar.
TEST(NavigationBarContent, AnUntitledOrLongItemBelowGivesTheBackButtonTheWordBack) {
    Shown s;
    os::NavigationBar* bar = s.navigation->navigationBar();
    struct Case {
        QString below;
        QString back;
    };
    // A missing title and one too long for the bar both fall back to the same word; the short
    // title is used as it is.
    const Case cases[] = {
        {QString(), QStringLiteral("返回")},
        {QStringLiteral("一个很长很长很长很长很长很长的课程标题"), QStringLiteral("返回")},
        {QStringLiteral("课程"), QStringLiteral("课程")},
    };
    for (const Case& c : cases) {
        // Sets the title on both the controller and its navigation item, so that neither keeps the
        // text of the case before.
        s.root->setTitle(c.below);
        s.root->navigationItem()->setTitle(c.below);
        s.navigation->pushViewController(s.make("detail"), false);
        EXPECT_EQ(bar->backButtonTitle(), c.back) << c.below.toStdString();
        // Returns to the root, so that the next case pushes from the same starting point.
        s.navigation->popViewControllerAnimated(false);
    }
}

TEST(NavigationBarContent, TouchesOnTheBackButtonAndAnItemReachThem) {
    tltest::ManualClockScope clock;
    os::AnimationsEnabledScope animationsOff(false);
    // Needs a key window because the taps are sent to the views as touches; the earlier test calls
    // trigger() and tapBackButton() directly.
    os::Window window;
    auto* root = new os::ViewController;
    auto* navigation = new os::NavigationController(root);
    window.setRootViewController(navigation);
    window.makeKeyAndVisible();
    auto* detail = new os::ViewController;
    int shared = 0;
    auto* share = new os::BarButtonItem(QStringLiteral("分享"), os::BarButtonItem::Style::Plain,
                                        [&](os::BarButtonItem*) { ++shared; });
    detail->navigationItem()->setRightBarButtonItem(share);
    navigation->pushViewController(detail, false);
    os::NavigationBar* bar = navigation->navigationBar();
    os::synth::tap(bar->viewForItem(share));
    EXPECT_EQ(shared, 1);
    ASSERT_NE(bar->backButtonView(), nullptr);
    os::synth::tap(bar->backButtonView());
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_TRUE(root->isAppeared());
}

TEST(NavigationBarContent, LeftItemsReplaceTheBackButtonUnlessTheySupplementIt) {
    Shown s;
    auto* detail = s.make("detail");
    s.navigation->pushViewController(detail, false);
    os::NavigationBar* bar = s.navigation->navigationBar();
    auto* close = new os::BarButtonItem(QStringLiteral("关闭"), os::BarButtonItem::Style::Plain, {});
    // The item is set while detail is already showing, and it takes the place of the back button
    // straight away.
    detail->navigationItem()->setLeftBarButtonItem(close);
    EXPECT_EQ(bar->backButtonView(), nullptr);
    ASSERT_NE(bar->viewForItem(close), nullptr);
    detail->navigationItem()->setLeftItemsSupplementBackButton(true);
    ASSERT_NE(bar->backButtonView(), nullptr);
    // With both showing, the back button keeps the left edge and the item stands to the right of
    // it.
    EXPECT_GT(bar->viewForItem(close)->frame().minX(), bar->backButtonView()->frame().maxX());
    detail->navigationItem()->setHidesBackButton(true);
    // Hiding wins: the back button goes although the left item is still marked as a supplement to
    // it.
    EXPECT_EQ(bar->backButtonView(), nullptr);
}

// A push or a pop changes what the back button and the title say: the bar
// keeps their views and makes one only when it starts to show a back button.
TEST(NavigationBarContent, PushesAndPopsKeepTheBackButtonAndTheTitle) {
    Shown s;
    os::NavigationBar* bar = s.navigation->navigationBar();
    auto* detail = s.make("detail");
    auto* more = s.make("more");
    // Their views are not the bar's.
    detail->loadViewIfNeeded();
    more->loadViewIfNeeded();
    {
        // Counts widgets made from here on, so both controllers' views have to be loaded before
        // this scope opens or they would be counted too.
        tltest::WidgetCensus census;
        s.navigation->pushViewController(detail, false);
        EXPECT_EQ(census.made(), 1) << "the back button only\n" << qPrintable(census.describeLiving());
    }
    QPointer<os::View> back = bar->backButtonView();
    ASSERT_NE(back, nullptr);
    {
        tltest::WidgetCensus census;
        s.navigation->pushViewController(more, false);
        s.navigation->popViewControllerAnimated(false);
        // Runs the deferred work before the count is read, so that a view made from the event loop
        // would show up as well.
        drainEvents();
        EXPECT_EQ(census.made(), 0) << qPrintable(census.describeLiving());
    }
    // The same view has served two pushes and a pop; what changes is its text, checked below.
    EXPECT_EQ(bar->backButtonView(), back.data());
    EXPECT_EQ(bar->displayedTitle(), QStringLiteral("detail"));
    EXPECT_EQ(bar->backButtonTitle(), QStringLiteral("root"));
    s.navigation->pushViewController(s.make("third"), false);
    EXPECT_EQ(bar->backButtonTitle(), QStringLiteral("detail"));
    EXPECT_EQ(bar->displayedTitle(), QStringLiteral("third"));
    s.navigation->popToRootViewControllerAnimated(false);
    EXPECT_EQ(bar->backButtonView(), nullptr);
    EXPECT_EQ(bar->displayedTitle(), QStringLiteral("root"));
    drainEvents();
    // The bar answers null for its back button on the root while the view itself lives on hidden.
    // The pointer kept from before tells the two apart.
    ASSERT_FALSE(back.isNull());
    EXPECT_TRUE(back->hidden()) << "no back button on the root";
}

// Back on the root the bar shows no back button but keeps its view: the
// next push shows it again with the new texts instead of making another.
TEST(NavigationBarContent, APushFromTheRootReusesTheBackButton) {
    Shown s;
    os::NavigationBar* bar = s.navigation->navigationBar();
    s.navigation->pushViewController(s.make("first"), false);
    QPointer<os::View> back = bar->backButtonView();
    ASSERT_NE(back, nullptr);
    s.navigation->popViewControllerAnimated(false);
    drainEvents();
    EXPECT_EQ(bar->backButtonView(), nullptr);
    EXPECT_TRUE(bar->backButtonTitle().isEmpty());
    // Renamed while the back button is hidden, so the next push has to fetch the title anew and
    // cannot get by with the old "root".
    s.root->navigationItem()->setTitle(QStringLiteral("home"));
    auto* second = s.make("second");
    // Loaded ahead of the census, so that a count of 0 speaks for the bar alone.
    second->loadViewIfNeeded();
    {
        tltest::WidgetCensus census;
        s.navigation->pushViewController(second, false);
        EXPECT_EQ(census.made(), 0) << qPrintable(census.describeLiving());
    }
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(bar->backButtonView(), back.data());
    EXPECT_FALSE(back->hidden());
    EXPECT_EQ(bar->backButtonTitle(), QStringLiteral("home"));
    // A view kept hidden must also be laid out again for its new text, or it would show without
    // any width to draw or tap.
    EXPECT_GT(back->frame().width(), 0);
    // Its tap still pops.
    os::synth::tap(back);
    drainEvents();
    EXPECT_EQ(s.navigation->topViewController(), s.root);
}

// A new title is measured again: the centred title fits its text.
TEST(NavigationBarContent, TheTitleIsMeasuredAgainWhenItChanges) {
    Shown s;
    os::NavigationBar* bar = s.navigation->navigationBar();
    s.root->navigationItem()->setTitle(QStringLiteral("ab"));
    // Lets a pending layout run first, so that the width read below belongs to the new title.
    drainEvents();
    os::View* title = nullptr;
    // Finds the title by elimination: a visible subview with some width that is not the back
    // button. The root has no bar items here, so none can be mistaken for it; with several matches
    // the last would be kept.
    for (os::View* view : bar->subviews()) {
        if (!view->hidden() && view->frame().width() > 0 && view != bar->backButtonView())
            title = view;
    }
    ASSERT_NE(title, nullptr);
    const double shortWidth = title->frame().width();
    s.root->navigationItem()->setTitle(QStringLiteral("abcdefgh"));
    drainEvents();
    // Eight letters against two. Asking for more than double, not four times, leaves room for
    // letters of unequal width.
    EXPECT_GT(title->frame().width(), shortWidth * 2);
}

TEST(NavigationBarContent, TitleViewReplacesTheTitle) {
    Shown s;
    auto* titleView = new os::View(os::Rect(0, 0, 120, 30));
    s.root->navigationItem()->setTitleView(titleView);
    os::NavigationBar* bar = s.navigation->navigationBar();
    EXPECT_TRUE(bar->displayedTitle().isEmpty());
    EXPECT_EQ(titleView->superview(), bar);
    // The view is centred on the whole bar and keeps its own height of 30 instead of being
    // stretched to 44.
    EXPECT_DOUBLE_EQ(titleView->frame().midX(), bar->bounds().width() / 2);
    EXPECT_DOUBLE_EQ(titleView->frame().height(), 30);
}

TEST(NavigationBarVisibility, HiddenBarAndOpaqueBarMoveTheContent) {
    Shown s;
    os::NavigationBar* bar = s.navigation->navigationBar();
    const os::Rect full = s.navigation->view()->bounds();
    EXPECT_EQ(s.navigation->contentFrame(), full);  // translucent: under the bar
    bar->setTranslucent(false);
    // 20 + 44 = 64 points come off the top, and the height shrinks by as much so that the bottom
    // edge stays where it was.
    EXPECT_EQ(s.navigation->contentFrame(), os::Rect(0, 64, full.width(), full.height() - 64));
    // contentFrame() gives the new answer at once, but the root's view takes it over in a layout
    // pass, which is forced here.
    s.navigation->view()->layoutIfNeeded();
    EXPECT_EQ(s.root->view()->frame(), s.navigation->contentFrame());
    s.navigation->setNavigationBarHidden(true, true);
    EXPECT_TRUE(s.navigation->navigationBarHidden());
    EXPECT_TRUE(bar->hidden());
    EXPECT_EQ(s.navigation->contentFrame(), full);
    // Hiding the bar moves the root's view without a forced layout, and even an opaque bar takes
    // no room once hidden.
    EXPECT_EQ(s.root->view()->frame(), full);
}

TEST(NavigationInTabs, PushedControllersThatHideTheBottomBarHideTheTabBar) {
    os::AnimationsEnabledScope animationsOff(false);
    QStringList log;
    auto* root = new LoggingController(QStringLiteral("root"), &log);
    auto* navigation = new os::NavigationController(root);
    os::TabBarController tabs;
    // The second, plain controller gives a tab to switch to whose content does not ask for a
    // hidden tab bar.
    tabs.setViewControllers({navigation, new os::ViewController});
    tabs.beginAppearanceTransition(true, false);
    tabs.endAppearanceTransition();
    EXPECT_FALSE(tabs.tabBarHidden());

    auto* hides = new LoggingController(QStringLiteral("hides"), &log);
    hides->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(hides, false);
    EXPECT_TRUE(tabs.tabBarHidden());
    // This controller does not ask for hiding itself; the one below it in the stack keeps the bar
    // away.
    navigation->pushViewController(new LoggingController(QStringLiteral("more"), &log), false);
    EXPECT_TRUE(tabs.tabBarHidden());  // stays hidden until that controller is popped
    tabs.setSelectedIndex(1);
    // The answer depends on the selected tab: the bar returns for the plain controller and goes
    // again on the way back, as the first tab's stack has not changed.
    EXPECT_FALSE(tabs.tabBarHidden());
    tabs.setSelectedIndex(0);
    EXPECT_TRUE(tabs.tabBarHidden());
    // Takes both pushed controllers off at once, the one that hides the bar among them.
    navigation->popToRootViewControllerAnimated(false);
    EXPECT_FALSE(tabs.tabBarHidden());
}

TEST(NavigationAnswers, RotationAndStatusBarComeFromTheTopController) {
    Shown s;
    // Root and video get different answers, so a query answered by the wrong controller would
    // show.
    s.root->orientations = os::InterfaceOrientationMaskPortrait;
    auto* video = s.make("video");
    video->orientations = os::InterfaceOrientationMaskLandscape;
    video->rotates = true;
    video->statusBar = os::StatusBarStyle::LightContent;
    // Before the push the root is the top, so its portrait mask and its refusal to rotate are what
    // the stack reports.
    EXPECT_EQ(s.navigation->supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskPortrait));
    EXPECT_FALSE(s.navigation->shouldAutorotate());
    s.navigation->pushViewController(video, false);
    EXPECT_EQ(s.navigation->supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskLandscape));
    EXPECT_TRUE(s.navigation->shouldAutorotate());
    EXPECT_EQ(s.navigation->preferredStatusBarStyle(), os::StatusBarStyle::LightContent);
}

TEST(NavigationTeardown, AWindowGoesWithAPresentedStackOfSeveralControllers) {
    os::AnimationsEnabledScope animationsOff{false};
    // Declared before the window, so the list is still there if controllers write to it while the
    // window takes them down.
    QStringList log;
    // Held by a unique_ptr so that reset() can destroy it at a chosen moment, with the checks
    // still to follow.
    auto window = std::make_unique<os::Window>();
    window->setRootViewController(new os::ViewController);
    window->makeKeyAndVisible();
    auto* first = new LoggingController(QStringLiteral("first"), &log);
    auto* navigation = new os::NavigationController(first);
    window->rootViewController()->presentViewController(navigation, false);
    navigation->pushViewController(new LoggingController(QStringLiteral("second"), &log), false);
    // Makes sure the bar really shows a back button, built from the item below, before everything
    // is torn down.
    ASSERT_NE(navigation->navigationBar()->backButtonView(), nullptr);
    QPointer<os::NavigationController> watched(navigation);
    // The stack's items die with their controllers while the window and
    // its bar are being taken down.
    window.reset();
    // The stack is presented and not the window's root, yet it goes within reset() itself, without
    // draining events.
    EXPECT_TRUE(watched.isNull());
}

}  // namespace
