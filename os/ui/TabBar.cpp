/*
 * Shows a row of tab items and reports taps on them. Each item gets a slot view that draws it and
 * passes a finger lifted inside it to tapItem, which calls the handler or, without one, selects
 * the item itself. Changing the items or the tint colours throws the slots away and builds new
 * ones, while a new selection or a change in an item only repaints them. Items belong to others
 * and can die first, so the bar listens for their destruction and the slots hold guarded pointers.
 */
#include "os/ui/TabBar.h"

#include "os/ui/Appearance.h"
#include "os/ui/Font.h"
#include "os/ui/TabBarItem.h"
#include "os/ui/Touch.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace os {
namespace {

constexpr double kImageTop = 5;
constexpr double kImageSide = 25;
constexpr double kTitleBottom = 3;
constexpr double kBadgeHeight = 18;

QColor defaultSelectedColor() { return rgb(0, 122, 255); }
QColor defaultUnselectedColor() { return rgb(146, 146, 146); }
QColor defaultBadgeColor() { return rgb(255, 59, 48); }

}  // namespace

// One item's slot: image above title, the badge at the image's top right.
class TabBar::Slot : public View {
public:
    Slot(TabBar* bar, TabBarItem* item) : m_bar(bar), m_item(item) {}

    TabBarItem* item() const { return m_item; }

    void touchesEnded(const std::vector<Touch>& touches) override {
        if (touches.empty() || !m_bar || !m_item)
            return;
        if (bounds().contains(touches.front().locationInView(this)))
            m_bar->tapItem(m_item);
    }

    void draw(QPainter& painter, const Rect& rect) override {
        if (!m_bar || !m_item)
            return;
        const bool selected = m_bar->selectedItem() == m_item;
        // An item's own title colour wins over the bar's tint; the image below takes its tint from
        // the bar alone.
        QColor color = selected ? m_bar->tintColor() : m_bar->unselectedItemTintColor();
        if (selected && m_item->selectedTitleColor().isValid())
            color = m_item->selectedTitleColor();
        else if (!selected && m_item->titleColor().isValid())
            color = m_item->titleColor();
        if (!m_item->enabled())
            color.setAlphaF(0.35f);

        const bool hasTitle = !m_item->title().isEmpty();
        Image image = selected && !m_item->selectedImage().isNull() ? m_item->selectedImage() : m_item->image();
        Rect imageRect;
        if (!image.isNull()) {
            const Size s = image.size();
            const EdgeInsets& in = m_item->imageInsets();
            // Without a title the image is centred: 25 points high in a 49-point slot puts its top
            // at 12.
            const double top = hasTitle ? kImageTop : (rect.height() - s.height) / 2;
            // Insets move the image and leave its size alone: left 4 and right 1 shift it 3 points
            // to the right.
            imageRect = Rect((rect.width() - s.width) / 2 + in.left - in.right, top + in.top - in.bottom, s.width,
                             s.height);
            const QColor imageColor = selected ? m_bar->tintColor() : m_bar->unselectedItemTintColor();
            // Bar images are templates unless they ask to keep their colours.
            if (image.renderingMode() == Image::RenderingMode::Automatic)
                image = image.withRenderingMode(Image::RenderingMode::AlwaysTemplate);
            image.draw(painter, imageRect, imageColor);
        } else {
            // With no image an empty box of the usual size stands in, so that the badge still has
            // a corner to hang on.
            imageRect = Rect((rect.width() - kImageSide) / 2, kImageTop, kImageSide, kImageSide);
        }
        if (hasTitle) {
            const QFont font = m_item->hasTitleFont() ? m_item->titleFont() : systemFont(10, FontWeight::Medium);
            const QFontMetricsF metrics(font);
            const Point adjust = m_item->titlePositionAdjustment();
            const double textHeight = metrics.height();
            // The title is placed up from the bottom edge: text 12 points high in a 49-point slot
            // starts at 49 - 3 - 12 = 34, before the item's adjustment.
            const QRectF titleRect(adjust.x, rect.height() - kTitleBottom - textHeight + adjust.y, rect.width(),
                                   textHeight);
            painter.setFont(font);
            painter.setPen(color);
            painter.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter,
                             metrics.elidedText(m_item->title(), Qt::ElideRight, rect.width()));
        }
        drawBadge(painter, imageRect, rect);
    }

private:
    void drawBadge(QPainter& painter, const Rect& imageRect, const Rect& slot) {
        const QString value = m_item->badgeValue();
        // Null and empty differ here: null means no badge, an empty string means the dot.
        if (value.isNull())
            return;
        const QColor fill = m_item->badgeColor().isValid() ? m_item->badgeColor() : defaultBadgeColor();
        if (value.isEmpty()) {
            // An empty badge is a dot.
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(badgeDotRect(imageRect, slot).toQt());
            return;
        }
        const QFont font = systemFont(13);
        const QFontMetricsF metrics(font);
        // Short values keep the badge a circle: an advance of 7 gives 17, raised to 18. An advance
        // of 20 gives a pill 30 wide.
        const double width = std::max(kBadgeHeight, metrics.horizontalAdvance(value) + 10);
        // The left edge is fixed 9 points inside the image's right edge, so longer values grow to
        // the right.
        const QRectF badge(imageRect.maxX() - kBadgeHeight / 2, imageRect.minY() - 4, width, kBadgeHeight);
        QPainterPath path;
        path.addRoundedRect(badge, kBadgeHeight / 2, kBadgeHeight / 2);
        painter.fillPath(path, fill);
        painter.setFont(font);
        painter.setPen(white());
        painter.drawText(badge, Qt::AlignCenter, value);
    }

    Rect badgeDotRect(const Rect& imageRect, const Rect& slot) const {
        // The offset runs from the slot's top right corner to the dot's centre: (-20, 10) in a
        // slot 80 wide puts the 8-point dot at x 56 to 64, y 6 to 14.
        if (const std::optional<Point> offset = m_item->badgeCenterOffset())
            return {slot.maxX() + offset->x - 4, slot.minY() + offset->y - 4, 8, 8};
        return {imageRect.maxX() - 2, imageRect.minY() - 2, 8, 8};
    }

    QPointer<TabBar> m_bar;
    QPointer<TabBarItem> m_item;
};

