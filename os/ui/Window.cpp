/*
 * Keeps one process-wide list of windows, from which the stacking order, the key window and the
 * app window are worked out on demand. Showing a window stamps it with a rising number, so sorting
 * by level and then by number gives back to front. Windows above the normal level take their
 * screen position from the app window, so showing or moving that one places them again. The root
 * controller's appearance calls are tied to the same changes: they come in begin and end pairs
 * around showing, hiding or swapping its view.
 */
#include "os/ui/Window.h"

#include "os/ui/Animation.h"
#include "os/ui/Application.h"
#include "os/ui/Screen.h"
#include "os/ui/StatusBar.h"
#include "os/ui/TouchDispatch.h"
#include "os/ui/ViewController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include <QMoveEvent>

#include <algorithm>
#include <cmath>

namespace os {
namespace {

// `windows` is in order of creation, not of stacking. `nextOrder` starts at 1, so a window that
// was never shown keeps order 0 and sorts behind the shown ones of its level.
struct Registry {
    QList<Window*> windows;
    QPointer<Window> key;
    quint64 nextOrder = 1;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

// Climbs to the top of the tree; the cast gives null when that top is not a Window, as for a view
// not yet added to one. A window returns itself.
Window* View::window() const {
    const View* v = this;
    while (v->superview())
        v = v->superview();
    return qobject_cast<Window*>(const_cast<View*>(v));
}

Window::Window(const Rect& frame) : View(frame.isEmpty() ? Screen::main().bounds() : frame) {
    installAccessibleViews();
    m_dispatch = new TouchDispatch(this);
    // Runs while the window has no root controller and is not yet listed, so it only sets the
    // hidden state and takes no order number.
    setHidden(true);
    applyWindowFlags();
    registry().windows.append(this);
    placeOnScreen();
}

Window::~Window() {
    Registry& r = registry();
    // Has to come before the search below, or allWindows() could hand back the window being
    // destroyed.
    r.windows.removeAll(this);
    if (r.key == this) {
        // The front-most visible window left takes over, as on the phone.
        r.key = nullptr;
        // Walks from the front backwards. The successor is only recorded here: it is neither
        // activated nor does it update the status bar, as makeKeyWindow() would.
        const QList<Window*> windows = allWindows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (!(*it)->hidden() && (*it)->canBecomeKeyWindow()) {
                r.key = *it;
                break;
            }
        }
    }
    // No release is queued, because the controller was made a child of this window and goes with
    // it.
    detachRoot(false);
}

QList<Window*> Window::allWindows() {
    QList<Window*> windows = registry().windows;
    // For example, (level 0, order 3), (level 2000, order 1) and (level 0, order 2) sort to orders
    // 2, 3, 1. Windows never shown tie at 0 and stay in order of creation.
    std::stable_sort(windows.begin(), windows.end(), [](const Window* a, const Window* b) {
        if (a->m_level != b->m_level)
            return a->m_level < b->m_level;
        return a->m_order < b->m_order;
    });
    return windows;
}

Window* Window::keyWindow() { return registry().key; }

void Window::applyWindowFlags() {
    // The app's window has the desktop's frame (title, close) around its
    // screen-sized client area; those above the normal level are borderless
    // and float above it.
    const bool above = m_level > kWindowLevelNormal;
    Qt::WindowFlags flags = Qt::Window;
    if (above)
        flags |= Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool;
    else
        flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMinimizeButtonHint;
    // Qt hides a shown widget when its window flags change, so the state is read first and
    // restored at the end. QWidget::show() is used there because setHidden(false) would also take
    // a new order number.
    const bool visible = isVisible();
    setWindowFlags(flags);
    setAttribute(Qt::WA_TranslucentBackground, above);
    if (!above && windowTitle().isEmpty())
        setWindowTitle(QGuiApplication::applicationDisplayName());
    if (visible)
        QWidget::show();
}

void Window::setWindowLevel(WindowLevel level) {
    if (m_level == level)
        return;
    // Set before the two calls below, since both choose their branch by the level. The order
    // number stays, so the window keeps its old stamp among its new neighbours.
    m_level = level;
    applyWindowFlags();
    placeOnScreen();
}

void Window::setFrame(const Rect& frame) {
    // A shown app window stays where the person moved it.
    const bool keepsPlace = m_level <= kWindowLevelNormal && isVisible();
    const QPoint place = pos();
    // Lifts the fixed size that placeOnScreen() put on the window; otherwise Qt would clamp the
    // new frame to the old size. The later placeOnScreen() fixes the size again.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    View::setFrame(frame);
    if (keepsPlace)
        move(place);
    placeOnScreen();
    placeRootView();
}

Window* Window::appWindow() {
    // The front-most shown window of the normal level, else the front-most one.
    Window* front = nullptr;
    for (Window* w : allWindows()) {
        if (w->m_level > kWindowLevelNormal)
            continue;
        // Going back to front, a shown window replaces any candidate, while a hidden one replaces
        // only nothing or another hidden one. With A shown and B hidden in front of it, A stays;
        // with both hidden, B wins.
        if (!w->hidden() || !front || front->hidden())
            front = w;
    }
    return front;
}

void Window::placeOnScreen() {
    if (m_level <= kWindowLevelNormal) {
        // The client area keeps the screen's points; the desktop cannot resize it.
        setFixedSize(geometry().size());
        return;
    }
    // Frames of the windows above are in the app window's points, so they
    // open over it wherever it was moved to.
    const QRect own = geometry();
    // Without an app window, frames count from the desktop's origin.
    QPoint origin(0, 0);
    if (Window* app = appWindow())
        origin = app->mapToGlobal(QPoint(0, 0));
    const Rect f = frame();
    // With the app's client area at (300, 120), a frame at (10.5, 20) opens at (310, 140).
    // Flooring also moves negative offsets left and up.
    const QPoint wanted = origin + QPoint(int(std::floor(f.x())), int(std::floor(f.y())));
    if (own.topLeft() != wanted)
        setGeometry(QRect(wanted, own.size()));
}

void Window::placeWindowsAbove() {
    for (Window* w : allWindows()) {
        if (w->m_level > kWindowLevelNormal)
            w->placeOnScreen();
    }
}

void Window::moveEvent(QMoveEvent* event) {
    View::moveEvent(event);
    // Other windows of the normal level move without dragging anything along.
    if (m_level <= kWindowLevelNormal && appWindow() == this)
        placeWindowsAbove();
}

void Window::setHidden(bool hidden) {
    const bool wasHidden = View::hidden();
    View::setHidden(hidden);
    ViewController* root = m_rootViewController;
    if (hidden) {
        QWidget::hide();
        // A second hide finds `wasHidden` set and sends no further disappearance calls.
        if (!wasHidden && root && root->isOnScreen()) {
            root->beginAppearanceTransition(false, false);
            root->endAppearanceTransition();
        }
        return;
    }
    // Taken on each show, even when the window is already visible, which is how a repeated call
    // brings it to the front of its level.
    m_order = registry().nextOrder++;
    // The app window may have moved while this one was hidden. If this window has just become the
    // app window itself, those above have to follow it.
    if (m_level > kWindowLevelNormal)
        placeOnScreen();
    else if (appWindow() == this)
        placeWindowsAbove();
    // Begun before layout and showing, ended only after both. The check at the end skips a
    // controller that is no longer appearing by then.
    if (wasHidden && root && !root->isOnScreen())
        root->beginAppearanceTransition(true, false);
    layoutIfNeeded();
    QWidget::show();
    // The offscreen platform stacks nothing (and says so on every raise).
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();
    if (wasHidden && root && root->isAppearing())
        root->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    // A refusal leaves the present key window in place.
    if (!canBecomeKeyWindow())
        return;
    registry().key = this;
    // A hidden window can be recorded as key, but only a visible one is activated on the desktop.
    if (isVisible())
        activateWindow();
    if (m_rootViewController)
        StatusBar::shared().updateFromController(m_rootViewController);
}

bool Window::isKeyWindow() const { return registry().key == this; }

View* Window::hitTest(Point point) {
    if (hidden() || !userInteractionEnabled() || !pointInside(point))
        return nullptr;
    View* hit = View::hitTest(point);
    return hit ? hit : this;
}

void Window::placeRootView() {
    if (!m_rootViewController)
        return;
    // Does not force the view to load, and leaves it alone when it has been moved under another
    // parent.
    if (View* view = m_rootViewController->viewIfLoaded(); view && view->superview() == this)
        view->setFrame(bounds());
}

void Window::detachRoot(bool releaseController) {
    ViewController* old = m_rootViewController;
    // Cleared before the transition calls, so code they run already finds the window without a
    // root controller.
    m_rootViewController = nullptr;
    if (!old)
        return;
    // Read once, so that begin and end stay paired even if taking the view off changes the answer.
    const bool onScreen = old->isOnScreen();
    if (onScreen)
        old->beginAppearanceTransition(false, false);
    if (View* view = old->viewIfLoaded(); view && view->superview() == this)
        view->removeFromSuperview();
    if (onScreen)
        old->endAppearanceTransition();
    if (releaseController) {
        // Released on the next turn of the event loop, unless a new owner
        // (another window, a container) takes it first.
        old->setParent(nullptr);
        // Reads null if someone deletes the controller before the queued call runs. A parent set
        // in the meantime means a new owner took it, and the call then does nothing.
        QPointer<ViewController> guard(old);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard] {
                if (guard && !guard->parent())
                    delete guard.data();
            },
            Qt::QueuedConnection);
    }
}

