#pragma once

#include "os/ui/Geometry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace os {

class View;
class ValueAnimation;

// One command of the edit menu: its title and what it does.
struct MenuItem {
    QString title;
    std::function<void()> action;
};

// The shared edit menu (copy, forward…) shown over a rectangle of a view
// after a long press: a dark rounded bar of the items' titles, divided by
// thin lines, with an arrow pointing at the target. It opens above the
// target, or below it when there is no room above, centred on it and kept
// inside the window. Tapping an item hides the menu and then runs the
// item's action; a tap anywhere else in the window only hides it.
//
// Showing and hiding fade the menu in or out over 0.1 s on os's animations
// (at once with animations off) when asked to animate. The notifications
// "UIMenuControllerWillShowMenuNotification",
// "UIMenuControllerDidShowMenuNotification",
// "UIMenuControllerWillHideMenuNotification" and
// "UIMenuControllerDidHideMenuNotification" are posted on os's
// notification centre (the shared menu as object, no user info). The items
// and target stay until changed; showing with no items, or for a target
// view that has gone or is in no window, does nothing.
class MenuController : public QObject {
    Q_OBJECT
public:
    static const QString willShowMenuNotification;
    static const QString didShowMenuNotification;
    static const QString willHideMenuNotification;
    static const QString didHideMenuNotification;

    static MenuController& shared();

    QList<MenuItem> menuItems() const { return m_items; }
    void setMenuItems(const QList<MenuItem>& items);
    // The rectangle (in `view`'s coordinates) the menu points at.
    void setTargetRect(const Rect& rect, View* view);
    Rect targetRect() const { return m_targetRect; }
    View* targetView() const { return m_targetView; }

    bool isMenuVisible() const { return m_menuView != nullptr && !m_hiding; }
    void setMenuVisible(bool visible) { setMenuVisible(visible, false); }
    void setMenuVisible(bool visible, bool animated);
    // The menu's frame in its window (zero while hidden).
    Rect menuFrame() const;
    // The menu's view while shown (its item buttons are its subviews, in
    // order), for tests and the gallery.
    View* menuView() const;
    // Runs the item at `index` as a tap on it does.
    void performItem(int index);

    ~MenuController() override;

private:
    MenuController() = default;
    void show(bool animated);
    void hide(bool animated);
    void removeMenu();

    QList<MenuItem> m_items;
    Rect m_targetRect;
    QPointer<View> m_targetView;
    QPointer<View> m_menuView;
    QPointer<View> m_backdrop;
    std::shared_ptr<ValueAnimation> m_fade;
    bool m_hiding = false;
};

}  // namespace os
