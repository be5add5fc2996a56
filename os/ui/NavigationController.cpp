/*
 * Keeps a stack of view controllers and shows the last one under a navigation bar. Pushes, pops
 * and whole-stack replacement each change m_stack first and then call transition(), which reads
 * the new stack to sync the bar and tab bar, slides the views and, when the slide is done,
 * detaches and releases the controllers that left. The root view and the bar are created in
 * loadView(), so a stack built earlier is only recorded and gets its top view and bar items there.
 * Layout goes through layoutContent() and contentFrame(), which follow the bar's hidden and
 * translucent state.
 */
#include "os/ui/NavigationController.h"

#include "os/ui/NavigationBar.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarController.h"
#include "os/ui/View.h"
#include "os/ui/ViewControllerTransition.h"

#include <QPainter>
#include <QPointer>

namespace os {

// The controller's root view: lays out the bar and the top controller's
// view whenever its size changes.
class NavigationController::Container : public View {
public:
    Container(NavigationController* owner, const Rect& frame) : View(frame), m_owner(owner) {}
    void layoutSubviews() override {
        if (m_owner)
            m_owner->layoutContent();
    }

private:
    // Clears itself when the controller is destroyed, so a layout pass that comes later does
    // nothing.
    QPointer<NavigationController> m_owner;
};

namespace {

// Paints the bar's background behind the status bar.
class BarBackdrop : public View {
public:
    // Takes no touches, as it is only decoration behind the bar and the status bar.
    explicit BarBackdrop(NavigationBar* bar) : m_bar(bar) { setUserInteractionEnabled(false); }
    // Reads the bar's appearance at paint time and keeps no copy: the background image wins, then
    // a valid tint colour, then light grey. After the bar's look changes it shows the old one
    // until it is repainted, which layoutContent() asks for.
    void draw(QPainter& painter, const Rect& rect) override {
        if (!m_bar)
            return;
        if (!m_bar->backgroundImage().isNull())
            m_bar->backgroundImage().draw(painter, rect);
        else
            painter.fillRect(rect.toQt(), m_bar->barTintColor().isValid() ? m_bar->barTintColor() : rgb(248, 248, 248));
    }

private:
    QPointer<NavigationBar> m_bar;
};

}  // namespace

// Fills the stack without touching a view; loadView() later installs whatever is on top by then. A
// null root leaves the stack empty.
NavigationController::NavigationController(ViewController* rootViewController, QObject* owner)
    : ViewController(owner) {
    if (rootViewController) {
        adopt(rootViewController);
        m_stack.append(rootViewController);
    }
}

NavigationController::~NavigationController() = default;

// The order matters: the container must be set as the view before install() will act, the backdrop
// needs the bar it paints for, and install() places content below the backdrop, which must already
// be a subview. The result from back to front is content, backdrop, bar.
void NavigationController::loadView() {
    auto* container = new Container(this, Screen::main().bounds());
    container->setBackgroundColor(white());
    container->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(container);
    m_bar = new NavigationBar(Rect(0, kStatusBarHeight, container->width(), NavigationBar::kHeight));
    m_barBackground = new BarBackdrop(m_bar);
    container->addSubview(m_barBackground);
    container->addSubview(m_bar);
    // The bar keeps this handler, so it holds a guarded pointer instead of `this` and does nothing
    // once the controller is gone.
    QPointer<NavigationController> self(this);
    m_bar->setBackHandler([self] {
        if (self)
            self->popViewControllerAnimated(true);
    });
    if (ViewController* top = topViewController())
        install(top);
    syncBar();
}

void NavigationController::viewDidLoad() { layoutContent(); }

// The stack may have been filled before there was a tab bar controller to tell, so the tab bar's
// state is worked out again here.
void NavigationController::didMoveToParentViewController(ViewController* parent) {
    ViewController::didMoveToParentViewController(parent);
    updateBottomBar();
}

// Loads the view first, because the bar does not exist until loadView() has run.
NavigationBar* NavigationController::navigationBar() {
    loadViewIfNeeded();
    return m_bar;
}

// Looks one level deep only: a controller presented by the presented one is not followed.
ViewController* NavigationController::visibleViewController() const {
    ViewController* top = topViewController();
    if (top && top->presentedViewController())
        return top->presentedViewController();
    return top;
}

// With an opaque bar shown, the content starts at 20 + 44 = 64, so a 320 x 480 view gives (0, 64,
// 320, 416). The height is held at zero for a view shorter than 64 points. A translucent bar lets
// the content run beneath it.
Rect NavigationController::contentFrame() {
    View* container = view();
    const Rect bounds = container->bounds();
    if (m_barHidden || !m_bar || m_bar->translucent())
        return bounds;
    const double top = kStatusBarHeight + NavigationBar::kHeight;
    return Rect(0, top, bounds.width(), std::max(0.0, bounds.height() - top));
}

void NavigationController::layoutContent() {
    if (!isViewLoaded() || !m_bar)
        return;
    const double w = view()->bounds().width();
    m_bar->setFrame(Rect(0, kStatusBarHeight, w, NavigationBar::kHeight));
    m_barBackground->setFrame(Rect(0, 0, w, kStatusBarHeight + NavigationBar::kHeight));
    m_bar->setHidden(m_barHidden);
    m_barBackground->setHidden(m_barHidden);
    m_bar->update();
    m_barBackground->update();
    if (ViewController* top = topViewController()) {
        // Only a view sitting directly in this container is resized; a top view that is not loaded
        // or not yet installed is left alone.
        if (View* topView = top->viewIfLoaded(); topView && topView->superview() == view())
            topView->setFrame(contentFrame());
    }
}

void NavigationController::adopt(ViewController* controller) {
    addChildViewController(controller);
}

// Puts a controller's view in place under the bar (below the bar, above
// the other content).
void NavigationController::install(ViewController* controller) {
    if (!isViewLoaded())
        return;
    View* content = controller->view();
    content->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    content->setFrame(contentFrame());
    content->setHidden(false);
    view()->insertSubviewBelow(content, m_barBackground);
}

// Hands over the items in stack order, so the bar's last item is the top controller's and the one
// before it supplies the back button. Does nothing until loadView() has made the bar.
void NavigationController::syncBar() {
    if (!m_bar)
        return;
    QList<NavigationItem*> items;
    for (ViewController* controller : m_stack)
        items.append(controller->navigationItem());
    m_bar->setItems(items);
}

void NavigationController::updateBottomBar() {
    TabBarController* tabs = tabBarController();
    if (!tabs)
        return;
    bool hides = false;
    // Starts at 1 because the root's own wish does not count. One asking controller is enough:
    // with [A, B, C] and only B asking, the tab bar stays hidden while C is on top.
    for (int i = 1; i < m_stack.size(); ++i)
        hides = hides || m_stack[i]->hidesBottomBarWhenPushed();
    tabs->setTabBarHiddenForPush(this, hides);
}

// Expects m_stack to hold the new stack already; `from` is the former top and `to` the new one,
// and either may be null. Without a loaded view, or with the same top, there is no slide, but the
// bar sync, the handlers and the release of `released` still take place.
void NavigationController::transition(ViewController* from, ViewController* to, bool pushing, bool animated,
                                      const QList<ViewController*>& released) {
    if (m_willShow && to)
        m_willShow(this, to, animated);
    const bool onScreen = isOnScreen();
    const bool moves = isViewLoaded() && from != to;
    if (moves && to)
        install(to);
    // The incoming view goes above on a push (where install() has just put
    // it, right under the bar), below on a pop.
    if (isViewLoaded() && from && to && from != to && from->viewIfLoaded() && !pushing)
        view()->insertSubviewBelow(to->view(), from->view());
    // Done before the completion step releases anything, so the bar has let go of the popped
    // controllers' items by then.
    syncBar();
    updateBottomBar();
    if (onScreen && from != to) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
    }
    // The slide may outlast any of these controllers, so both steps below hold guarded pointers
    // and test them before use.
    QPointer<ViewController> fromGuard(from);
    QPointer<ViewController> toGuard(to);
    QList<QPointer<ViewController>> releasedGuards;
    for (ViewController* controller : released)
        releasedGuards.append(controller);
    QPointer<NavigationController> self(this);
    const double w = isViewLoaded() ? view()->bounds().width() : Screen::main().bounds().width();
    const Rect frame = isViewLoaded() ? contentFrame() : Rect();
    // A pushed view starts one full width to the right. At 320 points wide it moves from x = 320
    // to 0 while the old view drifts to about -107; on a pop the old view leaves to x = 320 and
    // the one beneath is uncovered.
    if (moves && animated) {
        if (to && pushing)
            to->view()->setFrame(frame.offsetBy(w, 0));
    }
    runControllerTransition(
        animated && moves, kPushDuration,
        [fromGuard, toGuard, pushing, w, frame] {
            if (toGuard && toGuard->viewIfLoaded())
                toGuard->viewIfLoaded()->setFrame(frame);
            if (fromGuard && fromGuard->viewIfLoaded())
                fromGuard->viewIfLoaded()->setFrame(frame.offsetBy(pushing ? -w / 3 : w, 0));
        },
        [self, fromGuard, toGuard, releasedGuards, onScreen, animated] {
            if (fromGuard && fromGuard != toGuard) {
                if (View* fromView = fromGuard->viewIfLoaded()) {
                    if (self && fromView->superview() == self->viewIfLoaded())
                        fromView->removeFromSuperview();
                }
            }
            // Uses the on-screen state captured at the start, so these calls pair with the begin
            // calls above even if that state changed during the slide.
            if (onScreen && fromGuard != toGuard) {
                if (toGuard)
                    toGuard->endAppearanceTransition();
                if (fromGuard)
                    fromGuard->endAppearanceTransition();
            }
            for (const QPointer<ViewController>& gone : releasedGuards) {
                // A controller that is already deleted, or was put back on the stack while the
                // slide ran, must not be released.
                if (!gone || (self && self->m_stack.contains(gone.data())))
                    continue;
                if (View* goneView = gone->viewIfLoaded())
                    goneView->removeFromSuperview();
                gone->willMoveToParentViewController(nullptr);
                gone->removeFromParentViewController();
                ViewController::release(gone);
            }
            // Comes last, so the did-show handler finds the views laid out and the departed
            // controllers detached.
            if (self) {
                self->layoutContent();
                if (self->m_didShow && toGuard)
                    self->m_didShow(self, toGuard, animated);
            }
        });
}

