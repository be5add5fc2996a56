/*
 * Keeps the state of the one shared status bar and posts a notification when its style, hiding or
 * orientation is set to something new. Style and hiding come from direct calls or, while
 * m_controllerBased is on, from view controllers through the handler that shared() installs. A new
 * orientation also turns the main screen and the windows that fill it.
 */
#include "os/ui/StatusBar.h"

#include "os/foundation/NotificationCenter.h"
#include "os/ui/Screen.h"
#include "os/ui/Window.h"

namespace os {

const QString StatusBar::didChangeNotification = QStringLiteral("StatusBarAppearanceDidChangeNotification");
const QString StatusBar::orientationDidChangeNotification = QStringLiteral("StatusBarOrientationDidChangeNotification");

void StatusBar::setOrientation(DeviceOrientation orientation, bool) {
    const bool interface = orientation == DeviceOrientation::Portrait || orientation == DeviceOrientation::PortraitUpsideDown ||
                           isLandscape(orientation);
    if (!interface || orientation == m_orientation)
        return;
    turnInterface(orientation);
    NotificationCenter::defaultCenter().post(orientationDidChangeNotification);
}

void StatusBar::turnInterface(DeviceOrientation orientation) {
    m_orientation = orientation;
    Screen& screen = Screen::main();
    // Read before the screen turns, because this size is what marks a window as covering the
    // screen. From 320 x 480 to 480 x 320, a 320 x 480 window is resized and a 200 x 100 one is
    // not.
    const Size before = screen.bounds().size;
    screen.setInterfaceLandscape(isLandscape(orientation));
    const Size after = screen.bounds().size;
    if (after == before)
        return;
    // The windows that cover the screen turn with it; smaller ones keep
    // their frames.
    for (Window* window : Window::allWindows())
        if (window->frame().size == before)
            window->setFrame({window->frame().origin, after});
}

StatusBar& StatusBar::shared() {
    // The first call builds the bar and installs the handler, once; that call is what links
    // controllers' requests to the bar.
    static StatusBar& bar = [] () -> StatusBar& {
        static StatusBar instance;
        // A controller asking for an update: the key window's root speaks
        // for the screen.
        ViewController::setStatusBarAppearanceHandler([](ViewController* asking) {
            Window* key = Window::keyWindow();
            instance.updateFromController(key && key->rootViewController() ? key->rootViewController() : asking);
        });
        return instance;
    }();
    return bar;
}

void StatusBar::setStyle(StatusBarStyle style, bool) {
    if (m_style == style)
        return;
    m_style = style;
    NotificationCenter::defaultCenter().post(didChangeNotification);
}

void StatusBar::setHidden(bool hidden, bool) {
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    NotificationCenter::defaultCenter().post(didChangeNotification);
}

Rect StatusBar::frame() const {
    if (m_hidden)
        return {};
    return {0, 0, Screen::main().bounds().width(), kHeight};
}

void StatusBar::setNetworkActivityIndicatorVisible(bool visible) { m_networkActivityIndicatorVisible = visible; }

// Goes through the setters, so an update that changes both style and hiding posts two
// notifications, and one that changes neither posts none.
void StatusBar::updateFromController(ViewController* controller) {
    if (!m_controllerBased || !controller)
        return;
    // The controller on top of the presentations speaks for the screen.
    while (controller->presentedViewController())
        controller = controller->presentedViewController();
    setStyle(controller->preferredStatusBarStyle());
    setHidden(controller->prefersStatusBarHidden());
}

void StatusBar::reset() {
    m_style = StatusBarStyle::Default;
    m_hidden = false;
    m_networkActivityIndicatorVisible = false;
    m_controllerBased = false;
    // Used instead of setOrientation so that, like the direct writes above, it posts nothing here,
    // while the screen and the windows covering it still turn back.
    turnInterface(DeviceOrientation::Portrait);
}

}  // namespace os
