/*
 * Builds the edit menu as two views laid on the target's window: a full-size backdrop that catches
 * taps outside, and above it a bar holding one button per item. show() and hide() drive both, and
 * m_hiding marks a bar that is still there but fading out. Fades end in callbacks that may come
 * late, so these check that their bar is still the current one before they act. removeMenu() is
 * the common end of a menu.
 */
#include "os/ui/MenuController.h"

#include "os/foundation/NotificationCenter.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace os {

const QString MenuController::willShowMenuNotification = QStringLiteral("UIMenuControllerWillShowMenuNotification");
const QString MenuController::didShowMenuNotification = QStringLiteral("UIMenuControllerDidShowMenuNotification");
const QString MenuController::willHideMenuNotification = QStringLiteral("UIMenuControllerWillHideMenuNotification");
const QString MenuController::didHideMenuNotification = QStringLiteral("UIMenuControllerDidHideMenuNotification");

namespace {

constexpr double kMenuBarHeight = 36;
constexpr double kMenuArrowHeight = 8;
constexpr double kMenuArrowHalfWidth = 8;
constexpr double kMenuItemPadding = 12;
constexpr double kMenuMargin = 4;
constexpr double kMenuGap = 2;
constexpr double kMenuFadeDuration = 0.1;
const QColor kMenuBarColor(34, 34, 34, 235);
const QColor kMenuDividerColor(255, 255, 255, 70);

// The bar with its arrow; the item buttons lie on it.
class MenuBarView : public View {
public:
    MenuBarView(const Rect& frame, bool pointsDown, double arrowX)
        : View(frame), m_pointsDown(pointsDown), m_arrowX(arrowX) {
        setObjectName(QStringLiteral("MenuBarView"));
    }

    double barTop() const { return m_pointsDown ? 0 : kMenuArrowHeight; }

    void draw(QPainter& painter, const Rect&) override {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const double width = bounds().width();
        const QRectF bar(0, barTop(), width, kMenuBarHeight);
        QPainterPath path;
        path.addRoundedRect(bar, 8, 8);
        QPainterPath arrow;
        const double tipY = m_pointsDown ? kMenuBarHeight + kMenuArrowHeight : 0;
        // The arrow's base reaches one point into the bar, so the two shapes join without a seam.
        // They are filled as one path because the colour is translucent and a second fill would
        // darken the overlap.
        const double baseY = m_pointsDown ? kMenuBarHeight - 1 : kMenuArrowHeight + 1;
        arrow.moveTo(m_arrowX - kMenuArrowHalfWidth, baseY);
        arrow.lineTo(m_arrowX, tipY);
        arrow.lineTo(m_arrowX + kMenuArrowHalfWidth, baseY);
        arrow.closeSubpath();
        painter.fillPath(path.united(arrow), kMenuBarColor);
        painter.setPen(QPen(kMenuDividerColor, 0.5));
        const QList<View*> items = subviews();
        // Dividers stand at the left edge of the second subview onwards, so the bar must hold
        // nothing but the item buttons, in order.
        for (qsizetype i = 1; i < items.size(); ++i) {
            const double x = items.at(i)->frame().x();
            painter.drawLine(QPointF(x, bar.top() + 6), QPointF(x, bar.bottom() - 6));
        }
        painter.restore();
    }

private:
    bool m_pointsDown;
    double m_arrowX;
};

void postMenu(const QString& name, MenuController* menu) {
    // The cast fixes the stored type: observers have to read the object as QObject*, not
    // MenuController*.
    NotificationCenter::defaultCenter().post(name, QVariant::fromValue(static_cast<QObject*>(menu)));
}

}  // namespace

MenuController& MenuController::shared() {
    // Held by pointer and not deleted, so its destructor does not run among the static destructors
    // at exit.
    static MenuController* menu = new MenuController();
    return *menu;
}

MenuController::~MenuController() { removeMenu(); }

// An open menu keeps the buttons it was built with; their taps look up the index in the new list.
void MenuController::setMenuItems(const QList<MenuItem>& items) { m_items = items; }

void MenuController::setTargetRect(const Rect& rect, View* view) {
    m_targetRect = rect;
    m_targetView = view;
}

void MenuController::setMenuVisible(bool visible, bool animated) {
    if (visible)
        show(animated);
    else
        hide(animated);
}

Rect MenuController::menuFrame() const { return isMenuVisible() ? m_menuView->frame() : Rect{}; }

View* MenuController::menuView() const { return isMenuVisible() ? m_menuView.data() : nullptr; }

void MenuController::performItem(int index) {
    if (index < 0 || index >= m_items.size())
        return;
    // The action may change the items (or show the menu again).
    const std::function<void()> action = m_items.at(index).action;
    // Hiding comes first so that an action that shows the menu again is not undone by this hide:
    // show() ends the fade and starts afresh.
    hide(true);
    if (action)
        action();
}

