#include "Helpers/TLKeyWindowHost.h"

#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

os::ViewController* TLKeyWindowPresentationHost() {
    os::Window* key = os::Window::keyWindow();
    os::ViewController* host = key ? key->rootViewController() : nullptr;
    while (host && host->presentedViewController() && !host->presentedViewController()->isBeingDismissed())
        host = host->presentedViewController();
    return host;
}
