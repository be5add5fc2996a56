#pragma once

#include "os/ui/Geometry.h"

#include <optional>

namespace os {

enum class UserInterfaceIdiom { Unspecified, Phone, Pad };

// The main screen the app lays out for. A desktop window stands in for the
// phone's screen: 375 x 667 points at 2x (a 750 x 1334 pixel mode) unless
// configured otherwise (tests and the gallery try other devices).
class Screen {
public:
    struct Metrics {
        Size points{375, 667};
        double scale = 2.0;
        UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
        // The current mode in pixels; none for a device that reports none.
        std::optional<Size> modePixels = Size{750, 1334};
    };

    static Screen& main();

    // In points; width and height swap while the interface is in landscape
    // (the status bar's orientation turns it, os/ui/StatusBar.h).
    Rect bounds() const;
    double scale() const { return m_metrics.scale; }
    UserInterfaceIdiom idiom() const { return m_metrics.idiom; }
    std::optional<Size> currentModeSize() const { return m_metrics.modePixels; }
    const Metrics& metrics() const { return m_metrics; }

    void setMetrics(const Metrics& metrics) { m_metrics = metrics; }
    // The metrics describe the device held upright; the pixel mode stays so
    // in landscape, as the phone reports it.
    bool interfaceLandscape() const { return m_interfaceLandscape; }
    void setInterfaceLandscape(bool landscape) { m_interfaceLandscape = landscape; }
    // A phone or tablet of the given pixel mode and scale; points = pixels / scale.
    static Metrics device(Size modePixels, double scale, UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone);

private:
    Metrics m_metrics;
    bool m_interfaceLandscape = false;
};

// Sets the main screen's metrics for a scope and restores them after.
class ScreenMetricsScope {
public:
    explicit ScreenMetricsScope(const Screen::Metrics& metrics) : m_saved(Screen::main().metrics()) {
        Screen::main().setMetrics(metrics);
    }
    ~ScreenMetricsScope() { Screen::main().setMetrics(m_saved); }
    ScreenMetricsScope(const ScreenMetricsScope&) = delete;
    ScreenMetricsScope& operator=(const ScreenMetricsScope&) = delete;

private:
    Screen::Metrics m_saved;
};

}  // namespace os
