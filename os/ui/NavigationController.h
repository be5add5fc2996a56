#pragma once

#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>

#include <functional>

namespace os {

class NavigationBar;

// A stack of controllers of which the top one is shown under a navigation
// bar; pushing slides the new one in from the right, popping slides it out
// (no slide when not animated or animations are off). The bar shows the
// top controller's navigation item with a back button to the one under it.
//
// The stack owns its controllers; popped ones are released (see
// ViewController). Inside a tab bar controller, the tab bar hides while any
// pushed controller (above the root) asks for hidesBottomBarWhenPushed.
// Rotation and status bar answers come from the top controller.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    static constexpr double kStatusBarHeight = 20;

    explicit NavigationController(ViewController* rootViewController = nullptr, QObject* owner = nullptr);
    ~NavigationController() override;

    QList<ViewController*> viewControllers() const { return m_stack; }
    // Replaces the stack; controllers no longer in it are released.
    void setViewControllers(const QList<ViewController*>& controllers, bool animated = false);
    ViewController* topViewController() const { return m_stack.isEmpty() ? nullptr : m_stack.last(); }
    // What is on screen: the top controller's presented controller, else the top.
    ViewController* visibleViewController() const;

    // Pushing a controller already in a stack is refused with a warning.
    void pushViewController(ViewController* controller, bool animated);
    // The popped controller (released later), null with one controller left.
    ViewController* popViewControllerAnimated(bool animated);
    // Pops everything above `controller`; returns the popped ones, bottom
    // first (empty when `controller` is not in the stack or already on top).
    QList<ViewController*> popToViewController(ViewController* controller, bool animated);
    QList<ViewController*> popToRootViewControllerAnimated(bool animated);

    NavigationBar* navigationBar();
    bool navigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // Told before and after a controller comes on top (push, pop, replace).
    using ShowHandler = std::function<void(NavigationController*, ViewController*, bool animated)>;
    void setWillShowHandler(ShowHandler handler) { m_willShow = std::move(handler); }
    void setDidShowHandler(ShowHandler handler) { m_didShow = std::move(handler); }

    // Where the top controller's view goes: the whole view, or below the
    // bar when the bar is shown and not translucent.
    Rect contentFrame();

    void loadView() override;
    void viewDidLoad() override;
    void didMoveToParentViewController(ViewController* parent) override;
    StatusBarStyle preferredStatusBarStyle() const override;
    bool prefersStatusBarHidden() const override;
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
    InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

protected:
    QList<ViewController*> childrenForAppearance() const override;

private:
    class Container;
    void transition(ViewController* from, ViewController* to, bool pushing, bool animated,
                    const QList<ViewController*>& released);
    void install(ViewController* controller);
    void adopt(ViewController* controller);
    void syncBar();
    void updateBottomBar();
    void layoutContent();

    QList<ViewController*> m_stack;
    // Null once the bar is gone, also while this controller's destruction
    // deletes its view (no slot of a half-destroyed controller runs then).
    QPointer<NavigationBar> m_bar;
    View* m_barBackground = nullptr;
    bool m_barHidden = false;
    ShowHandler m_willShow;
    ShowHandler m_didShow;
};

}  // namespace os
