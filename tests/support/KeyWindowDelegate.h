#pragma once

#include "os/ui/AppDelegate.h"
#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

#include <memory>

namespace tltest {

// An application delegate whose key, visible window has a plain root
// screen: where app-wide alerts, the HUD and presented pages go in tests.
class KeyWindowDelegate : public os::ApplicationDelegate {
public:
    KeyWindowDelegate() : window_(std::make_unique<os::Window>()) {
        window_->setRootViewController(new os::ViewController);
        window_->makeKeyAndVisible();
    }
    os::Window* window() const override { return window_.get(); }

private:
    std::unique_ptr<os::Window> window_;
};

}  // namespace tltest
