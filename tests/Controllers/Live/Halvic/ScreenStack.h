// The class screens' stack in a test: a navigation controller as the root
// of the test's key window, with the app's screen hooks installed and a
// fresh HUD. tearDown() takes the screens down and drops the HUD.
#pragma once

#include "Controllers/Common/TLHUDView.h"
#include "app/AppScreenHooks.h"
#include "os/ui/NavigationController.h"
#include "os/ui/ProgressHUD.h"
#include "os/ui/Window.h"
#include "tests/support/EventLoop.h"

#include <QString>

namespace hvscreentest {

class ScreenStack {
public:
    explicit ScreenStack(os::Window& window) : m_window(window) {}

    void setUp()
    {
        installAppScreenHooks();
        TLHUDView::resetSharedInstance();
        m_navigation = new os::NavigationController(new os::ViewController);
        m_window.setRootViewController(m_navigation);
        m_window.makeKeyAndVisible();
    }
    void tearDown()
    {
        m_window.setRootViewController(new os::ViewController);
        tltest::drainEvents();
        TLHUDView::resetSharedInstance();
        m_navigation = nullptr;
    }

    os::NavigationController* navigation() const { return m_navigation; }
    // The text of the HUD on the window, empty without one.
    QString hudText() const
    {
        os::ProgressHUD* hud = os::ProgressHUD::HUDForView(&m_window);
        return hud ? hud->labelText() : QString();
    }

private:
    os::Window& m_window;
    os::NavigationController* m_navigation = nullptr;
};

}  // namespace hvscreentest
