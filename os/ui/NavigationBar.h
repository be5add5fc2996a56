#pragma once

#include "os/ui/Image.h"
#include "os/ui/View.h"

#include <QFont>
#include <QList>
#include <QPointer>

#include <functional>

namespace os {

class BarButtonItem;
class NavigationItem;

// The bar at the top of a navigation controller: a stack of navigation
// items of which the top one is shown (title or title view in the centre,
// left items or a back button on the left, right items on the right). It
// is 44 points high; the navigation controller places it under the status
// bar and paints the bar's background behind the status bar too.
//
// Its buttons are views of its own, rebuilt whenever the top item or one
// of its bar button items changes; tests find them with viewForItem(). The
// back button and the title label stay and take the next item's texts (the
// back button waits hidden while the root item shows none).
class NavigationBar : public View {
    Q_OBJECT
public:
    static constexpr double kHeight = 44;

    explicit NavigationBar(const Rect& frame = {});
    ~NavigationBar() override;

    QList<NavigationItem*> items() const { return m_items; }
    NavigationItem* topItem() const { return m_items.isEmpty() ? nullptr : m_items.last(); }
    // The item under the top one (whose back button the top shows).
    NavigationItem* backItem() const { return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2]; }
    // The bar does not own the items (their controllers do).
    void setItems(const QList<NavigationItem*>& items, bool animated = false);
    void pushNavigationItem(NavigationItem* item, bool animated = false);
    NavigationItem* popNavigationItem(bool animated = false);

    // Appearance.
    QColor barTintColor() const { return m_barTintColor; }
    void setBarTintColor(const QColor& color);
    Image backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const Image& image);
    // The hairline under the bar; a null image with `shadowHidden` hides it.
    bool shadowHidden() const { return m_shadowHidden; }
    void setShadowHidden(bool hidden);
    // Drawn along the bar's bottom edge instead of the hairline (null: the hairline).
    Image shadowImage() const { return m_shadowImage; }
    void setShadowImage(const Image& image);
    bool translucent() const { return m_translucent; }
    void setTranslucent(bool translucent);
    QFont titleFont() const { return m_titleFont; }
    void setTitleFont(const QFont& font);
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor& color);
    // The back indicator drawn before the back title (a chevron when null).
    Image backIndicatorImage() const { return m_backIndicatorImage; }
    void setBackIndicatorImage(const Image& image);

    // The title shown now (the top item's; empty with a title view).
    QString displayedTitle() const;
    // The view showing `item` (a bar button of the top item or the back
    // button), null when it is not shown.
    View* viewForItem(const BarButtonItem* item) const;
    // The back button's view, null when none is shown.
    View* backButtonView() const { return m_backButton; }
    QString backButtonTitle() const;

    // What the back button does (the navigation controller pops); without
    // a handler it pops the top item.
    void setBackHandler(std::function<void()> handler) { m_backHandler = std::move(handler); }
    void tapBackButton();

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

protected:
    void draw(QPainter& painter, const Rect& rect) override;

private:
    void watch(NavigationItem* item);
    void rebuild();
    // Every view the bar shows or keeps for its items goes (the items' own
    // views go back to them).
    void clearButtons();
    // Only the views of the top item's buttons and its title view: the back
    // button and the title label stay to take the next item's texts.
    void clearItemViews();
    void dropBackButton();
    void dropTitleLabel();

    QList<NavigationItem*> m_items;
    QColor m_barTintColor;
    Image m_backgroundImage;
    bool m_shadowHidden = false;
    Image m_shadowImage;
    bool m_translucent = true;
    QFont m_titleFont;
    QColor m_titleColor;
    Image m_backIndicatorImage;
    std::function<void()> m_backHandler;
    QPointer<View> m_backButton;
    // The back button while none is shown.
    QPointer<View> m_spareBackButton;
    // The width of the last back title measured (the title it was).
    QString m_measuredBackTitle;
    double m_measuredBackTitleWidth = 0;
    QList<QPointer<View>> m_leftViews;
    QList<QPointer<View>> m_rightViews;
    QList<BarButtonItem*> m_leftShown;
    QList<BarButtonItem*> m_rightShown;
    QPointer<View> m_titleLabel;
    QPointer<View> m_titleView;
};

}  // namespace os
