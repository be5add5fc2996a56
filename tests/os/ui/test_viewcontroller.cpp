/*
 * Runs view controllers through loading, appearing, containment, presentation and dismissal, and
 * compares the order of their calls with a log of strings. Host plays the window: it holds the
 * screen view that the root controller's view is put into, and it switches animations off so that
 * transitions end within the call that starts them. Tests that need the time in between switch
 * animations on again and move a manual clock. A dismissed or refused controller is deleted later
 * by the event loop, so such tests watch it through a QPointer and drain the events before they
 * expect it gone.
 */
#include "ControllerLog.h"

#include "os/ui/Animation.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/View.h"
#include "os/ui/ViewControllerTransition.h"

#include "tests/support/ManualClockScope.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs queued calls and deferred deletions (released controllers go there).
using tltest::drainEvents;

// A stand-in for the window: the root controller's view sits in it.
struct Host {
    // Being the first member, this takes effect before the screen view is made and lasts until
    // after it is destroyed.
    os::AnimationsEnabledScope animationsOff{false};
    std::unique_ptr<os::View> screen{new os::View(os::Screen::main().bounds())};
    QStringList log;

    // Puts the root on screen in the order a window would: load the view, size it, insert it, then
    // run the appearance pair. Presentation needs this first, as the presented view goes into the
    // superview of the root's view. The caller keeps ownership of the controller.
    void show(os::ViewController* root) {
        os::View* rootView = root->view();
        rootView->setFrame(screen->bounds());
        screen->addSubview(rootView);
        root->beginAppearanceTransition(true, false);
        root->endAppearanceTransition();
    }
};

TEST(ViewControllerLifeCycle, LoadsTheViewOnceOnFirstUse) {
    QStringList log;
    LoggingController controller(QStringLiteral("a"), &log);
    // These two queries must not load the view themselves; only view() does, which is why they are
    // checked before it.
    EXPECT_FALSE(controller.isViewLoaded());
    EXPECT_EQ(controller.viewIfLoaded(), nullptr);
    os::View* view = controller.view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(controller.view(), view);
    EXPECT_TRUE(controller.isViewLoaded());
    // A single entry, although view() has been called twice.
    EXPECT_EQ(log, QStringList{"a.didLoad"});
    EXPECT_EQ(view->frame(), os::Screen::main().bounds());
}

TEST(ViewControllerLifeCycle, AppearanceCallsComeInPairsAndRepeatsAreIgnored) {
    QStringList log;
    LoggingController controller(QStringLiteral("a"), &log);
    controller.beginAppearanceTransition(true, false);
    EXPECT_TRUE(controller.isAppearing());
    // A second begin in the same direction adds nothing to the log, and neither does the end
    // without a begin further down. Four begins and three ends thus leave one pair for each
    // direction.
    controller.beginAppearanceTransition(true, false);
    controller.endAppearanceTransition();
    EXPECT_TRUE(controller.isAppeared());
    controller.endAppearanceTransition();
    controller.beginAppearanceTransition(false, true);
    controller.beginAppearanceTransition(false, true);
    controller.endAppearanceTransition();
    EXPECT_FALSE(controller.isOnScreen());
    // didLoad comes first although the test never calls view(): beginning to appear loads the
    // view.
    EXPECT_EQ(log, (QStringList{"a.didLoad", "a.willAppear", "a.didAppear", "a.willDisappear", "a.didDisappear"}));
}

TEST(ViewControllerChildren, ChildrenInsideTheViewFollowTheParentsAppearance) {
    QStringList log;
    auto* parent = new LoggingController(QStringLiteral("p"), &log);
    std::unique_ptr<os::ViewController> owner(parent);
    auto* shown = new LoggingController(QStringLiteral("shown"), &log);
    auto* offscreen = new LoggingController(QStringLiteral("off"), &log);
    parent->addChildViewController(shown);
    // The view goes in between addChildViewController and didMoveToParentViewController. The
    // second child's view is never inserted, which is what keeps it out of the appearance calls
    // below.
    parent->view()->addSubview(shown->view());
    shown->didMoveToParentViewController(parent);
    parent->addChildViewController(offscreen);
    EXPECT_EQ(shown->parentViewController(), parent);
    // The parent is also the QObject parent, so it owns the child from here on.
    EXPECT_EQ(shown->parent(), parent);
    EXPECT_EQ(parent->childViewControllers(), (QList<os::ViewController*>{shown, offscreen}));

    log.clear();
    parent->beginAppearanceTransition(true, false);
    parent->endAppearanceTransition();
    // The parent goes before its child in both halves, and the child's will call comes before the
    // parent's did call. Nothing is logged for the child whose view is elsewhere.
    EXPECT_EQ(log, (QStringList{"p.willAppear", "shown.willAppear", "p.didAppear", "shown.didAppear"}));

    // Leaving mirrors joining: the child is told of the null parent first and is then taken out of
    // the list.
    offscreen->willMoveToParentViewController(nullptr);
    offscreen->removeFromParentViewController();
    EXPECT_EQ(offscreen->parentViewController(), nullptr);
    EXPECT_EQ(parent->childViewControllers(), QList<os::ViewController*>{shown});
    // Removal gives the ownership back, so the owner's reset below would not delete this one.
    delete offscreen;

    // Deleting the parent deletes its children and their views.
    QPointer<os::ViewController> child(shown);
    owner.reset();
    EXPECT_TRUE(child.isNull());
}

