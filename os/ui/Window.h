#pragma once

#include "os/ui/View.h"
#include "os/ui/ViewController.h"

#include <QPointer>

#include <functional>

namespace os {

class TouchDispatch;

// Window levels: windows of a higher level cover those of a lower one.
using WindowLevel = double;
constexpr WindowLevel kWindowLevelNormal = 0;
// The keyboard's host (os/ui/Keyboard.h).
constexpr WindowLevel kWindowLevelKeyboard = 50;
constexpr WindowLevel kWindowLevelStatusBar = 1000;
constexpr WindowLevel kWindowLevelAlert = 2000;

// The top of a view tree on the screen: a top-level widget of the screen's
// size that delivers its touches (os/ui/TouchDispatch.h) and shows a root
// view controller's view filling it. Several windows stack by level (alerts
// and the HUD above the app's window) and one of them is the key window, the
// one that takes keyboard input. A window of the normal level (the app's)
// wears the desktop's frame around its fixed client area and can be moved;
// the borderless ones above it take their frames in its points, so they open
// over it wherever it stands and follow it when it moves.
//
// A window is not shown until makeKeyAndVisible() (or setHidden(false)).
class Window : public View {
    Q_OBJECT
public:
    // The screen's bounds unless a frame is given.
    explicit Window(const Rect& frame = {});
    ~Window() override;

    WindowLevel windowLevel() const { return m_level; }
    void setWindowLevel(WindowLevel level);

    // Shows the window, in front of the others of its level, and makes it key.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    void setHidden(bool hidden) override;

    // The controller whose view fills the window (owned by the window).
    // Replacing it takes the old view off (its controller is told it
    // disappears and is released) and puts the new one on, behind every
    // other view of the window (a HUD shown on the window stays in front).
    ViewController* rootViewController() const { return m_rootViewController; }
    void setRootViewController(ViewController* controller);
    // Replaces the root controller with a cross-dissolve of `duration` (at
    // once when animations are off); the completion runs when it is done.
    void transitionToRootViewController(ViewController* controller, double duration = 0.3,
                                        std::function<void(bool finished)> completion = {});

    TouchDispatch* touchDispatch() const { return m_dispatch; }

    // Every window, back to front: by level, then by order of showing.
    static QList<Window*> allWindows();
    // The key window (null when none is shown).
    static Window* keyWindow();

    void setFrame(const Rect& frame) override;
    // Every point of the window takes touches, even where it is clear.
    View* hitTest(Point point) override;

    // The window those above the normal level are placed over: the
    // front-most shown window of the normal level, else the front-most of that
    // level (null when there is none).
    static Window* appWindow();

protected:
    void moveEvent(QMoveEvent* event) override;

private:
    void applyWindowFlags();
    void placeOnScreen();
    static void placeWindowsAbove();
    void placeRootView();
    void detachRoot(bool releaseController);

    WindowLevel m_level = kWindowLevelNormal;
    QPointer<ViewController> m_rootViewController;
    quint64 m_order = 0;  // when it was last brought to the front of its level
    TouchDispatch* m_dispatch = nullptr;
};

}  // namespace os
