#pragma once

#include "os/ui/Geometry.h"

#include <QPointer>

namespace os {
class ViewController;
class Window;
}  // namespace os

// The alert-level window of its own that a panel or popover shows itself
// in, above the app's windows, and the window that was key before it.
class TLOverlayWindow {
public:
    // The open window (null while closed).
    os::Window* window() const { return m_window; }

    // Remembers the key window, then shows `root` in a new alert-level
    // window of `frame`, made key.
    os::Window* open(os::ViewController* root, const os::Rect& frame);
    // Hides the window and, while it is still the key window, gives the key
    // back to the window that had it, else to the front-most one left (a
    // window made key since keeps it). The window owns `root`: both go on
    // the next turn of the loop.
    void close();

private:
    QPointer<os::Window> m_window;
    QPointer<os::Window> m_previousKeyWindow;
};
