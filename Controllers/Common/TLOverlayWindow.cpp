/*
 * Gives a panel its own window and passes the key status back when it closes. open records the
 * window that was key and close returns the key to it, falling back to another visible window if
 * it is gone.
 */
#include "Controllers/Common/TLOverlayWindow.h"

#include "os/ui/ViewController.h"
#include "os/ui/Window.h"

os::Window* TLOverlayWindow::open(os::ViewController* root, const os::Rect& frame) {
    // Read before makeKeyAndVisible below, which changes the answer.
    m_previousKeyWindow = os::Window::keyWindow();
    auto* window = new os::Window(frame);
    window->setWindowLevel(os::kWindowLevelAlert);
    window->setRootViewController(root);
    m_window = window;
    window->makeKeyAndVisible();
    return window;
}

void TLOverlayWindow::close() {
    os::Window* window = m_window;
    // Cleared first, so a repeated close returns at once.
    m_window = nullptr;
    if (!window)
        return;
    // A window opened since (the next panel) keeps the key it took.
    const bool handsKeyOn = window->isKeyWindow() || !os::Window::keyWindow();
    window->setHidden(true);
    if (!handsKeyOn) {
        window->deleteLater();
        return;
    }
    os::Window* next = m_previousKeyWindow;
    if (!next || next == window) {
        next = nullptr;
        const QList<os::Window*> windows = os::Window::allWindows();
        // Walks from the end of the list and takes the first window that is neither hidden nor the
        // one closing.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (*it != window && !(*it)->hidden()) {
                next = *it;
                break;
            }
        }
    }
    if (next)
        next->makeKeyAndVisible();
    window->deleteLater();
}
