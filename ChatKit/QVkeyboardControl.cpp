/*
 * Turns keyboard notifications into the installed callbacks and moves the keyboard's host view by
 * changing its frame. The did-show handler finds the host and stores it in m_keyboardView, and the
 * pull works on that stored view, so a pan does nothing until there is one. A drag notes the
 * host's top in m_previousKeyboardY when it begins, and later moves and the release are measured
 * against that value. A release either slides the host off the screen, hides it and gives up the
 * first responder, or animates it back to the start.
 */
#include "ChatKit/QVkeyboardControl.h"

#include "os/ui/Animation.h"
#include "os/ui/GestureRecognizer.h"
#include "os/ui/Keyboard.h"
#include "os/ui/PanGestureRecognizer.h"
#include "os/ui/Screen.h"
#include "os/ui/ScrollView.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

#include <QRectF>

#include <algorithm>

namespace {

constexpr double kDismissDuration = 0.3;
constexpr double kSnapBackDuration = 0.2;

// An absent entry reads as an empty rectangle, not as an error.
os::Rect endFrameOf(const os::Notification& notification) {
    return os::Rect::fromQt(notification.userInfo.value(os::Keyboard::frameEndKey).toRectF());
}

}  // namespace

QVkeyboardControl::QVkeyboardControl(os::ScrollView* scrollView) : QObject(scrollView), m_scrollView(scrollView) {}

// The observers capture this, so their tokens must be gone before the object is.
QVkeyboardControl::~QVkeyboardControl() { stopObserving(); }

QVkeyboardControl* QVkeyboardControl::of(os::ScrollView* scrollView) {
    if (!scrollView)
        return nullptr;
    // Direct children only: a scroll view nested inside this one may have its own control, which a
    // recursive search could return instead.
    if (auto* control = scrollView->findChild<QVkeyboardControl*>(QString(), Qt::FindDirectChildrenOnly))
        return control;
    return new QVkeyboardControl(scrollView);
}

void QVkeyboardControl::setupPanGestureControlKeyboardHide(bool allowsPull) {
    // Drops the tokens of an earlier setup first; otherwise each notification would be handled
    // twice.
    stopObserving();
    auto& center = os::NotificationCenter::defaultCenter();
    for (const QString& name : {os::Keyboard::willShowNotification, os::Keyboard::willHideNotification,
                                os::Keyboard::didShowNotification, os::Keyboard::didHideNotification})
        m_observers.push_back(
            center.addObserver(name, [this](const os::Notification& n) { keyboardWillShowHide(n); }, this));
    if (!allowsPull)
        return;
    m_pullTarget = true;
    // The pan keeps its targets for its life (as long as ours): one target,
    // switched by m_pullTarget.
    if (!property("pullTargetAdded").toBool()) {
        // The mark stays after a teardown, so setting up, taking down and setting up again still
        // leaves one target. With a second one, each pan step would be handled twice.
        setProperty("pullTargetAdded", true);
        m_scrollView->panGestureRecognizer()->addTarget([this](os::GestureRecognizer& pan) {
            if (m_pullTarget)
                handlePanGesture(pan);
        });
    }
}

void QVkeyboardControl::disSetupPanGestureControlKeyboardHide(bool allowsPull) {
    stopObserving();
    if (allowsPull)
        m_pullTarget = false;
}

void QVkeyboardControl::stopObserving() {
    auto& center = os::NotificationCenter::defaultCenter();
    for (os::NotificationCenter::Token token : m_observers)
        center.removeObserver(token);
    m_observers.clear();
}

// The view passed in is not tested itself, only what lies below it. A subview's own name is
// checked before its children, so an outer match wins over a deeper one.
os::View* QVkeyboardControl::findKeyboardInView(os::View* view) {
    if (!view)
        return nullptr;
    for (os::View* subview : view->subviews()) {
        if (subview->objectName().contains(QLatin1String("UIKeyboard")))
            return subview;
        if (os::View* found = findKeyboardInView(subview))
            return found;
    }
    return nullptr;
}

os::View* QVkeyboardControl::findKeyboard() {
    const QList<os::Window*> windows = os::Window::allWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (os::View* found = findKeyboardInView(*it))
            return found;
    }
    return nullptr;
}

unsigned QVkeyboardControl::animationOptionsForCurve(int curve) {
    if (curve < 0 || curve > 3)
        return 0;
    // Curve 2 gives 2 << 16 = 131072; curve 7 has already returned 0 above.
    return unsigned(curve) << 16;
}

void QVkeyboardControl::keyboardWillShowHide(const os::Notification& notification) {
    if (notification.name == os::Keyboard::willShowNotification)
        handleWillShowKeyboardNotification(notification);
    else if (notification.name == os::Keyboard::willHideNotification)
        handleWillHideKeyboardNotification(notification);
    else if (notification.name == os::Keyboard::didShowNotification)
        keyboardDidShow(notification);
    else if (notification.name == os::Keyboard::didHideNotification)
        keyboardDidHideNotification(notification);
}

void QVkeyboardControl::handleWillShowKeyboardNotification(const os::Notification& notification) {
    // A completed pull leaves the host hidden, so it has to be made visible again before the
    // keyboard comes back.
    if (m_keyboardView)
        m_keyboardView->setHidden(false);
    handleKeyboardWillShowHideNotification(notification);
}

