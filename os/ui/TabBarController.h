#pragma once

#include "os/ui/ViewController.h"

#include <QList>
#include <QSet>

#include <functional>

namespace os {

class TabBar;

// Controllers side by side behind a tab bar: the selected one's view fills
// the area above the bar, the others are off screen (their views stay
// loaded once shown). Selecting by a tap asks the should-select handler
// first; selecting in code does not. Owns its controllers.
class TabBarController : public ViewController {
    Q_OBJECT
public:
    explicit TabBarController(QObject* owner = nullptr);
    ~TabBarController() override;

    QList<ViewController*> viewControllers() const { return m_controllers; }
    // Replaces the controllers (those left out are released); selects the
    // previously selected one when still present, else index 0.
    void setViewControllers(const QList<ViewController*>& controllers, bool animated = false);

    // -1 without controllers.
    int selectedIndex() const { return m_selectedIndex; }
    // Out-of-range indexes are ignored.
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    void setSelectedViewController(ViewController* controller);

    TabBar* tabBar();
    // Hidden on request, and while a navigation controller in the selected
    // tab shows a controller that hides the bottom bar.
    bool tabBarHidden() const { return m_tabBarHidden || m_hiddenForPush; }
    void setTabBarHidden(bool hidden);
    // Set by navigation controllers inside the tabs.
    void setTabBarHiddenForPush(ViewController* tab, bool hidden);

    // Asked before a tap selects a tab; answering false keeps the selection.
    using ShouldSelect = std::function<bool(TabBarController*, ViewController*)>;
    void setShouldSelectHandler(ShouldSelect handler) { m_shouldSelect = std::move(handler); }
    // Told after a tap selected a tab.
    using DidSelect = std::function<void(TabBarController*, ViewController*)>;
    void setDidSelectHandler(DidSelect handler) { m_didSelect = std::move(handler); }

    // What a tap on the tab of `controller` does (the tab bar calls it).
    void tapTab(ViewController* controller);

    void loadView() override;
    void viewDidLoad() override;

protected:
    QList<ViewController*> childrenForAppearance() const override;

private:
    void show(int index, bool notify);
    void layoutChildren();

    QList<ViewController*> m_controllers;
    int m_selectedIndex = -1;
    TabBar* m_tabBar = nullptr;
    bool m_tabBarHidden = false;
    bool m_hiddenForPush = false;
    QSet<ViewController*> m_hiddenTabs;
    ShouldSelect m_shouldSelect;
    DidSelect m_didSelect;
};

}  // namespace os
