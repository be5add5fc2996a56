#pragma once

#include "os/ui/View.h"

#include <QList>
#include <QPointer>

#include <functional>

namespace os {

class TabBarItem;

// The bar of tabs at the bottom of a tab bar controller, 49 points high:
// one equal-width slot per item with its image above its title, a badge at
// the image's top right, the selected item in the tint colour. Tapping a
// slot asks the handler (the tab bar controller) to select it.
class TabBar : public View {
    Q_OBJECT
public:
    static constexpr double kHeight = 49;

    explicit TabBar(const Rect& frame = {});
    ~TabBar() override;

    // The bar does not own the items (their controllers do).
    QList<TabBarItem*> items() const { return m_items; }
    void setItems(const QList<TabBarItem*>& items);
    TabBarItem* selectedItem() const { return m_selected; }
    void setSelectedItem(TabBarItem* item);

    QColor tintColor() const { return m_selectedColor; }
    void setTintColor(const QColor& color);
    QColor unselectedItemTintColor() const { return m_unselectedColor; }
    void setUnselectedItemTintColor(const QColor& color);
    QColor barTintColor() const { return m_barTintColor; }
    void setBarTintColor(const QColor& color);
    bool shadowHidden() const { return m_shadowHidden; }
    void setShadowHidden(bool hidden);

    // The rectangle of an item's slot in the bar (empty for a stranger).
    Rect frameForItem(const TabBarItem* item) const;
    // The view standing for an item's slot (tests tap it); null for a stranger.
    View* viewForItem(const TabBarItem* item) const;

    // Called when a slot is tapped.
    void setTapHandler(std::function<void(TabBarItem*)> handler) { m_tapHandler = std::move(handler); }
    void tapItem(TabBarItem* item);

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;

protected:
    void draw(QPainter& painter, const Rect& rect) override;

private:
    class Slot;
    friend class Slot;
    void rebuild();

    QList<TabBarItem*> m_items;
    QList<QPointer<Slot>> m_slots;
    TabBarItem* m_selected = nullptr;
    QColor m_selectedColor;
    QColor m_unselectedColor;
    QColor m_barTintColor;
    bool m_shadowHidden = false;
    std::function<void(TabBarItem*)> m_tapHandler;
};

}  // namespace os