void NavigationController::pushViewController(ViewController* controller, bool animated) {
    if (!controller || m_stack.contains(controller))
        return;
    // A controller has one parent at a time, so one that is contained or presented elsewhere is
    // refused before the stack changes.
    if (controller->parentViewController() || controller->presentingViewController()) {
        qWarning("os::NavigationController: cannot push a controller that is shown elsewhere");
        return;
    }
    ViewController* from = topViewController();
    adopt(controller);
    m_stack.append(controller);
    transition(from, controller, true, animated, {});
}

// The root is never popped. The returned controller is handed to transition() for release, so a
// caller should not count on keeping it.
ViewController* NavigationController::popViewControllerAnimated(bool animated) {
    if (m_stack.size() < 2)
        return nullptr;
    ViewController* popped = m_stack.takeLast();
    transition(popped, topViewController(), false, animated, {popped});
    return popped;
}

// With [A, B, C, D] and B as the target, index is 1, [C, D] is popped and [A, B] stays. Only D
// slides out; C's view, if loaded, is just removed in the completion step.
QList<ViewController*> NavigationController::popToViewController(ViewController* controller, bool animated) {
    const int index = m_stack.indexOf(controller);
    if (index < 0 || index == m_stack.size() - 1)
        return {};
    ViewController* from = topViewController();
    const QList<ViewController*> popped = m_stack.mid(index + 1);
    m_stack = m_stack.mid(0, index + 1);
    transition(from, controller, false, animated, popped);
    return popped;
}

