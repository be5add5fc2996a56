#pragma once

#include "os/ui/DeviceOrientation.h"
#include "os/ui/Geometry.h"
#include "os/ui/View.h"
#include "os/ui/ViewController.h"

#include <QString>

namespace os {

// The status bar's state: the strip at the top of the phone's screen with
// the time and battery. It is not a widget here: windows draw nothing for
// it; screens lay out below its frame (20 points high when shown, as the
// navigation bar's 64 points include it) and tests read its state.
//
// Style and visibility are set for the whole application (the app starts
// with the light-content style), or, with view-controller-based appearance
// on, follow the answers of the key window's root controller whenever a
// controller asks for an update.
class StatusBar {
public:
    static constexpr double kHeight = 20;

    static StatusBar& shared();

    StatusBarStyle style() const { return m_style; }
    void setStyle(StatusBarStyle style, bool animated = false);
    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden, bool animated = false);
    // The strip in screen coordinates; empty while hidden.
    Rect frame() const;

    // The spinner for network activity shown in the bar.
    bool networkActivityIndicatorVisible() const { return m_networkActivityIndicatorVisible; }
    void setNetworkActivityIndicatorVisible(bool visible);

    bool viewControllerBasedAppearance() const { return m_controllerBased; }
    void setViewControllerBasedAppearance(bool controllerBased) { m_controllerBased = controllerBased; }
    // The interface orientation the bar is drawn for (portrait at start);
    // only the four interface orientations are taken. Between portrait and
    // landscape the interface turns: the main screen's bounds swap width
    // and height, and so does every window of the screen's size. Posts
    // orientationDidChangeNotification on a change.
    DeviceOrientation orientation() const { return m_orientation; }
    void setOrientation(DeviceOrientation orientation, bool animated = false);
    static const QString orientationDidChangeNotification;
    // Reads the answers of `controller` (its presented controllers' first)
    // when appearance is controller-based; otherwise does nothing.
    void updateFromController(ViewController* controller);

    // Back to the defaults (tests), the interface upright again.
    void reset();

    // Posted on the default notification centre when style or visibility
    // changed ("StatusBarAppearanceDidChangeNotification").
    static const QString didChangeNotification;

private:
    StatusBar() = default;
    void turnInterface(DeviceOrientation orientation);

    StatusBarStyle m_style = StatusBarStyle::Default;
    bool m_hidden = false;
    bool m_networkActivityIndicatorVisible = false;
    bool m_controllerBased = false;
    DeviceOrientation m_orientation = DeviceOrientation::Portrait;
};

}  // namespace os
