/*
 * Drives a view controller's life: its view is loaded on first use, parents and presenters own
 * other controllers as Qt children, and appearance callbacks travel down from parent to child.
 * Presenting and dismissing both call beginAppearanceTransition(), run a transition, and call
 * endAppearanceTransition() in its completion, so a begin needs a matching end before the "did"
 * callbacks run. The m_parent, m_presenter and m_presented links are kept by hand beside the Qt
 * parent, and code that changes one must change the others. A dismissed controller goes to
 * release(), which deletes it later unless something has taken it by then. Keyboard avoidance
 * works separately, shifting the view's frame by a remembered lift.
 */
#include "os/ui/ViewController.h"

#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"
#include "os/ui/TabBarController.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/TextField.h"
#include "os/ui/TextView.h"
#include "os/ui/View.h"
#include "os/ui/ViewControllerTransition.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRectF>

#include <algorithm>

namespace os {
namespace {

// One handler for the whole process. A function-local static is built on first use, so it can be
// set or read even during static initialisation.
std::function<void(ViewController*)>& statusBarHandler() {
    static std::function<void(ViewController*)> handler;
    return handler;
}

// The outermost view holding `view` (the window when it is in one).
View* topAncestor(View* view) {
    // A null view gives null.
    View* top = view;
    while (top && top->superview())
        top = top->superview();
    return top;
}

}  // namespace

ViewController::ViewController(QObject* owner) : QObject(owner) {}

// The observers capture a bare `this`, so they go first. Then the parent and the presenter drop
// their pointers to this controller before anything it owns is deleted.
ViewController::~ViewController() {
    for (NotificationCenter::Token token : m_keyboardObservers)
        NotificationCenter::defaultCenter().removeObserver(token);
    if (m_parent)
        m_parent->m_children.removeAll(this);
    if (m_presenter && m_presenter->m_presented == this)
        m_presenter->m_presented = nullptr;
    // Children and presented controllers are Qt children: delete them (and
    // their views) before this view goes, so none outlives its controller.
    const QList<ViewController*> owned = findChildren<ViewController*>(QString(), Qt::FindDirectChildrenOnly);
    // The loop runs over the list findChildren() returned, because each deleted child removes
    // itself from m_children in its own destructor.
    for (ViewController* child : owned)
        delete child;
    if (m_view) {
        View* view = m_view;
        // Cleared before the view is detached and deleted, so controllerOfView() no longer answers
        // with this half-destroyed controller.
        m_view = nullptr;
        view->removeFromSuperview();
        delete view;
    }
}

// Loads the view on the first call. m_loading stops recursion: a loadView() that calls view() gets
// whatever is set so far, possibly null. The flag is cleared before viewDidLoad(), which can
// therefore use view() normally.
View* ViewController::view() {
    if (!m_view && !m_loading) {
        m_loading = true;
        loadView();
        // A loadView() override that sets no view falls back to the plain default one.
        if (!m_view)
            ViewController::loadView();
        m_loading = false;
        viewDidLoad();
    }
    return m_view;
}

namespace {
// Key of the dynamic property by which a view points back to its controller; setView() writes it
// and controllerOfView() reads it.
constexpr const char* kControllerProperty = "os.viewController";
}

ViewController* ViewController::controllerOfView(const View* view) {
    if (!view)
        return nullptr;
    // The property alone is not enough: the controller must also still hold this very view as
    // m_view.
    auto* controller = qobject_cast<ViewController*>(view->property(kControllerProperty).value<QObject*>());
    return controller && controller->m_view == view ? controller : nullptr;
}

// Takes ownership of the view. Once a view is set, view() returns it without calling loadView() or
// viewDidLoad(); setting null makes the next view() load again.
void ViewController::setView(View* view) {
    if (m_view == view)
        return;
    if (view)
        view->setProperty(kControllerProperty, QVariant::fromValue<QObject*>(this));
    if (m_view) {
        View* old = m_view;
        old->setProperty(kControllerProperty, QVariant());
        old->removeFromSuperview();
        // Deleted from the event loop rather than here, so a handler of the old view can replace
        // it while still running.
        old->deleteLater();
    }
    m_view = view;
}

// The default is a white view the size of the screen that follows its superview's width and
// height.
void ViewController::loadView() {
    auto* view = new View(Screen::main().bounds());
    view->setBackgroundColor(white());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(view);
}

// --- appearance -------------------------------------------------------------

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    // A repeated call in the same direction does nothing, but a reversal is accepted. For example
    // begin(true), begin(false), end, end gives viewWillAppear, viewWillDisappear and one
    // viewDidDisappear; the second end finds a settled state and returns.
    if (isAppearing) {
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return;
        loadViewIfNeeded();
        m_appearance = Appearance::Appearing;
        m_transitionAnimated = animated;
        viewWillAppear(animated);
        // Collected after viewWillAppear(), so children whose views are added in that callback are
        // included.
        m_forwardedChildren = childrenForAppearance();
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)
            return;
        m_appearance = Appearance::Disappearing;
        m_transitionAnimated = animated;
        viewWillDisappear(animated);
        m_forwardedChildren.clear();
        // On the way out the children are chosen by isOnScreen() instead of by where their views
        // sit.
        for (ViewController* child : m_children) {
            if (child->isOnScreen())
                m_forwardedChildren.append(child);
        }
    }
    for (ViewController* child : m_forwardedChildren)
        child->beginAppearanceTransition(isAppearing, animated);
}