QList<ViewController*> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (m_stack.isEmpty())
        return {};
    return popToViewController(m_stack.first(), animated);
}

// Nulls, duplicates and controllers with another parent are skipped and the rest keep their order.
// An empty result clears the stack.
void NavigationController::setViewControllers(const QList<ViewController*>& controllers, bool animated) {
    QList<ViewController*> next;
    for (ViewController* controller : controllers) {
        if (!controller || next.contains(controller))
            continue;
        if (controller->parentViewController() && controller->parentViewController() != this) {
            qWarning("os::NavigationController: skipping a controller that is shown elsewhere");
            continue;
        }
        next.append(controller);
    }
    ViewController* from = topViewController();
    QList<ViewController*> released;
    for (ViewController* old : m_stack) {
        if (!next.contains(old))
            released.append(old);
    }
    // Must be worked out while m_stack still holds the old stack. A top that is new slides in like
    // a push; one that was already lower in the stack is revealed like a pop.
    const bool pushing = !next.isEmpty() && !m_stack.contains(next.last());
    for (ViewController* controller : next)
        adopt(controller);
    m_stack = next;
    // Controllers below the top that were never shown keep their views unloaded.
    transition(from, topViewController(), pushing, animated, released);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (m_barHidden == hidden)
        return;
    // Set before the view check, so a change made early is kept and applied by the first
    // layoutContent().
    m_barHidden = hidden;
    if (!isViewLoaded())
        return;
    QPointer<NavigationController> self(this);
    runControllerTransition(
        animated, kBarDuration,
        [self] {
            if (self)
                self->layoutContent();
        },
        {});
}

// Only the top controller is reported, and only once its view is loaded; asking through
// viewIfLoaded() avoids loading it here.
QList<ViewController*> NavigationController::childrenForAppearance() const {
    ViewController* top = topViewController();
    if (!top || !top->viewIfLoaded())
        return {};
    return {top};
}

// An empty stack has no top to ask, so the base class answers. The four overrides below work the
// same way.
StatusBarStyle NavigationController::preferredStatusBarStyle() const {
    ViewController* top = topViewController();
    return top ? top->preferredStatusBarStyle() : ViewController::preferredStatusBarStyle();
}

bool NavigationController::prefersStatusBarHidden() const {
    ViewController* top = topViewController();
    return top ? top->prefersStatusBarHidden() : ViewController::prefersStatusBarHidden();
}

bool NavigationController::shouldAutorotate() const {
    ViewController* top = topViewController();
    return top ? top->shouldAutorotate() : ViewController::shouldAutorotate();
}

unsigned NavigationController::supportedInterfaceOrientations() const {
    ViewController* top = topViewController();
    return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

InterfaceOrientation NavigationController::preferredInterfaceOrientationForPresentation() const {
    ViewController* top = topViewController();
    return top ? top->preferredInterfaceOrientationForPresentation()
               : ViewController::preferredInterfaceOrientationForPresentation();
}

}  // namespace os