void Window::setRootViewController(ViewController* controller) {
    if (controller == m_rootViewController)
        return;
    detachRoot(true);
    if (!controller)
        return;
    m_rootViewController = controller;
    // Makes the window the owner. It also cancels a pending release: a controller just dropped by
    // another window has a parent again when the queued check runs.
    controller->setParent(this);
    View* view = controller->view();
    // In a hidden window the controller gets no appearance calls here; setHidden(false) sends them
    // later.
    const bool appearing = !hidden();
    if (appearing)
        controller->beginAppearanceTransition(true, false);
    view->setFrame(bounds());
    view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Below the window's other views: a HUD or a launch view put above the
    // old root stays above the new one.
    insertSubview(view, 0);
    view->layoutIfNeeded();
    if (appearing)
        controller->endAppearanceTransition();
    if (isKeyWindow())
        StatusBar::shared().updateFromController(controller);
}

void Window::transitionToRootViewController(ViewController* controller, double duration,
                                            std::function<void(bool finished)> completion) {
    // The window may be destroyed before the block runs; the swap is then skipped.
    QPointer<Window> self(this);
    transition(
        this, duration, AnimationOptionTransitionCrossDissolve,
        [self, controller] {
            if (self)
                self->setRootViewController(controller);
        },
        std::move(completion));
}

}  // namespace os