TEST(ViewControllerPresentation, FullScreenPresentationCoversThePresenterAndDismissalReleases) {
    Host host;
    auto* root = new LoggingController(QStringLiteral("root"), &host.log);
    std::unique_ptr<os::ViewController> owner(root);
    host.show(root);
    auto* modal = new LoggingController(QStringLiteral("modal"), &host.log);
    host.log.clear();

    int presented = 0;
    // Without animation the completion has already run when the call returns, so the count can be
    // checked at once.
    root->presentViewController(modal, false, [&] { ++presented; });
    EXPECT_EQ(presented, 1);
    // The one arriving is told before the one leaving, in both halves. On dismissal the order is
    // turned round: the modal leaves first and root is told second.
    EXPECT_EQ(host.log, (QStringList{"modal.didLoad", "modal.willAppear", "root.willDisappear", "modal.didAppear",
                                     "root.didDisappear"}));
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    // The modal's view becomes a sibling of the presenter's view and not its child. This is needed
    // because the presenter's view is hidden, and hiding a parent would hide the modal with it.
    EXPECT_EQ(modal->view()->superview(), host.screen.get());
    EXPECT_EQ(modal->view()->frame(), host.screen->bounds());
    EXPECT_TRUE(root->view()->hidden());

    host.log.clear();
    QPointer<os::ViewController> gone(modal);
    int dismissed = 0;
    // The call is made on the presented controller, which has nothing presented itself, so it
    // takes away its own presentation.
    modal->dismissViewControllerAnimated(false, [&] { ++dismissed; });
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(host.log, (QStringList{"modal.willDisappear", "root.willAppear", "modal.didDisappear",
                                     "root.didAppear"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(root->view()->hidden());
    // modal can still be used here because its deletion waits for the event loop. After
    // drainEvents the raw pointer is dead and only the QPointer may be asked.
    EXPECT_EQ(modal->view()->superview(), nullptr);
    drainEvents();
    EXPECT_TRUE(gone.isNull());
}

TEST(ViewControllerPresentation, StylesDecideWhereTheViewGoesAndWhetherThePresenterStays) {
    struct Case {
        os::ModalPresentationStyle style;
        // True when the modal's view goes into the presenter's own view. The presenter then has to
        // stay visible, so no case sets both flags.
        bool insidePresenter;
        bool presenterDisappears;
    };
    const Case cases[] = {
        {os::ModalPresentationStyle::FullScreen, false, true},
        {os::ModalPresentationStyle::OverFullScreen, false, false},
        {os::ModalPresentationStyle::OverCurrentContext, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        Host host;
        auto* root = new LoggingController(QStringLiteral("root"), &host.log);
        std::unique_ptr<os::ViewController> owner(root);
        host.show(root);
        auto* modal = new LoggingController(QStringLiteral("modal"), &host.log);
        modal->setModalPresentationStyle(c.style);
        modal->setModalTransitionStyle(os::ModalTransitionStyle::CrossDissolve);
        // Animation is asked for but Host has it switched off, so the dissolve ends at once. The
        // alpha check makes sure that the view is not left at a faded starting value.
        root->presentViewController(modal, true);
        EXPECT_EQ(modal->view()->superview() == root->view(), c.insidePresenter);
        EXPECT_EQ(root->isOnScreen(), !c.presenterDisappears);
        EXPECT_EQ(root->view()->hidden(), c.presenterDisappears);
        EXPECT_DOUBLE_EQ(modal->view()->alpha(), 1.0);
        // Here the presenter is asked to dismiss. In the cases where it never left the screen it
        // must still count as appeared afterwards.
        root->dismissViewControllerAnimated(true);
        EXPECT_TRUE(root->isAppeared());
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}

TEST(ViewControllerPresentation, ASecondPresentationIsRefusedAndItsControllerReleased) {
    Host host;
    auto* root = new LoggingController(QStringLiteral("root"), &host.log);
    std::unique_ptr<os::ViewController> owner(root);
    host.show(root);
    auto* first = new LoggingController(QStringLiteral("first"), &host.log);
    root->presentViewController(first, false);
    QPointer<os::ViewController> second(new LoggingController(QStringLiteral("second"), &host.log));
    bool ran = false;
    // A controller presents one other at a time. The refused call does not run its completion, so
    // a caller cannot take the completion for granted; it still takes over the new controller and
    // deletes it, so the caller must not go on using it.
    root->presentViewController(second, false, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(root->presentedViewController(), first);
    drainEvents();
    EXPECT_TRUE(second.isNull());
}

TEST(ViewControllerPresentation, PresentingFromAChildGoesThroughTheOutermostParentAndDismissesFromInside) {
    Host host;
    auto* inner = new LoggingController(QStringLiteral("inner"), &host.log);
    auto* navigation = new os::NavigationController(inner);
    std::unique_ptr<os::ViewController> owner(navigation);
    host.show(navigation);

    auto* modalRoot = new LoggingController(QStringLiteral("modalRoot"), &host.log);
    auto* modal = new os::NavigationController(modalRoot);
    inner->presentViewController(modal, false);
    // The presentation is recorded on the outermost container and not on inner, the controller
    // that asked. Code looking for it has to start from there.
    EXPECT_EQ(navigation->presentedViewController(), modal);
    EXPECT_EQ(inner->presentingViewController(), nullptr);
    // modalRoot is not the presented controller itself; it finds the presenter through the
    // navigation controller around it.
    EXPECT_EQ(modalRoot->presentingViewController(), navigation);

    // A controller inside the presented one dismisses the presentation.
    bool done = false;
    modalRoot->dismissViewControllerAnimated(false, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    EXPECT_TRUE(inner->isAppeared());
}

TEST(ViewControllerPresentation, DismissingTheFirstOfAChainTakesEveryPresentationAway) {
    Host host;
    auto* root = new LoggingController(QStringLiteral("root"), &host.log);
    std::unique_ptr<os::ViewController> owner(root);
    host.show(root);
    auto* b = new LoggingController(QStringLiteral("b"), &host.log);
    auto* c = new LoggingController(QStringLiteral("c"), &host.log);
    root->presentViewController(b, false);
    b->presentViewController(c, false);
    EXPECT_EQ(b->presentedViewController(), c);
    QPointer<os::ViewController> gb(b), gc(c);
    host.log.clear();
    // root presents b and b presents c, so dismissing from root has to unwind both. The order of
    // their log entries is left open; only their presence is checked.
    root->dismissViewControllerAnimated(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(root->isAppeared());
    EXPECT_TRUE(host.log.contains("c.didDisappear"));
    EXPECT_TRUE(host.log.contains("b.didDisappear"));
    EXPECT_EQ(host.screen->subviews(), QList<os::View*>{root->view()});
    drainEvents();
    EXPECT_TRUE(gb.isNull());
    EXPECT_TRUE(gc.isNull());
}

TEST(ViewControllerPresentation, AnimatedPresentationAndDismissalFinishOnTheClock) {
    tltest::ManualClockScope clock;
    Host host;
    // This has to come after Host, whose own scope switches animations off; the later one wins
    // while both exist.
    os::AnimationsEnabledScope animationsOn(true);
    auto* root = new LoggingController(QStringLiteral("root"), &host.log);
    std::unique_ptr<os::ViewController> owner(root);
    host.show(root);
    auto* modal = new LoggingController(QStringLiteral("modal"), &host.log);
    bool presented = false;
    root->presentViewController(modal, true, [&] { presented = true; });
    // Halfway through, the link between the two controllers is already set, while the completion
    // and the did calls wait for the end of the animation.
    EXPECT_FALSE(presented);
    EXPECT_TRUE(modal->isBeingPresented());
    EXPECT_TRUE(modal->isAppearing());
    EXPECT_EQ(root->presentedViewController(), modal);
    // The extra 0.05 s takes the clock past the end, so the check does not depend on what happens
    // at the exact last instant.
    clock.advanceSeconds(os::kPresentationDuration + 0.05);
    EXPECT_TRUE(presented);
    EXPECT_FALSE(modal->isBeingPresented());
    EXPECT_TRUE(modal->isAppeared());
    EXPECT_EQ(modal->view()->frame(), host.screen->bounds());

    bool dismissed = false;
    root->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    EXPECT_FALSE(dismissed);
    EXPECT_TRUE(modal->isBeingDismissed());
    clock.advanceSeconds(os::kPresentationDuration + 0.05);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(root->isAppeared());
}

TEST(ViewControllerPresentation, FrontmostScreenIsTheEndOfTheChainUnlessItIsGoing) {
    tltest::ManualClockScope clock;
    Host host;
    auto* root = new LoggingController(QStringLiteral("root"), &host.log);
    std::unique_ptr<os::ViewController> owner(root);
    host.show(root);
    // With nothing presented the answer is the controller itself and not null.
    EXPECT_EQ(root->frontmostPresentedViewController(), root);
    auto* b = new LoggingController(QStringLiteral("b"), &host.log);
    auto* c = new LoggingController(QStringLiteral("c"), &host.log);
    root->presentViewController(b, false);
    b->presentViewController(c, false);
    EXPECT_EQ(root->frontmostPresentedViewController(), c);
    EXPECT_EQ(b->frontmostPresentedViewController(), c);
    // While c slides away, new screens go over b.
    os::AnimationsEnabledScope animationsOn(true);
    // b is presented and also presents c. Dismissing from b takes c away and leaves b in place.
    b->dismissViewControllerAnimated(true);
    EXPECT_TRUE(c->isBeingDismissed());
    // c is still linked while it slides out, but a screen presented over it would go away with it,
    // so the search stops at b.
    EXPECT_EQ(root->frontmostPresentedViewController(), b);
    clock.advanceSeconds(os::kPresentationDuration + 0.05);
    EXPECT_EQ(root->frontmostPresentedViewController(), b);
}

TEST(ViewControllerPresentation, DismissWithNothingPresentedStillCompletes) {
    os::AnimationsEnabledScope animationsOff(false);
    LoggingController alone(QStringLiteral("alone"), nullptr);
    bool done = false;
    // The completion runs even with nothing to take away, so work that a caller puts there is not
    // lost.
    alone.dismissViewControllerAnimated(true, [&] { done = true; });
    EXPECT_TRUE(done);
}

TEST(ViewControllerItems, TitleFeedsTheNavigationAndTabBarItems) {
    os::ViewController controller;
    controller.setTitle(QStringLiteral("课程"));
    EXPECT_EQ(controller.navigationItem()->title(), QStringLiteral("课程"));
    EXPECT_EQ(controller.tabBarItem()->title(), QStringLiteral("课程"));
    // The first title is set before the items are asked for, this one after they exist; both have
    // to arrive.
    controller.setTitle(QStringLiteral("我的"));
    EXPECT_EQ(controller.navigationItem()->title(), QStringLiteral("我的"));
    EXPECT_EQ(controller.tabBarItem()->title(), QStringLiteral("我的"));
    EXPECT_EQ(controller.navigationController(), nullptr);
    EXPECT_EQ(controller.tabBarController(), nullptr);
}

TEST(ViewControllerItems, ContainersAreFoundThroughTheParents) {
    auto* leaf = new os::ViewController;
    auto* navigation = new os::NavigationController(leaf);
    os::TabBarController tabs;
    tabs.setViewControllers({navigation});
    // leaf sits in navigation and navigation in tabs, so the tab bar controller is found two
    // levels up from leaf.
    EXPECT_EQ(leaf->navigationController(), navigation);
    EXPECT_EQ(leaf->tabBarController(), &tabs);
    EXPECT_EQ(navigation->tabBarController(), &tabs);
}

TEST(ViewControllerItems, DefaultRotationAnswersFollowTheIdiom) {
    os::ViewController controller;
    EXPECT_TRUE(controller.shouldAutorotate());
    EXPECT_EQ(controller.supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskAllButUpsideDown));
    EXPECT_EQ(controller.preferredInterfaceOrientationForPresentation(), os::InterfaceOrientation::Portrait);
    // The same controller is asked again under other metrics, so the answer has to be worked out
    // at each call and not stored when the controller is made.
    os::ScreenMetricsScope pad(os::Screen::device({1536, 2048}, 2, os::UserInterfaceIdiom::Pad));
    EXPECT_EQ(controller.supportedInterfaceOrientations(), unsigned(os::InterfaceOrientationMaskAll));
}

TEST(ViewControllerItems, StatusBarUpdateReachesTheHandler) {
    os::ViewController controller;
    os::ViewController* asked = nullptr;
    // The handler is static and shared by every controller. The one set here refers to a local
    // variable, so the old one must be back before the test ends.
    const auto saved = os::ViewController::statusBarAppearanceHandler();
    os::ViewController::setStatusBarAppearanceHandler([&](os::ViewController* c) { asked = c; });
    controller.setNeedsStatusBarAppearanceUpdate();
    os::ViewController::setStatusBarAppearanceHandler(saved);
    EXPECT_EQ(asked, &controller);
}

}  // namespace
