#pragma once

#include "os/ui/Geometry.h"
#include "os/ui/Image.h"

#include <QColor>
#include <QFont>

#include <optional>

namespace os {

// The look of the standard controls for the whole app, set once at
// start-up. A control reads it when it is made: what is set here becomes
// that control's own value (which it may change afterwards); what is left
// unset (an invalid colour, an empty optional) keeps the control's default.
// Controls made before a change keep their look. Main thread only.
struct NavigationBarAppearance {
    std::optional<bool> translucent;
    std::optional<Image> shadowImage;
    std::optional<Image> backgroundImage;
    QColor tintColor;     // the bar's buttons
    QColor barTintColor;  // the bar's background
    QColor titleColor;
};

struct TabBarAppearance {
    QColor tintColor;     // the selected slot
    QColor barTintColor;  // the bar's background
};

struct TabBarItemAppearance {
    std::optional<Point> titlePositionAdjustment;
    QColor titleColor;          // while not selected
    QColor selectedTitleColor;
    std::optional<QFont> titleFont;
};

// Controls whose only setting is the tint (tool bar, search bar, text field, text view).
struct TintAppearance {
    QColor tintColor;
};

struct PageControlAppearance {
    QColor pageIndicatorTintColor;
    QColor currentPageIndicatorTintColor;
};

struct SwitchAppearance {
    QColor onTintColor;
};

struct TableViewAppearance {
    QColor sectionIndexColor;
    QColor sectionIndexBackgroundColor;
    QColor sectionIndexTrackingBackgroundColor;
};

struct Appearance {
    NavigationBarAppearance navigationBar;
    TabBarAppearance tabBar;
    TabBarItemAppearance tabBarItem;
    TintAppearance toolbar;
    TintAppearance searchBar;
    TintAppearance textField;
    TintAppearance textView;
    PageControlAppearance pageControl;
    SwitchAppearance switchControl;
    TableViewAppearance tableView;

    // The app's appearance, which controls read when they are made.
    static Appearance& shared();
};

// Tests: the shared appearance as it was when the scope began comes back
// when it ends.
class AppearanceScope {
public:
    AppearanceScope();
    ~AppearanceScope();
    AppearanceScope(const AppearanceScope&) = delete;
    AppearanceScope& operator=(const AppearanceScope&) = delete;

private:
    Appearance m_saved;
};

}  // namespace os
