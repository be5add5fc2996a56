/*
 * Shows one child controller at a time above a tab bar. Taps run from the bar's handler to tapTab,
 * which may refuse them, and then to show; selection from code goes to show without asking or
 * reporting back. show swaps the child views, wraps the swap in appearance transitions when on
 * screen, and updates the bar's highlight. The controller list works before the view exists:
 * loadView later fills the bar from it. Whether a pushed screen hides the bar is remembered per
 * tab and applied when that tab is shown.
 */
#include "os/ui/TabBarController.h"

#include "os/ui/Screen.h"
#include "os/ui/TabBar.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/View.h"

#include <QPointer>

namespace os {
namespace {

// The root view: lays the selected child and the bar out on size changes.
class TabContainer : public View {
public:
    TabContainer(std::function<void()> layout, const Rect& frame) : View(frame), m_layout(std::move(layout)) {}
    void layoutSubviews() override {
        if (m_layout)
            m_layout();
    }

private:
    std::function<void()> m_layout;
};

}  // namespace

TabBarController::TabBarController(QObject* owner) : ViewController(owner) {}

TabBarController::~TabBarController() = default;

void TabBarController::loadView() {
    // The callbacks below sit in views that may outlive this controller, so they hold a guarded
    // pointer and do nothing once it is gone.
    QPointer<TabBarController> self(this);
    auto* container = new TabContainer(
        [self] {
            if (self)
                self->layoutChildren();
        },
        Screen::main().bounds());
    container->setBackgroundColor(white());
    container->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(container);
    m_tabBar = new TabBar(Rect(0, container->height() - TabBar::kHeight, container->width(), TabBar::kHeight));
    container->addSubview(m_tabBar);
    // The bar lives in the view tree and can go with it; the null checks on m_tabBar rely on this
    // reset.
    connect(m_tabBar, &QObject::destroyed, this, [this] { m_tabBar = nullptr; });
    m_tabBar->setTapHandler([self](TabBarItem* item) {
        if (!self)
            return;
        for (ViewController* controller : self->m_controllers) {
            if (controller->tabBarItem() == item) {
                self->tapTab(controller);
                return;
            }
        }
    });
    QList<TabBarItem*> items;
    for (ViewController* controller : m_controllers)
        items.append(controller->tabBarItem());
    // Items must be in the bar before the selection, since the bar ignores an item it does not
    // hold.
    m_tabBar->setItems(items);
    if (ViewController* selected = selectedViewController()) {
        m_tabBar->setSelectedItem(selected->tabBarItem());
        View* childView = selected->view();
        // Placed under the bar so the bar stays on top; the child gets its frame in
        // layoutChildren.
        container->insertSubviewBelow(childView, m_tabBar);
    }
}

void TabBarController::viewDidLoad() { layoutChildren(); }

TabBar* TabBarController::tabBar() {
    loadViewIfNeeded();
    return m_tabBar;
}

ViewController* TabBarController::selectedViewController() const {
    // An index of -1 stands for no selection, as before the first controllers are set.
    return m_selectedIndex >= 0 && m_selectedIndex < m_controllers.size() ? m_controllers[m_selectedIndex] : nullptr;
}

void TabBarController::setViewControllers(const QList<ViewController*>& controllers, bool animated) {
    (void)animated;
    QList<ViewController*> next;
    for (ViewController* controller : controllers) {
        if (!controller || next.contains(controller))
            continue;
        if (controller->parentViewController() && controller->parentViewController() != this) {
            qWarning("os::TabBarController: skipping a controller that is shown elsewhere");
            continue;
        }
        next.append(controller);
    }
    // Read before m_controllers is replaced, because the index only has meaning for the old list.
    ViewController* previous = selectedViewController();
    const bool onScreen = isOnScreen();
    // Controllers left out go (with their views).
    for (ViewController* old : m_controllers) {
        if (next.contains(old))
            continue;
        // Only the selected child was showing, so it alone is told that it disappears.
        if (onScreen && old == previous) {
            old->beginAppearanceTransition(false, false);
            old->endAppearanceTransition();
        }
        if (View* oldView = old->viewIfLoaded())
            oldView->removeFromSuperview();
        // Clear the remembered push state before the controller is released, so the set keeps no
        // tab that has left.
        m_hiddenTabs.remove(old);
        old->willMoveToParentViewController(nullptr);
        old->removeFromParentViewController();
        release(old);
    }
    for (ViewController* controller : next) {
        addChildViewController(controller);
        controller->didMoveToParentViewController(this);
    }
    m_controllers = next;
    m_hiddenForPush = false;
    if (m_tabBar) {
        QList<TabBarItem*> items;
        for (ViewController* controller : m_controllers)
            items.append(controller->tabBarItem());
        m_tabBar->setItems(items);
    }
    // Selection follows the controller, not the index: with B selected in A, B, C, a new list C, B
    // keeps B at index 1. If B is gone, the first tab is shown.
    const int keep = previous ? m_controllers.indexOf(previous) : -1;
    // With no current index, show() treats even the kept tab as new and puts its view in place
    // again.
    m_selectedIndex = -1;
    if (!m_controllers.isEmpty())
        show(keep >= 0 ? keep : 0, false);
    else if (m_tabBar)
        m_tabBar->setSelectedItem(nullptr);
}

void TabBarController::setSelectedIndex(int index) {
    if (index < 0 || index >= m_controllers.size())
        return;
    show(index, false);
}

void TabBarController::setSelectedViewController(ViewController* controller) {
    // A controller that is not a tab gives index -1, which setSelectedIndex ignores.
    setSelectedIndex(m_controllers.indexOf(controller));
}

void TabBarController::tapTab(ViewController* controller) {
    if (!m_controllers.contains(controller))
        return;
    if (m_shouldSelect && !m_shouldSelect(this, controller))
        return;
    // The index is looked up after the callback, which may have changed the list; if the tab is
    // gone, show() gets -1 and returns.
    show(m_controllers.indexOf(controller), true);
}

void TabBarController::show(int index, bool notify) {
    ViewController* from = selectedViewController();
    ViewController* to = m_controllers.value(index);
    if (!to)
        return;
    if (from != to) {
        const bool onScreen = isOnScreen();
        // Set before the views move, because layoutChildren works on the selected controller.
        m_selectedIndex = index;
        if (isViewLoaded()) {
            View* toView = to->view();
            view()->insertSubviewBelow(toView, m_tabBar);
            toView->setHidden(false);
        }
        // Both transitions begin before the old view is removed and end after the layout, so the
        // end calls find the new view with its frame.
        if (onScreen) {
            if (from)
                from->beginAppearanceTransition(false, false);
            to->beginAppearanceTransition(true, false);
        }
        // The old view is removed only if it is still in this container; it may have been put
        // elsewhere.
        if (from && from->viewIfLoaded() && isViewLoaded() && from->viewIfLoaded()->superview() == view())
            from->viewIfLoaded()->removeFromSuperview();
        layoutChildren();
        if (onScreen) {
            to->endAppearanceTransition();
            if (from)
                from->endAppearanceTransition();
        }
    }
    m_selectedIndex = index;
    if (m_tabBar)
        m_tabBar->setSelectedItem(to->tabBarItem());
    // The bottom bar follows the navigation stack of the tab now shown.
    m_hiddenForPush = m_hiddenTabs.contains(to);
    // Needed a second time, as the push state just read can show or hide the bar and so change the
    // child's height.
    layoutChildren();
    // Comes last, when selection and layout are settled. Tapping the tab already shown also gets
    // here.
    if (notify && m_didSelect)
        m_didSelect(this, to);
}

void TabBarController::setTabBarHidden(bool hidden) {
    m_tabBarHidden = hidden;
    layoutChildren();
}

void TabBarController::setTabBarHiddenForPush(ViewController* controller, bool hidden) {
    // Find the tab that holds the asking controller.
    ViewController* tab = controller;
    // Climbs the parents to the direct child of this controller: a screen pushed inside a
    // navigation controller leads to that navigation controller. One from outside ends at null and
    // is ignored.
    while (tab && tab->parentViewController() != this)
        tab = tab->parentViewController();
    if (!tab)
        return;
    if (hidden)
        m_hiddenTabs.insert(tab);
    else
        m_hiddenTabs.remove(tab);
    // For a tab in the background the wish is only stored; show() picks it up later.
    if (tab == selectedViewController()) {
        m_hiddenForPush = hidden;
        layoutChildren();
    }
}

void TabBarController::layoutChildren() {
    if (!isViewLoaded() || !m_tabBar)
        return;
    const Rect bounds = view()->bounds();
    const bool hidden = tabBarHidden();
    m_tabBar->setFrame(Rect(0, bounds.height() - TabBar::kHeight, bounds.width(), TabBar::kHeight));
    m_tabBar->setHidden(hidden);
    if (ViewController* selected = selectedViewController()) {
        // Uses viewIfLoaded so that a layout pass does not itself load the child's view.
        if (View* childView = selected->viewIfLoaded(); childView && childView->superview() == view()) {
            childView->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
            // In a view 568 points high the child gets 519 above the bar, or the full 568 while
            // the bar is hidden.
            childView->setFrame(Rect(0, 0, bounds.width(), bounds.height() - (hidden ? 0 : TabBar::kHeight)));
        }
    }
}

// Tabs in the background are left out, since their views are not on screen.
QList<ViewController*> TabBarController::childrenForAppearance() const {
    ViewController* selected = selectedViewController();
    if (!selected || !selected->viewIfLoaded())
        return {};
    return {selected};
}

}  // namespace os
