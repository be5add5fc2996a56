/*
 * Keeps one window at the bottom of the screen for the input view and accessory of one input at a
 * time. show() detaches the former views, measures and places the new ones, and reports the
 * resulting keyboard frame; hide() undoes this for the same owner. Both work on one shared state
 * whose pointers become null when a view is deleted elsewhere.
 */
#include "os/ui/InputViewHost.h"

#include "os/ui/Keyboard.h"
#include "os/ui/Screen.h"

#include <QPointer>

namespace os {
namespace {

struct InputHostState {
    QPointer<View> owner;
    QPointer<Window> window;
    QPointer<View> inputView;
    QPointer<View> accessory;
};

InputHostState& hostState() {
    static InputHostState s;
    return s;
}

double inputHeightOf(View* view, double width) {
    if (!view)
        return 0;
    const double own = view->frame().height();
    return own > 0 ? own : view->sizeThatFits({width, 0}).height;
}

// The views go back to their input, detached and alive.
void detachInputViews(InputHostState& s) {
    // Views that have since moved to another parent are left alone. The check needs s.window, so
    // hide() must call this before clearing it.
    for (View* view : {s.inputView.data(), s.accessory.data()}) {
        if (view && s.window && view->superview() == s.window)
            view->removeFromSuperview();
    }
    s.inputView = nullptr;
    s.accessory = nullptr;
}

}  // namespace

Rect InputViewHost::show(View* owner, View* inputView, View* accessory) {
    InputHostState& s = hostState();
    if (s.owner)
        Keyboard::setInputViewFrame(s.owner, std::nullopt);
    detachInputViews(s);
    s.owner = owner;
    s.inputView = inputView;
    s.accessory = accessory;

    // Without an input view the bar stands on the system keyboard's place.
    const Rect screen = Screen::main().bounds();
    const double width = screen.width();
    const double barHeight = inputHeightOf(accessory, width);
    const double inputHeight = inputView ? inputHeightOf(inputView, width) : Keyboard::frame().height();
    const Rect keyboard(0, screen.height() - barHeight - inputHeight, width, barHeight + inputHeight);
    // On a 375 by 667 screen, a 44 point bar and a 216 point picker give a keyboard frame at y
    // 407, 260 high, and the layer equals it. With no input view and a 216 point system keyboard,
    // the layer covers just the bar's 44.
    const Rect layer = inputView ? keyboard : Rect(0, keyboard.y(), width, barHeight);
    if (!s.window) {
        s.window = new Window(layer);
        s.window->setWindowLevel(kWindowLevel);
        // The colour of the keyboard's surround behind views that leave gaps.
        s.window->setBackgroundColor(rgb(209, 212, 217));
    }
    s.window->setFrame(layer);
    if (accessory) {
        accessory->setFrame(Rect(0, 0, width, barHeight));
        s.window->addSubview(accessory);
    }
    if (inputView) {
        inputView->setFrame(Rect(0, barHeight, width, inputHeight));
        s.window->addSubview(inputView);
    }
    s.window->setHidden(false);
    Keyboard::setInputViewFrame(owner, keyboard);
    return keyboard;
}

void InputViewHost::hide(View* owner) {
    InputHostState& s = hostState();
    // A late call from an input whose views were already replaced must not take down the new ones.
    if (!owner || s.owner != owner)
        return;
    Keyboard::setInputViewFrame(owner, std::nullopt);
    detachInputViews(s);
    s.owner = nullptr;
    if (Window* window = s.window) {
        // Cleared before the deferred deletion, so a show() in between makes a new window instead
        // of using the dying one.
        s.window = nullptr;
        window->setHidden(true);
        // Not at once: this may run inside a touch on the bar in this window.
        window->deleteLater();
    }
}

View* InputViewHost::owner() { return hostState().owner; }

Window* InputViewHost::window() { return hostState().window; }

Rect InputViewHost::frame() {
    const InputHostState& s = hostState();
    return s.window ? s.window->frame() : Rect();
}

}  // namespace os
