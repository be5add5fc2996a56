/*
 * Keeps track of the one view that edits and posts the keyboard notifications when editing starts
 * and stops. The state sits in function-local statics, so the whole process shares one responder,
 * one host window and one input view frame. becomeFirstResponder() shows the host and then posts,
 * resignFirstResponder() posts and then hides it, and endEditing() runs the input's own resign
 * function before falling back on the latter. The geometry in all of them comes from frame(),
 * which prefers an input view's frame to the screen's bottom edge.
 */
#include "os/ui/Keyboard.h"

#include "os/foundation/NotificationCenter.h"
#include "os/ui/Screen.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

#include <QPointer>
#include <QRectF>

namespace os {

const QString Keyboard::willShowNotification = QStringLiteral("UIKeyboardWillShowNotification");
const QString Keyboard::didShowNotification = QStringLiteral("UIKeyboardDidShowNotification");
const QString Keyboard::willHideNotification = QStringLiteral("UIKeyboardWillHideNotification");
const QString Keyboard::didHideNotification = QStringLiteral("UIKeyboardDidHideNotification");
const QString Keyboard::willChangeFrameNotification = QStringLiteral("UIKeyboardWillChangeFrameNotification");
const QString Keyboard::didChangeFrameNotification = QStringLiteral("UIKeyboardDidChangeFrameNotification");
const QString Keyboard::frameBeginKey = QStringLiteral("UIKeyboardFrameBeginUserInfoKey");
const QString Keyboard::frameEndKey = QStringLiteral("UIKeyboardFrameEndUserInfoKey");
const QString Keyboard::animationDurationKey = QStringLiteral("UIKeyboardAnimationDurationUserInfoKey");
const QString Keyboard::animationCurveKey = QStringLiteral("UIKeyboardAnimationCurveUserInfoKey");

namespace {

// A destroyed view reads as null here without having resigned. `shown` is kept apart from it and
// records whether the show notifications went out, which decides whether the next call posts any.
struct ResponderState {
    QPointer<View> view;
    std::function<void()> resign;
    bool shown = false;
};

ResponderState& state() {
    static ResponderState s;
    return s;
}

// The frame counts only while its input is alive; frame() checks both.
struct InputViewFrame {
    QPointer<View> input;
    std::optional<Rect> frame;
};

InputViewFrame& inputViewFrame() {
    static InputViewFrame f;
    return f;
}

// The shown frame moved down by its own height: 258 points at y 310 on a screen 568 high become y
// 568, just below the edge. Without an on-screen keyboard the height is 0 and both frames are the
// same.
Rect hiddenFrame() {
    const Rect shown = Keyboard::frame();
    return shown.offsetBy(0, shown.height());
}

// The keyboard's stand-in while it is shown: a clear window of its own
// level that takes no input, with one "UIKeyboard" view filling it. It is
// a window of the view tree only: the desktop never shows it (a clear
// top-level would show black on an X server without a compositor, and could
// take the focus from the input that edits).
class KeyboardHostWindow : public Window {
public:
    explicit KeyboardHostWindow(const Rect& frame) : Window(frame) {}
    void setHidden(bool hidden) override { View::setHidden(hidden); }
    bool canBecomeKeyWindow() const override { return false; }
};

// A guarded pointer, so if the window is destroyed elsewhere showHost() builds a new one.
QPointer<Window>& hostWindow() {
    static QPointer<Window> host;
    return host;
}

void showHost(const Rect& frame) {
    QPointer<Window>& host = hostWindow();
    if (!host) {
        host = new KeyboardHostWindow(frame);
        host->setObjectName(QStringLiteral("KeyboardHostWindow"));
        host->setWindowLevel(kWindowLevelKeyboard);
        host->setUserInteractionEnabled(false);
        auto* keyboard = new View(Rect{{0, 0}, frame.size});
        keyboard->setObjectName(QStringLiteral("UIKeyboard"));
        keyboard->setUserInteractionEnabled(false);
        keyboard->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        host->addSubview(keyboard);
    }
    host->setFrame(frame);
    // The keyboard fills its host whatever frames the host went through
    // before: following the host's size changes alone drifts once a change
    // was cut at zero.
    for (View* keyboard : host->subviews())
        keyboard->setFrame(host->bounds());
    host->setHidden(false);
}

void hideHost() {
    if (Window* host = hostWindow()) {
        host->setHidden(true);
        host->setFrame(Keyboard::frame());
    }
}

void post(const QString& name, const Rect& begin, const Rect& end) {
    // The frames travel as QRectF, the type change() looks for when it reads the end frame back.
    const QVariantMap info{{Keyboard::frameBeginKey, begin.toQt()},
                           {Keyboard::frameEndKey, end.toQt()},
                           {Keyboard::animationDurationKey, Keyboard::animationDuration()},
                           {Keyboard::animationCurveKey, 7}};
    NotificationCenter::defaultCenter().post(name, {}, info);
}

}  // namespace

namespace {
bool& avoidanceSwitch() {
    static bool enabled = true;
    return enabled;
}
bool& onScreenKeyboard() {
    static bool present = false;
    return present;
}
}  // namespace

bool Keyboard::hasOnScreenKeyboard() { return onScreenKeyboard(); }
void Keyboard::setOnScreenKeyboard(bool present) { onScreenKeyboard() = present; }

bool Keyboard::isAvoidanceEnabled() { return avoidanceSwitch(); }
void Keyboard::setAvoidanceEnabled(bool enabled) { avoidanceSwitch() = enabled; }

std::optional<KeyboardChange> Keyboard::change(const QVariantMap& userInfo) {
    const QVariant end = userInfo.value(frameEndKey);
    // The end frame alone decides whether the info is accepted. Other missing entries read as an
    // empty begin frame, duration 0 and curve 0.
    if (!end.canConvert<QRectF>())
        return std::nullopt;
    KeyboardChange c;
    c.beginFrame = Rect::fromQt(userInfo.value(frameBeginKey).toRectF());
    c.endFrame = Rect::fromQt(end.toRectF());
    c.duration = userInfo.value(animationDurationKey).toDouble();
    c.curve = userInfo.value(animationCurveKey).toInt();
    return c;
}

View* Keyboard::firstResponder() { return state().view; }

void Keyboard::becomeFirstResponder(View* view, std::function<void()> resign) {
    ResponderState& s = state();
    // Reporting the same view again just swaps its resign function and posts nothing.
    if (s.view == view) {
        s.resign = std::move(resign);
        return;
    }
    if (s.view && s.resign) {
        // The previous input ends its editing; the keyboard stays up.
        auto previous = std::move(s.resign);
        s.resign = nullptr;
        const bool wasShown = s.shown;
        s.shown = false;
        s.view = nullptr;
        previous();
        s.shown = wasShown;
    }
    // Set before the posts, so an observer asking for firstResponder() gets the new view.
    s.view = view;
    s.resign = std::move(resign);
    if (!s.shown) {
        s.shown = true;
        showHost(frame());
        // All four go out within this call, without waiting for the animation's duration. With an
        // on-screen phone keyboard on a 320 by 568 screen they report a move from y 568 to y 310,
        // 258 high.
        post(willChangeFrameNotification, hiddenFrame(), frame());
        post(willShowNotification, hiddenFrame(), frame());
        post(didShowNotification, hiddenFrame(), frame());
        post(didChangeFrameNotification, hiddenFrame(), frame());
    }
}

void Keyboard::resignFirstResponder(View* view) {
    ResponderState& s = state();
    // Only the current responder can resign. A late call from an input that has already lost its
    // place must not take the keyboard from its successor.
    if (!view || s.view != view)
        return;
    s.view = nullptr;
    s.resign = nullptr;
    if (s.shown) {
        // Cleared before the posts: observers already see isVisible() false and hostView() null,
        // although the host window is hidden only after the last of them.
        s.shown = false;
        post(willChangeFrameNotification, frame(), hiddenFrame());
        post(willHideNotification, frame(), hiddenFrame());
        post(didHideNotification, frame(), hiddenFrame());
        post(didChangeFrameNotification, frame(), hiddenFrame());
        hideHost();
    }
}

bool Keyboard::endEditing(View* root) {
    ResponderState& s = state();
    if (!s.view)
        return false;
    // A null root matches any responder.
    if (root && !s.view->isDescendantOf(root))
        return false;
    // Copied, because the callback may reach resignFirstResponder(), which empties s.resign while
    // the function is still running.
    auto resign = s.resign;
    if (resign)
        resign();
    // An input that would not resign (or has no way to) is let go anyway.
    if (s.view)
        resignFirstResponder(s.view);
    return true;
}

bool Keyboard::isVisible() { return state().shown; }

View* Keyboard::hostView() { return state().shown ? hostWindow().data() : nullptr; }

Rect Keyboard::frame() {
    // An input view's frame wins even without an on-screen keyboard. Once its input is destroyed,
    // the screen's own values apply again.
    if (const InputViewFrame& own = inputViewFrame(); own.input && own.frame)
        return *own.frame;
    const Rect screen = Screen::main().bounds();
    if (!hasOnScreenKeyboard())
        return {0, screen.height(), screen.width(), 0};
    // A phone screen of 320 by 568 gives y 310 and height 258; with no on-screen keyboard the
    // branch above gives y 568 and height 0.
    const double height = Screen::main().idiom() == UserInterfaceIdiom::Pad ? 313 : 258;
    return {0, screen.height() - height, screen.width(), height};
}

void Keyboard::setInputViewFrame(View* input, std::optional<Rect> frame) {
    InputViewFrame& own = inputViewFrame();
    // When a second input has set its frame before the first one clears its own, the late clear is
    // dropped and the newer frame stays.
    if (!frame && own.input != input)
        return;
    own.input = frame ? input : nullptr;
    own.frame = frame;
}

}  // namespace os
