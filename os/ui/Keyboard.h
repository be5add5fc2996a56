#pragma once

#include "os/ui/Geometry.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace os {

class View;

// A keyboard move as its notifications report it.
struct KeyboardChange {
    Rect beginFrame;  // screen points
    Rect endFrame;    // screen points
    double duration = 0;  // seconds
    int curve = 0;        // the animation curve's number (7: the keyboard's own)
};

// The on-screen keyboard and the first responder. There is no on-screen
// keyboard on the desktop (see hasOnScreenKeyboard), but screens move their
// content out of a keyboard's way, so text inputs report here when they
// start and stop editing and the keyboard's notifications are posted as on
// the phone, with its frame at the bottom of the main screen:
//   "UIKeyboardWillShowNotification", "UIKeyboardDidShowNotification",
//   "UIKeyboardWillHideNotification", "UIKeyboardDidHideNotification",
// user info "UIKeyboardFrameBeginUserInfoKey" and
// "UIKeyboardFrameEndUserInfoKey" (QRectF, screen points),
// "UIKeyboardAnimationDurationUserInfoKey" (0.25 seconds) and
// "UIKeyboardAnimationCurveUserInfoKey" (7); after each did-show and
// did-hide, "UIKeyboardDidChangeFrameNotification" with the same user info,
// and before each will-show and will-hide "UIKeyboardWillChangeFrameNotification"
// (read it with Keyboard::change(): where the keyboard goes, how long it
// takes and its curve, so a bar can follow it).
// A move of the first responder
// from one input to another keeps the keyboard up and posts nothing.
//
// While shown, the keyboard stands on the screen as a host: a window of its
// own level (kWindowLevelKeyboard: above the app's windows, below panels,
// input views, the status bar and alerts) at the keyboard's frame, in the app window's points, named
// "KeyboardHostWindow", holding one view named "UIKeyboard" that fills it.
// Both are transparent, draw nothing and take no touches, and the desktop
// never shows the window, so no picture of a screen changes; a screen that pulls the keyboard down moves
// and hides the host. The host is shown before will-show is posted and
// hidden (and put back at the keyboard's frame) after did-hide and its
// did-change-frame were posted, so what observers did to it meanwhile does
// not outlast the keyboard.
class Keyboard {
public:
    static const QString willShowNotification;
    static const QString didShowNotification;
    static const QString willHideNotification;
    static const QString didHideNotification;
    static const QString willChangeFrameNotification;
    static const QString didChangeFrameNotification;
    static const QString frameBeginKey;
    static const QString frameEndKey;
    static const QString animationDurationKey;
    static const QString animationCurveKey;

    // The view that edits now (null when none).
    static View* firstResponder();
    // `view` becomes the first responder; the previous one is asked to
    // resign through its `resign` function first.
    static void becomeFirstResponder(View* view, std::function<void()> resign);
    // Called by the first responder when it stopped editing.
    static void resignFirstResponder(View* view);
    // Ends the editing of the first responder when it is `root` or inside it.
    static bool endEditing(View* root);

    // The move a keyboard notification's user info reports; none when the
    // info is not a keyboard notification's (its end frame is missing).
    static std::optional<KeyboardChange> change(const QVariantMap& userInfo);

    static bool isVisible();
    // The keyboard's frame in screen points when shown: with an on-screen
    // keyboard its height by idiom (258 points on phones, 313 on tablets);
    // without one an empty frame along the screen's bottom edge, so nothing
    // moves out of its way.
    static Rect frame();

    // Whether typing goes through a keyboard drawn on the screen. A desktop
    // window has none (off by default): inputs still report their editing
    // and the notifications are still posted, with the empty frame. An input
    // view (below) stands on the screen either way. Tests of the phone's
    // keyboard turn it on.
    static bool hasOnScreenKeyboard();
    static void setOnScreenKeyboard(bool present);
    // The host window while the keyboard is shown (null while hidden).
    static View* hostView();
    // How long the keyboard takes to show or hide, in seconds.
    static double animationDuration() { return 0.25; }

    // The app-wide keyboard avoidance switch, on by default: while on, view
    // controllers that avoid the keyboard (ViewController::setAvoidsKeyboard)
    // lift their first responder above the keyboard frame; while off none
    // does. Screens that move their own content out of the keyboard's way
    // turn it off and back on.
    static bool isAvoidanceEnabled();
    static void setAvoidanceEnabled(bool enabled);

    // For a text input with an input view of its own (a picker in place of
    // the keyboard): InputViewHost sets the frame its views take before the
    // input becomes the first responder and clears it (nullopt) after it
    // resigned; while set, it is the keyboard's frame and the notifications
    // report it. A clear for another input than the one set is ignored.
    static void setInputViewFrame(View* input, std::optional<Rect> frame);
};

}  // namespace os