// Finishes whichever direction was begun last, using the `animated` value stored by that begin.
void ViewController::endAppearanceTransition() {
    const bool animated = m_transitionAnimated;
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(animated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(animated);
    } else {
        return;
    }
    // Copied and cleared before the children are called, so a callback that begins a new
    // transition can fill the member afresh.
    const QList<ViewController*> forwarded = m_forwardedChildren;
    m_forwardedChildren.clear();
    for (ViewController* child : forwarded) {
        // A child removed during the transition is no longer in m_children and gets no end call.
        if (m_children.contains(child))
            child->endAppearanceTransition();
    }
}

// Uses viewIfLoaded() so that asking does not load a child's view. Only the child view's own
// hidden flag counts, not that of views between it and m_view.
QList<ViewController*> ViewController::childrenForAppearance() const {
    QList<ViewController*> shown;
    if (!m_view)
        return shown;
    for (ViewController* child : m_children) {
        View* childView = child->viewIfLoaded();
        if (childView && childView->isDescendantOf(m_view) && !childView->hidden())
            shown.append(child);
    }
    return shown;
}

// --- children -----------------------------------------------------------------

void ViewController::addChildViewController(ViewController* child) {
    // Moves the child here from any earlier parent, which drops it without a
    // didMoveToParentViewController(nullptr). Only the controller tree changes; adding the child's
    // view is up to the caller.
    if (!child || child == this || child->m_parent == this)
        return;
    if (child->m_parent) {
        child->m_parent->m_children.removeAll(child);
        child->m_parent = nullptr;
    }
    child->willMoveToParentViewController(this);
    m_children.append(child);
    child->m_parent = this;
    // The Qt parent is what makes the destructor delete the child.
    child->setParent(this);
}

// Afterwards the controller has no Qt parent, so the caller owns it and must keep it, delete it or
// pass it to release(). Its view stays where it is.
void ViewController::removeFromParentViewController() {
    if (!m_parent)
        return;
    m_parent->m_children.removeAll(this);
    m_parent = nullptr;
    setParent(nullptr);
    didMoveToParentViewController(nullptr);
}

// Deletes an ownerless controller once control is back in the event loop, so callers may still be
// running inside its methods. The QPointer turns null if it is deleted sooner.
void ViewController::release(ViewController* controller) {
    if (!controller)
        return;
    QPointer<ViewController> guard(controller);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard] {
            // Taken by a new owner in the meantime: it lives on.
            if (guard && !guard->parent() && !guard->m_parent && !guard->m_presenter)
                delete guard.data();
        },
        Qt::QueuedConnection);
}

// --- presentation ---------------------------------------------------------------

ViewController* ViewController::outermostParent() {
    // Follows parents only, not presenters: for a child inside a presented controller the answer
    // is that presented controller.
    ViewController* top = this;
    while (top->m_parent)
        top = top->m_parent;
    return top;
}

