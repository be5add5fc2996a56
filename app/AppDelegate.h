#pragma once

#include "os/ui/AppDelegate.h"

#include <memory>

namespace os {
class Window;
}

// The application's delegate: runs the start-up and the life-cycle hooks
// and holds the key window and the orientations it allows.
//
// Placeholder: the start-up sequence and the hooks come with the app
// start; this keeps the window and the orientation mask.
class AppDelegate : public os::ApplicationDelegate {
public:
    AppDelegate();
    ~AppDelegate() override;

    // The running application's delegate when it is an AppDelegate.
    static AppDelegate* current();

    os::Window* window() const override { return m_window.get(); }
    void setWindow(std::unique_ptr<os::Window> window);

    // The orientations the window allows (an os::InterfaceOrientationMask);
    // 0 until a screen sets it.
    unsigned mask() const { return m_mask; }
    void setMask(unsigned mask) { m_mask = mask; }

    unsigned supportedInterfaceOrientationsForWindow(os::Application& application, os::Window* window) override;

private:
    std::unique_ptr<os::Window> m_window;
    unsigned m_mask = 0;
};