void QVkeyboardControl::handleWillHideKeyboardNotification(const os::Notification& notification) {
    handleKeyboardWillShowHideNotification(notification);
}

void QVkeyboardControl::handleKeyboardWillShowHideNotification(const os::Notification& notification) {
    const os::Rect endFrame = endFrameOf(notification);
    const int curve = notification.userInfo.value(os::Keyboard::animationCurveKey).toInt();
    const double duration = notification.userInfo.value(os::Keyboard::animationDurationKey).toDouble();
    // Both will-notifications share this path, and the name alone tells the callback the
    // direction.
    const bool showing = notification.name == os::Keyboard::willShowNotification;
    if (m_keyboardWillChange)
        m_keyboardWillChange(endFrame, animationOptionsForCurve(curve), duration, showing);
}

void QVkeyboardControl::keyboardDidShow(const os::Notification&) {
    os::View* keyboard = findKeyboard();
    // What gets moved is the parent of the matched view. Without a match or a parent this becomes
    // null, which turns the pull off.
    m_keyboardView = keyboard ? keyboard->superview() : nullptr;
    if (m_keyboardView)
        m_keyboardView->setHidden(false);
    if (m_keyboardDidChange)
        m_keyboardDidChange(true);
}

void QVkeyboardControl::keyboardDidHideNotification(const os::Notification&) {
    if (m_keyboardView)
        m_keyboardView->setHidden(false);
    resignScrollViewFirstResponder();
    if (m_keyboardDidChange)
        m_keyboardDidChange(false);
}

void QVkeyboardControl::resignScrollViewFirstResponder() { os::Keyboard::resignFirstResponder(m_scrollView); }

void QVkeyboardControl::setKeyboardTop(double top) {
    if (!m_keyboardView)
        return;
    // Only the top changes; the size is carried over. The host is held weakly and may be gone by
    // the time an animation calls this, hence the null check.
    const os::Rect frame = m_keyboardView->frame();
    m_keyboardView->setFrame({0, top, frame.width(), frame.height()});
}

void QVkeyboardControl::handlePanGesture(os::GestureRecognizer& recognizer) {
    // After a completed pull the host stays hidden until the next will-show or did-show, and drags
    // in between are ignored.
    if (!m_keyboardView || m_keyboardView->hidden())
        return;
    os::Window* window = os::Window::keyWindow() ? os::Window::keyWindow() : m_scrollView->window();
    const double screenHeight = os::Screen::main().bounds().height();
    const double top = m_keyboardView->frame().y();
    using State = os::GestureRecognizer::State;
    switch (recognizer.state()) {
    case State::Began:
        m_previousKeyboardY = float(top);
        return;
    case State::Ended:
    case State::Cancelled: {
        // A cancelled pan (the touches were taken away) leaves the keyboard
        // where it started rather than where the finger was.
        auto* pan = qobject_cast<os::PanGestureRecognizer*>(&recognizer);
        // Positive is downward. A cancelled pan, or a recognizer that is not a pan, counts as 0
        // and so takes the snap-back branch.
        const double velocity = pan && recognizer.state() == State::Ended ? pan->velocityInView(window).y : 0;
        // Copied because a new drag may overwrite m_previousKeyboardY before the animation's
        // completion reads it.
        const double start = m_previousKeyboardY;
        QPointer<QVkeyboardControl> self(this);
        // Both are needed: a downward flick that never moved the host, or a pulled host released
        // while moving up, snaps back.
        if (velocity > 0 && top > start) {
            os::animate(
                kDismissDuration, 0, os::AnimationOptionCurveEaseOut,
                [this, screenHeight] {
                    // A top equal to the screen height puts the host just below the bottom edge.
                    setKeyboardTop(screenHeight);
                    if (m_keyboardWillBeDismissed)
                        m_keyboardWillBeDismissed();
                },
                [self, start](bool) {
                    if (!self)
                        return;
                    if (self->m_keyboardView) {
                        // Hidden before it is moved back, so the jump to the start is not seen and
                        // the host is already in place when it is next shown.
                        self->m_keyboardView->setHidden(true);
                        self->setKeyboardTop(start);
                    }
                    self->resignScrollViewFirstResponder();
                    if (self->m_keyboardDidHide)
                        self->m_keyboardDidHide();
                });
        } else {
            os::animate(kSnapBackDuration, 0, os::AnimationOptionCurveEaseOut, [this, start] {
                if (m_keyboardWillSnapBackToPoint)
                    m_keyboardWillSnapBackToPoint({0, start});
                setKeyboardTop(start);
            });
        }
        return;
    }
    case State::Failed:
    case State::Possible:
        return;
    default:
        break;
    }
    // The input bar sits on top of the keyboard, so the host's top belongs one bar height below
    // the finger.
    const double target = recognizer.locationInView(window).y + m_messageInputBarHeight;
    // Nothing moves until the finger pushes the bar down. With the start at 500 and a bar of 50, a
    // finger at 400 gives 450 and is ignored, while one at 470 gives 520 and moves the host. Going
    // back to 400 then passes this test, since the top is no longer the start, and the clamp below
    // returns the host to 500.
    if (target <= top && top == double(m_previousKeyboardY))
        return;
    const double moved = std::clamp(target, double(m_previousKeyboardY), screenHeight);
    setKeyboardTop(moved);
    if (m_keyboardDidScrollToPoint)
        m_keyboardDidScrollToPoint({0, moved});
}