ViewController* ViewController::presentingViewController() const {
    // A child of a presented controller finds the presenter through its parents.
    for (const ViewController* c = this; c; c = c->m_parent) {
        if (c->m_presenter)
            return c->m_presenter;
    }
    return nullptr;
}

Rect ViewController::frameForPresentedView(View* container) const {
    return container->bounds();
}

ViewController* ViewController::frontmostPresentedViewController() {
    ViewController* front = this;
    // Stops before a controller that is on its way out, so new work is not attached to it.
    while (front->m_presented && !front->m_presented->isBeingDismissed())
        front = front->m_presented;
    return front;
}

void ViewController::presentViewController(ViewController* controller, bool animated,
                                           std::function<void()> completion) {
    // None of the refusals in this method runs the completion.
    if (!controller || controller == this)
        return;
    // Refused without touching the controller, because its present owner still holds it.
    if (controller->m_presenter || controller->m_parent) {
        qWarning("os::ViewController: cannot present a controller that is already shown elsewhere");
        return;
    }
    const ModalPresentationStyle style = controller->m_presentationStyle;
    // Over the current context the receiver presents in its own view;
    // otherwise its outermost parent covers the window.
    ViewController* presenter = style == ModalPresentationStyle::OverCurrentContext ? this : outermostParent();
    if (presenter->m_presented) {
        qWarning("os::ViewController: already presenting a controller; presentation refused");
        // Here the controller has no other owner, so it is handed to release() and deleted later
        // unless someone takes it first.
        controller->setParent(nullptr);
        release(controller);
        return;
    }
    View* presenterView = presenter->view();
    View* container = style == ModalPresentationStyle::OverCurrentContext ? presenterView : topAncestor(presenterView);

    // The links are set before controller->view() can load the view, so viewDidLoad() can already
    // find its presenter.
    controller->setParent(presenter);
    controller->m_presenter = presenter;
    presenter->m_presented = controller;
    controller->m_beingPresented = true;

    View* presentedView = controller->view();
    const Rect finalFrame = presenter->frameForPresentedView(container);
    presentedView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    const bool slide = controller->m_transitionStyle == ModalTransitionStyle::CoverVertical;
    // The slide starts one container height lower: with a final frame at y 0 in a container 667
    // high, the view begins at y 667 and moves up to 0.
    presentedView->setFrame(slide && animated ? finalFrame.offsetBy(0, container->bounds().height()) : finalFrame);
    if (!slide && animated)
        presentedView->setAlpha(0);
    container->addSubview(presentedView);

    // Only a full-screen presentation makes the presenter disappear; under the other styles it
    // gets no appearance callbacks.
    const bool coversPresenter = style == ModalPresentationStyle::FullScreen;
    controller->beginAppearanceTransition(true, animated);
    if (coversPresenter)
        presenter->beginAppearanceTransition(false, animated);

    // Either controller may be deleted while the transition runs, so the completion checks both.
    QPointer<ViewController> presented(controller);
    QPointer<ViewController> from(presenter);
    runControllerTransition(
        animated, kPresentationDuration,
        [presentedView, finalFrame] {
            presentedView->setFrame(finalFrame);
            presentedView->setAlpha(1);
        },
        [presented, from, coversPresenter, completion = std::move(completion)] {
            if (presented) {
                presented->m_beingPresented = false;
                presented->endAppearanceTransition();
            }
            // Hiding waits for the end, since the presenter is still visible behind the arriving
            // view until then.
            if (from && coversPresenter) {
                // The presenter's view leaves the screen under a full-screen
                // presentation (unless the presented view lives inside it).
                View* fromView = from->viewIfLoaded();
                View* toView = presented ? presented->viewIfLoaded() : nullptr;
                if (fromView && toView && !toView->isDescendantOf(fromView) && fromView->superview())
                    fromView->setHidden(true);
                from->endAppearanceTransition();
            }
            if (completion)
                completion();
        });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    // The message goes to the controller that presents, through the parent
    // chain of a child of a presented controller.
    ViewController* target = nullptr;
    // m_presented is tested first. If A presents B and B presents C, then dismissing from B or
    // from C removes C, while dismissing from A removes B, with C going first.
    for (ViewController* c = this; c; c = c->m_parent) {
        if (c->m_presented) {
            target = c->m_presented;
            break;
        }
        if (c->m_presenter) {
            target = c;
            break;
        }
    }
    if (!target) {
        if (completion)
            completion();
        return;
    }
    // Everything the target presents in turn goes first, without animation.
    if (target->m_presented)
        target->m_presented->finishDismissal(false, {});
    target->finishDismissal(animated, std::move(completion));
}

