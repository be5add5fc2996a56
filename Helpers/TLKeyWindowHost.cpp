/*
 * Walks from the key window through its root to the frontmost presented screen, stopping at null.
 */
#include "Helpers/TLKeyWindowHost.h"

#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

os::ViewController* TLKeyWindowPresentationHost() {
    os::Window* key = os::Window::keyWindow();
    os::ViewController* root = key ? key->rootViewController() : nullptr;
    return root ? root->frontmostPresentedViewController() : nullptr;
}