// Defaults go in first, then the valid colours of the shared appearance replace them. Later
// changes to that appearance do not reach a bar already built.
TabBar::TabBar(const Rect& frame) : View(frame) {
    m_selectedColor = defaultSelectedColor();
    m_unselectedColor = defaultUnselectedColor();
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    const TabBarAppearance& look = Appearance::shared().tabBar;
    if (look.tintColor.isValid())
        m_selectedColor = look.tintColor;
    if (look.barTintColor.isValid())
        m_barTintColor = look.barTintColor;
}

TabBar::~TabBar() = default;

void TabBar::setItems(const QList<TabBarItem*>& items) {
    for (TabBarItem* old : m_items) {
        if (old)
            disconnect(old, nullptr, this, nullptr);
    }
    m_items.clear();
    for (TabBarItem* item : items) {
        if (!item || m_items.contains(item))
            continue;
        m_items.append(item);
        connect(item, &TabBarItem::changed, this, [this] {
            for (const QPointer<Slot>& slot : m_slots) {
                if (slot)
                    slot->update();
            }
        });
        // m_items and m_selected are raw pointers, so a dying item must leave both before the
        // slots are rebuilt. Here the pointer is only compared, as the item's own members are
        // already gone.
        connect(item, &QObject::destroyed, this, [this, item] {
            m_items.removeAll(item);
            if (m_selected == item)
                m_selected = nullptr;
            rebuild();
        });
    }
    // The selection survives a new list as long as its item is still in it.
    if (!m_items.contains(m_selected))
        m_selected = nullptr;
    rebuild();
}

// Null clears the selection; an item that is not in the bar is ignored. The tap handler is not
// called, so a controller can use this to show its own choice without a loop.
void TabBar::setSelectedItem(TabBarItem* item) {
    if (item && !m_items.contains(item))
        return;
    m_selected = item;
    for (const QPointer<Slot>& slot : m_slots) {
        if (slot)
            slot->update();
    }
}

void TabBar::setTintColor(const QColor& color) {
    m_selectedColor = color.isValid() ? color : defaultSelectedColor();
    rebuild();
}

void TabBar::setUnselectedItemTintColor(const QColor& color) {
    m_unselectedColor = color.isValid() ? color : defaultUnselectedColor();
    rebuild();
}

void TabBar::setBarTintColor(const QColor& color) {
    m_barTintColor = color;
    update();
}

void TabBar::setShadowHidden(bool hidden) {
    m_shadowHidden = hidden;
    update();
}

// Five items in a bar 320 wide get 64 points each, so the item at index 2 starts at x = 128.
Rect TabBar::frameForItem(const TabBarItem* item) const {
    const int index = m_items.indexOf(const_cast<TabBarItem*>(item));
    if (index < 0 || m_items.isEmpty())
        return {};
    const double slotWidth = bounds().width() / m_items.size();
    return Rect(index * slotWidth, 0, slotWidth, bounds().height());
}

View* TabBar::viewForItem(const TabBarItem* item) const {
    for (const QPointer<Slot>& slot : m_slots) {
        if (slot && slot->item() == item)
            return slot;
    }
    return nullptr;
}

void TabBar::tapItem(TabBarItem* item) {
    if (!item || !m_items.contains(item) || !item->enabled())
        return;
    // With a handler set, the highlight stays as it is until the handler's owner calls
    // setSelectedItem, which lets it refuse the tap.
    if (m_tapHandler)
        m_tapHandler(item);
    else
        setSelectedItem(item);
}

void TabBar::rebuild() {
    for (const QPointer<Slot>& slot : m_slots) {
        if (slot) {
            slot->removeFromSuperview();
            // Deletion is deferred because a rebuild can start inside a slot's own touchesEnded,
            // when a tap handler replaces the items.
            slot->deleteLater();
        }
    }
    m_slots.clear();
    for (TabBarItem* item : m_items) {
        auto* slot = new Slot(this, item);
        addSubview(slot);
        m_slots.append(slot);
    }
    // Laid out right away, so that viewForItem returns views with their final frames.
    layoutSubviews();
    update();
}

void TabBar::layoutSubviews() {
    for (const QPointer<Slot>& slot : m_slots) {
        if (slot)
            slot->setFrame(frameForItem(slot->item()));
    }
}

// A width of zero or less means no wish, and the current width is kept; the height is fixed.
Size TabBar::sizeThatFits(Size size) const { return {size.width > 0 ? size.width : bounds().width(), kHeight}; }

void TabBar::draw(QPainter& painter, const Rect& rect) {
    painter.fillRect(rect.toQt(), m_barTintColor.isValid() ? m_barTintColor : rgb(248, 248, 248));
    if (!m_shadowHidden)
        painter.fillRect(QRectF(0, 0, rect.width(), 0.5), black(0.3));
}

}  // namespace os