void ViewController::finishDismissal(bool animated, std::function<void()> completion) {
    // Recursion clears the whole chain above this controller, topmost first.
    if (m_presented)
        m_presented->finishDismissal(false, {});
    ViewController* presenter = m_presenter;
    // Nothing to do for a controller that is not presented or is already being dismissed.
    if (!presenter || m_beingDismissed)
        return;
    m_beingDismissed = true;
    const bool coveredPresenter = m_presentationStyle == ModalPresentationStyle::FullScreen;
    beginAppearanceTransition(false, animated);
    if (coveredPresenter) {
        // Undoes the hiding done when the presentation ended, before the animation, so the
        // presenter shows behind the departing view.
        if (View* fromView = presenter->viewIfLoaded())
            fromView->setHidden(false);
        presenter->beginAppearanceTransition(true, animated);
    }
    View* dismissedView = viewIfLoaded();
    const bool slide = m_transitionStyle == ModalTransitionStyle::CoverVertical;
    QPointer<ViewController> self(this);
    QPointer<ViewController> from(presenter);
    runControllerTransition(
        animated, kPresentationDuration,
        [dismissedView, slide, animated] {
            // Without animation the view stays put and is simply removed by the completion below.
            if (!dismissedView || !animated)
                return;
            if (slide && dismissedView->superview())
                dismissedView->setFrame(dismissedView->frame().offsetBy(0, dismissedView->superview()->bounds().height()));
            else
                dismissedView->setAlpha(0);
        },
        [self, from, coveredPresenter, completion = std::move(completion)] {
            if (self) {
                if (View* view = self->viewIfLoaded()) {
                    view->removeFromSuperview();
                    // A fade leaves alpha at 0; restoring it lets the same controller be shown
                    // again.
                    view->setAlpha(1);
                }
                self->m_beingDismissed = false;
                self->endAppearanceTransition();
                if (from && from->m_presented == self)
                    from->m_presented = nullptr;
                // The presenter link and the Qt parent must be cleared before release(), whose
                // check would otherwise take the controller as still owned. The caller's
                // completion runs after this but before the queued deletion, so it can present the
                // controller again and keep it.
                self->m_presenter = nullptr;
                self->setParent(nullptr);
                release(self);
            }
            if (from && coveredPresenter)
                from->endAppearanceTransition();
            if (completion)
                completion();
        });
}

// --- items and answers --------------------------------------------------------------

void ViewController::setTitle(const QString& title) {
    // Only items that already exist are updated; those created later start from m_title, so the
    // title may be set before or after them.
    m_title = title;
    if (m_navigationItem)
        m_navigationItem->setTitle(title);
    if (m_tabBarItem)
        m_tabBarItem->setTitle(title);
}

NavigationItem* ViewController::navigationItem() {
    if (!m_navigationItem)
        m_navigationItem = new NavigationItem(m_title, this);
    return m_navigationItem;
}

TabBarItem* ViewController::tabBarItem() {
    if (!m_tabBarItem)
        m_tabBarItem = new TabBarItem(m_title, {}, {}, this);
    return m_tabBarItem;
}

NavigationController* ViewController::navigationController() const {
    // Starts at the parent, so a navigation controller does not find itself. Presenter links are
    // not followed: a presented controller does not see its presenter's navigation controller.
    for (ViewController* c = m_parent; c; c = c->m_parent) {
        if (auto* navigation = qobject_cast<NavigationController*>(c))
            return navigation;
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* c = m_parent; c; c = c->m_parent) {
        if (auto* tabs = qobject_cast<TabBarController*>(c))
            return tabs;
    }
    return nullptr;
}