void MenuController::show(bool animated) {
    View* target = m_targetView;
    Window* window = target ? target->window() : nullptr;
    if (m_items.isEmpty() || !window)
        return;
    if (isMenuVisible())
        removeMenu();
    else if (m_menuView)
        removeMenu();  // a hide under way ends at once
    postMenu(willShowMenuNotification, this);

    const QFont font = systemFont(14);
    const QFontMetricsF metrics(font);
    QList<double> widths;
    double width = 0;
    for (const MenuItem& item : m_items) {
        // A title 31.2 points wide takes 32 + 24 = 56 points.
        widths.append(std::ceil(metrics.horizontalAdvance(item.title)) + 2 * kMenuItemPadding);
        width += widths.last();
    }
    const Rect bounds = window->bounds();
    width = std::min(width, bounds.width() - 2 * kMenuMargin);
    const Rect inWindow = target->convertRectToView(m_targetRect, window);
    const double height = kMenuBarHeight + kMenuArrowHeight;
    // The menu is 44 points high with its arrow. A target at y = 100 leaves room, and the menu
    // goes at 54; one at y = 40 would need -6, so the menu opens below it.
    const bool above = inWindow.y() - kMenuGap - height >= bounds.y();
    const double y = above ? inWindow.y() - kMenuGap - height : inWindow.maxY() + kMenuGap;
    // The inner max keeps the clamp's limits in order when the bar fills the window. In a window
    // 320 wide, a 200-point bar for a target centred at 300 would start at 200 and is held at 116.
    const double x = std::clamp(inWindow.midX() - width / 2, bounds.x() + kMenuMargin,
                                std::max(bounds.x() + kMenuMargin, bounds.maxX() - kMenuMargin - width));
    // Measured from the bar's left edge and kept clear of the rounded corners. In the same case
    // the arrow lands at 300 - 116 = 184, still under the target's centre.
    const double arrowX = std::clamp(inWindow.midX() - x, 8 + kMenuArrowHalfWidth, width - 8 - kMenuArrowHalfWidth);

    auto* backdrop = new View(bounds);
    backdrop->setObjectName(QStringLiteral("MenuBackdrop"));
    backdrop->addGestureRecognizer(new TapGestureRecognizer([this](GestureRecognizer&) { hide(true); }));
    auto* bar = new MenuBarView({x, y, width, height}, above, arrowX);
    double left = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        auto* button = new Button(Rect{left, bar->barTop(), std::min(widths.at(i), width - left), kMenuBarHeight});
        button->setTitle(m_items.at(i).title);
        button->setTitleColor(Qt::white);
        button->setTitleColor(QColor(255, 255, 255, 140), ControlStateHighlighted);
        button->titleLabel()->setFont(font);
        const int index = int(i);
        button->addTarget([this, index](Control&) { performItem(index); }, ControlEventTouchUpInside);
        bar->addSubview(button);
        left += widths.at(i);
    }
    // The backdrop goes in first, so the bar lies above it and its buttons get their taps.
    window->addSubview(backdrop);
    window->addSubview(bar);
    m_backdrop = backdrop;
    m_menuView = bar;
    m_hiding = false;

    bar->setAlpha(animated ? 0 : 1);
    if (!animated) {
        postMenu(didShowMenuNotification, this);
        return;
    }
    QPointer<View> shown(bar);
    animate(
        kMenuFadeDuration, [bar] { bar->setAlpha(1); },
        [this, shown](bool) {
            // By the end of the fade the menu may have been replaced or be hiding already, and
            // then it must not be reported as shown.
            if (shown && shown == m_menuView && !m_hiding)
                postMenu(didShowMenuNotification, this);
        });
}

void MenuController::hide(bool animated) {
    if (!m_menuView || m_hiding)
        return;
    // Set before the notification, so an observer already finds isMenuVisible() false and a
    // repeated hide() returns early.
    m_hiding = true;
    postMenu(willHideMenuNotification, this);
    // The window takes touches again at once, while the menu fades.
    if (m_backdrop) {
        m_backdrop->setHidden(true);
        m_backdrop->deleteLater();
    }
    m_backdrop = nullptr;
    if (!animated) {
        removeMenu();
        postMenu(didHideMenuNotification, this);
        return;
    }
    QPointer<View> hiding(m_menuView);
    animate(
        kMenuFadeDuration, [view = m_menuView.data()] { view->setAlpha(0); },
        [this, hiding](bool) {
            // If show() put up another menu during the fade, that one must not be removed by the
            // old fade's end.
            if (!hiding || hiding != m_menuView)
                return;
            removeMenu();
            postMenu(didHideMenuNotification, this);
        });
}

// Posts no notifications; callers that need them do it. Either view may already be gone, as the
// pointers clear themselves.
void MenuController::removeMenu() {
    // Views go later: a tap on an item is still being delivered to them.
    if (m_backdrop) {
        m_backdrop->setHidden(true);
        m_backdrop->deleteLater();
    }
    if (m_menuView) {
        m_menuView->setHidden(true);
        m_menuView->deleteLater();
    }
    m_backdrop = nullptr;
    m_menuView = nullptr;
    m_hiding = false;
}

}  // namespace os
