#pragma once

#include "os/foundation/NotificationCenter.h"
#include "os/ui/Geometry.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace os {
class GestureRecognizer;
class ScrollView;
class View;
}  // namespace os

// Keyboard control of a scroll view (every chat table): turns the
// keyboard's notifications into the callbacks the chat screen installs,
// finds the view that hosts the keyboard, and, when allowed, lets the user
// pull the keyboard down by dragging the scroll view: the keyboard host
// follows the finger (never above where it started, never below the
// screen) and on release slides out when the finger moved down past its
// start, else snaps back.
//
// The values live in a child object of the scroll view (of()) and die with
// it; callbacks that are not set are skipped. Positions are in the key
// window's points; the keyboard's horizontal position is always 0.
// Main thread only.
class QVkeyboardControl : public QObject {
    Q_OBJECT
public:
    // End frame, animation options (the curve in bits 16 and up), duration
    // in seconds, and whether the keyboard shows (false: it hides).
    using KeyboardWillChange = std::function<void(os::Rect endFrame, unsigned options, double duration, bool showing)>;
    using KeyboardDidChange = std::function<void(bool shown)>;
    using KeyboardBlock = std::function<void()>;
    using KeyboardPointBlock = std::function<void(os::Point point)>;

    // The scroll view's control, made on first use.
    static QVkeyboardControl* of(os::ScrollView* scrollView);

    // Observes the keyboard's will-show, will-hide, did-show and did-hide
    // notifications; with `allowsPull` the scroll view's own pan also
    // drives the pull. Setting up again replaces the earlier observation.
    void setupPanGestureControlKeyboardHide(bool allowsPull);
    // Stops observing; with `allowsPull` the pan no longer drives the pull.
    void disSetupPanGestureControlKeyboardHide(bool allowsPull);

    // The keyboard's view: the first view whose object name contains
    // "UIKeyboard", searched in the windows last first, each window's
    // subviews depth first and in order (null when none).
    static os::View* findKeyboard();
    static os::View* findKeyboardInView(os::View* view);
    // Curves 0-3 give the curve shifted left by 16; any other curve 0.
    static unsigned animationOptionsForCurve(int curve);

    KeyboardWillChange keyboardWillChange() const { return m_keyboardWillChange; }
    void setKeyboardWillChange(KeyboardWillChange block) { m_keyboardWillChange = std::move(block); }
    KeyboardDidChange keyboardDidChange() const { return m_keyboardDidChange; }
    void setKeyboardDidChange(KeyboardDidChange block) { m_keyboardDidChange = std::move(block); }
    KeyboardBlock keyboardDidHide() const { return m_keyboardDidHide; }
    void setKeyboardDidHide(KeyboardBlock block) { m_keyboardDidHide = std::move(block); }
    KeyboardBlock keyboardWillBeDismissed() const { return m_keyboardWillBeDismissed; }
    void setKeyboardWillBeDismissed(KeyboardBlock block) { m_keyboardWillBeDismissed = std::move(block); }
    KeyboardPointBlock keyboardDidScrollToPoint() const { return m_keyboardDidScrollToPoint; }
    void setKeyboardDidScrollToPoint(KeyboardPointBlock block) { m_keyboardDidScrollToPoint = std::move(block); }
    KeyboardPointBlock keyboardWillSnapBackToPoint() const { return m_keyboardWillSnapBackToPoint; }
    void setKeyboardWillSnapBackToPoint(KeyboardPointBlock block) { m_keyboardWillSnapBackToPoint = std::move(block); }
    // The keyboard's host, found when the keyboard has been shown.
    os::View* keyboardView() const { return m_keyboardView; }
    void setKeyboardView(os::View* view) { m_keyboardView = view; }
    float previousKeyboardY() const { return m_previousKeyboardY; }
    void setPreviousKeyboardY(float y) { m_previousKeyboardY = y; }
    // The height of the input bar that sits on the keyboard.
    float messageInputBarHeight() const { return m_messageInputBarHeight; }
    void setMessageInputBarHeight(float height) { m_messageInputBarHeight = height; }

    // The notification and pan handlers.
    void handleWillShowKeyboardNotification(const os::Notification& notification);
    void handleWillHideKeyboardNotification(const os::Notification& notification);
    void handleKeyboardWillShowHideNotification(const os::Notification& notification);
    void keyboardWillShowHide(const os::Notification& notification);
    void keyboardDidShow(const os::Notification& notification);
    void keyboardDidHideNotification(const os::Notification& notification);
    void handlePanGesture(os::GestureRecognizer& pan);

    ~QVkeyboardControl() override;

private:
    explicit QVkeyboardControl(os::ScrollView* scrollView);
    void stopObserving();
    void resignScrollViewFirstResponder();
    void setKeyboardTop(double top);

    os::ScrollView* m_scrollView;
    KeyboardWillChange m_keyboardWillChange;
    KeyboardDidChange m_keyboardDidChange;
    KeyboardBlock m_keyboardDidHide;
    KeyboardBlock m_keyboardWillBeDismissed;
    KeyboardPointBlock m_keyboardDidScrollToPoint;
    KeyboardPointBlock m_keyboardWillSnapBackToPoint;
    QPointer<os::View> m_keyboardView;
    float m_previousKeyboardY = 0;
    float m_messageInputBarHeight = 0;
    std::vector<os::NotificationCenter::Token> m_observers;
    bool m_pullTarget = false;
};