unsigned ViewController::supportedInterfaceOrientations() const {
    return Screen::main().idiom() == UserInterfaceIdiom::Pad ? InterfaceOrientationMaskAll
                                                             : InterfaceOrientationMaskAllButUpsideDown;
}

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    if (statusBarHandler())
        statusBarHandler()(this);
}

void ViewController::setStatusBarAppearanceHandler(std::function<void(ViewController*)> handler) {
    // Replaces the previous handler; an empty function turns the updates off.
    statusBarHandler() = std::move(handler);
}

std::function<void(ViewController*)> ViewController::statusBarAppearanceHandler() { return statusBarHandler(); }

// ---- keyboard avoidance ----

void ViewController::setAvoidsKeyboard(bool avoids) {
    // Returning on an unchanged value keeps the observers from being registered twice.
    if (avoids == m_avoidsKeyboard)
        return;
    m_avoidsKeyboard = avoids;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (avoids) {
        m_keyboardObservers.push_back(center.addObserver(Keyboard::willShowNotification, [this](const Notification& n) {
            avoidKeyboard(Rect::fromQt(n.userInfo.value(Keyboard::frameEndKey).toRectF()),
                          n.userInfo.value(Keyboard::animationDurationKey).toDouble());
        }));
        m_keyboardObservers.push_back(center.addObserver(Keyboard::willHideNotification, [this](const Notification& n) {
            setKeyboardLift(0, n.userInfo.value(Keyboard::animationDurationKey).toDouble());
        }));
        // Editing that moves to another input keeps the keyboard up without a notification.
        for (const QString& began :
             {TextField::textDidBeginEditingNotification, TextView::textDidBeginEditingNotification}) {
            m_keyboardObservers.push_back(center.addObserver(began, [this](const Notification&) {
                if (Keyboard::isVisible())
                    avoidKeyboard(Keyboard::frame(), Keyboard::animationDuration());
            }));
        }
        return;
    }
    for (NotificationCenter::Token token : m_keyboardObservers)
        center.removeObserver(token);
    m_keyboardObservers.clear();
    // Puts the view back at its unlifted position without animation.
    setKeyboardLift(0, 0);
}

void ViewController::avoidKeyboard(const Rect& keyboard, double duration) {
    View* responder = Keyboard::firstResponder();
    // Reacts only when the focused input lies inside this controller's view, so other controllers
    // observing the same keyboard stay still.
    if (!Keyboard::isAvoidanceEnabled() || !m_view || !responder || !responder->isDescendantOf(m_view))
        return;
    // In screen points: the outermost view (the window) carries the screen position.
    const View* top = topAncestor(responder);
    const Rect inScreen =
        responder->convertRectToView(responder->bounds(), nullptr).offsetBy(top->frame().x(), top->frame().y());
    // The measured position already includes the current lift, so `needed` is a correction to it.
    // With an input's bottom at 700, spacing 10 and the keyboard top at 600, needed is 110 and the
    // lift goes from 0 to 110. Measured again, the bottom is at 590, needed is 0 and the lift
    // stays. A negative value lowers the view, though never below its unlifted place, and the lift
    // never exceeds the keyboard's height.
    const double needed = inScreen.y() + inScreen.height() + m_keyboardSpacing - keyboard.y();
    setKeyboardLift(std::clamp(m_keyboardLift + needed, 0.0, keyboard.height()), duration);
}

void ViewController::setKeyboardLift(double lift, double duration) {
    // The frame is moved by the difference, not set to a stored origin, so other frame changes
    // made meanwhile survive. Going from a lift of 110 to 40 gives -70, which moves the view down
    // by 70.
    const double delta = lift - m_keyboardLift;
    m_keyboardLift = lift;
    if (delta == 0 || !m_view)
        return;
    QPointer<View> view = m_view;
    animate(duration, 0, AnimationOptionBeginFromCurrentState, [view, delta] {
        if (view)
            view->setFrame(view->frame().offsetBy(0, -delta));
    });
}

}  // namespace os
