/*
 * Shows the top item of a stack of navigation items: back button, left and right buttons and a
 * centred title. Changes to the stack go through setItems(), which watches the items and calls
 * rebuild(); a change in a watched item calls rebuild() too. rebuild() makes new views for the bar
 * button items but reuses the back button and title label, then has layoutSubviews() place them
 * all. Items and their custom views are only borrowed, so views made here are deleted by the bar
 * while custom ones are just taken out.
 */
#include "os/ui/NavigationBar.h"

#include "os/ui/BadgeView.h"

#include "os/ui/Appearance.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Font.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Touch.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace os {
namespace {

constexpr double kEdge = 8;
constexpr double kItemSpacing = 8;
constexpr double kChevronWidth = 13;
constexpr double kChevronGap = 6;
constexpr double kTitleGap = 8;

QColor defaultBarColor() { return rgb(248, 248, 248); }

// One button of the bar: a title or an image in the tint colour, or the
// back chevron with its title. Runs its handler when a touch ends inside.
class BarButtonView : public View {
public:
    BarButtonView(const QString& title, const Image& image, bool bold, bool chevron, const Image& indicator,
                  std::function<void()> onTap)
        : m_title(title), m_image(image), m_chevron(chevron), m_indicator(indicator), m_onTap(std::move(onTap)) {
        m_font = systemFont(17, bold ? FontWeight::Semibold : FontWeight::Regular);
    }

    QString title() const { return m_title; }
    // A back button shown again for another item.
    void setBackContent(const QString& title, const Image& indicator) {
        // Equal content returns early, which saves measuring and repainting when a rebuild changes
        // nothing here. Otherwise the cached width has to go, as both the title and the indicator
        // count in it.
        if (title == m_title && indicator == m_indicator)
            return;
        m_title = title;
        m_indicator = indicator;
        m_width.reset();
        update();
    }
    // Works on both looks and behaviour: a disabled button is drawn at 35% opacity and takes no
    // touches.
    void setEnabledLook(bool enabled) {
        m_enabled = enabled;
        setUserInteractionEnabled(enabled);
        update();
    }

    Size sizeThatFits(Size) const override {
        // Shaped once per content: the bar lays out on every push and pop.
        if (!m_width) {
            double width = 0;
            if (m_chevron)
                width += (m_indicator.isNull() ? kChevronWidth : m_indicator.size().width) + kChevronGap;
            // An image replaces the title, in the width here and in draw(). A back button with the
            // drawn chevron and a 33-point title is 13 + 6 + 33 = 52 wide; a 20-point image alone
            // is raised to the minimum of 24.
            if (!m_image.isNull())
                width += m_image.size().width;
            else
                width += QFontMetricsF(m_font).horizontalAdvance(m_title);
            m_width = std::max(width, 24.0);
        }
        return {*m_width, NavigationBar::kHeight};
    }

    void touchesEnded(const std::vector<Touch>& touches) override {
        if (touches.empty() || !m_onTap)
            return;
        // A finger that slid off before lifting does not count as a tap. The handler runs last
        // because it can lead to rebuild(), which takes item buttons out of the bar; they are
        // deleted later, not during this call.
        if (bounds().contains(touches.front().locationInView(this)))
            m_onTap();
    }

    void draw(QPainter& painter, const Rect& rect) override {
        QColor color = tintColor();
        if (!m_enabled)
            color.setAlphaF(0.35f);
        double x = 0;
        if (m_chevron) {
            if (!m_indicator.isNull()) {
                const Size s = m_indicator.size();
                m_indicator.draw(painter, Rect(0, (rect.height() - s.height) / 2, s.width, s.height),
                                 m_indicator.isTemplate() ? color : QColor());
                // Must match the width counted in sizeThatFits(), or the title would not fit the
                // frame.
                x = s.width + kChevronGap;
            } else {
                QPainterPath path;
                const double mid = rect.height() / 2;
                path.moveTo(kChevronWidth - 2, mid - 10);
                path.lineTo(2, mid);
                path.lineTo(kChevronWidth - 2, mid + 10);
                painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.drawPath(path);
                x = kChevronWidth + kChevronGap;
            }
        }
        if (!m_image.isNull()) {
            const Size s = m_image.size();
            // Bar images are templates unless they ask to keep their colours.
            const Image image = m_image.renderingMode() == Image::RenderingMode::Automatic
                                    ? m_image.withRenderingMode(Image::RenderingMode::AlwaysTemplate)
                                    : m_image;
            image.draw(painter, Rect(x, (rect.height() - s.height) / 2, s.width, s.height), color);
            return;
        }
        painter.setFont(m_font);
        painter.setPen(color);
        painter.drawText(QRectF(x, 0, rect.width() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }

private:
    QString m_title;
    Image m_image;
    bool m_chevron;
    Image m_indicator;
    QFont m_font;
    bool m_enabled = true;
    std::function<void()> m_onTap;
    mutable std::optional<double> m_width;
};

// The centred title.
class TitleView : public View {
public:
    TitleView(const QString& text, const QFont& font, const QColor& color) : m_text(text), m_font(font), m_color(color) {
        setUserInteractionEnabled(false);
    }
    void setContent(const QString& text, const QFont& font, const QColor& color) {
        if (text == m_text && font == m_font && color == m_color)
            return;
        // A new colour alone leaves the text's width as it was, so only the repaint is needed.
        if (text != m_text || font != m_font)
            m_width.reset();
        m_text = text;
        m_font = font;
        m_color = color;
        update();
    }
    Size sizeThatFits(Size) const override {
        // Rounded up so that a frame of this width is not a fraction short of the text, which
        // would make draw() elide it.
        if (!m_width)
            m_width = std::ceil(QFontMetricsF(m_font).horizontalAdvance(m_text));
        return {*m_width, NavigationBar::kHeight};
    }
    void draw(QPainter& painter, const Rect& rect) override {
        painter.setFont(m_font);
        painter.setPen(m_color);
        // Matters when layoutSubviews() had to give the title less than its full width between the
        // buttons.
        const QString shown = QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, rect.width());
        painter.drawText(rect.toQt(), Qt::AlignCenter, shown);
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_color;
    mutable std::optional<double> m_width;
};

}  // namespace

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
    m_titleFont = systemFont(17, FontWeight::Semibold);
    m_titleColor = black();
    setAutoresizingMask(AutoresizingFlexibleWidth);
    // The shared look is copied once, here. Values it leaves unset keep the bar's defaults, and
    // later changes to it do not reach a bar that already exists.
    const NavigationBarAppearance& look = Appearance::shared().navigationBar;
    if (look.translucent)
        m_translucent = *look.translucent;
    if (look.shadowImage)
        m_shadowImage = *look.shadowImage;
    if (look.backgroundImage)
        m_backgroundImage = *look.backgroundImage;
    if (look.tintColor.isValid())
        setTintColor(look.tintColor);
    if (look.barTintColor.isValid())
        m_barTintColor = look.barTintColor;
    if (look.titleColor.isValid())
        m_titleColor = look.titleColor;
}

NavigationBar::~NavigationBar() {
    // Custom and title views belong to their items: hand them back before
    // this bar deletes its subviews.
    clearButtons();
}

void NavigationBar::watch(NavigationItem* item) {
    // setItems() watches the items it keeps again on each call; the unique connection stops one
    // change from rebuilding the bar several times.
    if (item)
        connect(item, &NavigationItem::changed, this, &NavigationBar::rebuild, Qt::UniqueConnection);
    if (item)
        connect(item, &QObject::destroyed, this, [this, item] {
            // The item is already being destroyed, so it serves only as a pointer value to look
            // for and must not be called.
            m_items.removeAll(item);
            // The item's bar buttons may have gone with it. With these lists empty,
            // clearItemViews() finds no item for a view and does not read one.
            m_leftShown.clear();
            m_rightShown.clear();
            // On the next turn: an item dies with its controller, maybe
            // while the window around this bar is being taken down, when no
            // view may be moved (the bar then goes too, and so does the call).
            QMetaObject::invokeMethod(this, &NavigationBar::rebuild, Qt::QueuedConnection);
        });
}

void NavigationBar::setItems(const QList<NavigationItem*>& items, bool animated) {
    (void)animated;
    // Items leaving the stack are disconnected, so their later changes no longer rebuild this bar.
    for (NavigationItem* old : m_items) {
        if (old && !items.contains(old))
            disconnect(old, nullptr, this, nullptr);
    }
    m_items.clear();
    for (NavigationItem* item : items) {
        // Null and repeated entries are skipped: A, null, B, A becomes A, B. The order matters, as
        // the last item is the one shown and the one before it names the back button.
        if (item && !m_items.contains(item)) {
            m_items.append(item);
            watch(item);
        }
    }
    rebuild();
}

void NavigationBar::pushNavigationItem(NavigationItem* item, bool animated) {
    // An item already in the stack stays where it is; pushing it again does not move it to the
    // top.
    if (!item || m_items.contains(item))
        return;
    QList<NavigationItem*> items = m_items;
    items.append(item);
    setItems(items, animated);
}

// Takes off even the last item, which leaves the bar empty. The popped item is returned, not
// deleted, and no longer watched.
NavigationItem* NavigationBar::popNavigationItem(bool animated) {
    if (m_items.isEmpty())
        return nullptr;
    QList<NavigationItem*> items = m_items;
    NavigationItem* popped = items.takeLast();
    setItems(items, animated);
    return popped;
}

void NavigationBar::setBarTintColor(const QColor& color) {
    m_barTintColor = color;
    update();
}

void NavigationBar::setBackgroundImage(const Image& image) {
    m_backgroundImage = image;
    update();
}

void NavigationBar::setShadowHidden(bool hidden) {
    m_shadowHidden = hidden;
    update();
}

void NavigationBar::setShadowImage(const Image& image) {
    m_shadowImage = image;
    update();
}

void NavigationBar::setTranslucent(bool translucent) {
    // The bar's own drawing does not read this flag; it is the superview that lays out again.
    m_translucent = translucent;
    if (superview())
        superview()->setNeedsLayout();
}

void NavigationBar::setTitleFont(const QFont& font) {
    // The font is handed to the title label by rebuild(), which also measures and places the title
    // again.
    m_titleFont = font;
    rebuild();
}

void NavigationBar::setTitleColor(const QColor& color) {
    m_titleColor = color;
    rebuild();
}

void NavigationBar::setBackIndicatorImage(const Image& image) {
    m_backIndicatorImage = image;
    rebuild();
}

QString NavigationBar::displayedTitle() const {
    NavigationItem* top = topItem();
    if (!top || top->titleView())
        return {};
    return top->title();
}

QString NavigationBar::backButtonTitle() const {
    // The cast holds because only rebuild() fills m_backButton, with a BarButtonView it made or
    // the spare that was one.
    return m_backButton ? static_cast<BarButtonView*>(m_backButton.data())->title() : QString();
}

// The shown lists and the view lists run in parallel, so an item's index finds its view. An item
// that is not on the bar gives null.
View* NavigationBar::viewForItem(const BarButtonItem* item) const {
    if (!item)
        return nullptr;
    for (int i = 0; i < m_leftShown.size(); ++i) {
        if (m_leftShown[i] == item)
            return m_leftViews.value(i);
    }
    for (int i = 0; i < m_rightShown.size(); ++i) {
        if (m_rightShown[i] == item)
            return m_rightViews.value(i);
    }
    return nullptr;
}

// With a handler set the bar does not pop by itself: the handler has to change the stack.
void NavigationBar::tapBackButton() {
    if (m_backHandler)
        m_backHandler();
    else
        popNavigationItem(true);
}

// Takes down everything, the spare back button included, while rebuild() goes through the narrower
// steps to keep what it can reuse.
void NavigationBar::clearButtons() {
    clearItemViews();
    dropBackButton();
    if (m_spareBackButton) {
        m_spareBackButton->removeFromSuperview();
        m_spareBackButton->deleteLater();
        m_spareBackButton = nullptr;
    }
    dropTitleLabel();
}

// Kept hidden for the next push: a bar over a root screen shows no back
// button, and the next screen pushed on it shows one again.
void NavigationBar::dropBackButton() {
    if (!m_backButton)
        return;
    m_backButton->setHidden(true);
    // One spare is kept at most. rebuild() takes the spare before it makes a new button, so this
    // place is normally empty here.
    if (m_spareBackButton) {
        m_spareBackButton->removeFromSuperview();
        m_spareBackButton->deleteLater();
    }
    m_spareBackButton = m_backButton;
    m_backButton = nullptr;
}

void NavigationBar::dropTitleLabel() {
    if (m_titleLabel) {
        m_titleLabel->removeFromSuperview();
        m_titleLabel->deleteLater();
        m_titleLabel = nullptr;
    }
}

void NavigationBar::clearItemViews() {
    auto drop = [](QList<QPointer<View>>& views, const QList<BarButtonItem*>& items) {
        for (int i = 0; i < views.size(); ++i) {
            View* view = views[i];
            if (!view)
                continue;
            BarButtonItem* item = items.value(i);
            view->removeFromSuperview();
            // A custom view belongs to its item and is only taken out. Buttons made here are
            // deleted, but later, since the rebuild may come from a tap that one of them is still
            // handling.
            if (!item || item->customView() != view)
                view->deleteLater();
        }
        views.clear();
    };
    // This must come before the shown lists are cleared: without its item a custom view could not
    // be told from a button of the bar.
    drop(m_leftViews, m_leftShown);
    drop(m_rightViews, m_rightShown);
    m_leftShown.clear();
    m_rightShown.clear();
    if (m_titleView) {
        m_titleView->removeFromSuperview();  // the item's view: not ours to delete
        m_titleView = nullptr;
    }
}

void NavigationBar::rebuild() {
    // A push or a pop changes what the back button and the title say, not
    // that they are there: they are kept and take the new texts.
    clearItemViews();
    NavigationItem* top = topItem();
    if (!top) {
        dropBackButton();
        dropTitleLabel();
        update();
        return;
    }
    auto makeButton = [this](BarButtonItem* item) -> View* {
        // A custom view is used as it is: the item's title, image, tint, enabled state and badge
        // are not applied to it.
        if (View* custom = item->customView()) {
            addSubview(custom);
            return custom;
        }
        // The button can outlive its item until the next rebuild, so the tap checks that the item
        // is still there.
        QPointer<BarButtonItem> guard(item);
        auto* button = new BarButtonView(item->title(), item->image(), item->style() == BarButtonItem::Style::Done,
                                         false, {}, [guard] {
                                             if (guard)
                                                 guard->trigger();
                                         });
        if (item->tintColor().isValid())
            button->setTintColor(item->tintColor());
        button->setEnabledLook(item->enabled());
        addSubview(button);
        // Tests for null, not for empty: an empty but non-null value still gets a badge.
        if (!item->badgeValue().isNull()) {
            // Sized now so that the badge sits at the button's right edge.
            button->setFrame({0, 0, button->sizeThatFits({0, kHeight}).width, kHeight});
            BadgeView::showBadgeOn(button, item->badgeValue(), item->badgeColor(), item->badgeCenterOffset());
        }
        return button;
    };

    // Left items take the back button's place unless the top item says they stand beside it.
    const bool showsBack = backItem() && !top->hidesBackButton() &&
                           (top->leftBarButtonItems().isEmpty() || top->leftItemsSupplementBackButton());
    if (showsBack) {
        NavigationItem* below = backItem();
        // The title comes from the item below, the one a tap returns to. Its back bar button item,
        // if set, wins over its own title. Only a null title gets the standard text; an empty one
        // leaves the chevron alone.
        QString title = below->backBarButtonItem() ? below->backBarButtonItem()->title() : below->title();
        if (title.isNull())
            title = QStringLiteral("返回");
        // The title is measured only when it differs from the last one. The font must be the one
        // BarButtonView uses for a button that is not bold.
        if (title != m_measuredBackTitle) {
            m_measuredBackTitle = title;
            m_measuredBackTitleWidth = QFontMetricsF(systemFont(17)).horizontalAdvance(title);
        }
        // A long title gives way to the standard text. On a bar 320 wide the limit is about 106.7
        // points, so 110 is too long; below a bar width of 180 the limit stays at 60.
        if (m_measuredBackTitleWidth > std::max(60.0, bounds().width() / 3.0))
            title = QStringLiteral("返回");
        if (!m_backButton && m_spareBackButton) {
            m_backButton = m_spareBackButton;
            m_spareBackButton = nullptr;
            m_backButton->setHidden(false);
        }
        auto* back = static_cast<BarButtonView*>(m_backButton.data());
        if (back) {
            back->setBackContent(title, m_backIndicatorImage);
        } else {
            QPointer<NavigationBar> self(this);
            back = new BarButtonView(title, {}, false, true, m_backIndicatorImage, [self] {
                if (self)
                    self->tapBackButton();
            });
            addSubview(back);
            m_backButton = back;
        }
        const BarButtonItem* backItem = below->backBarButtonItem();
        // The back button is reused from item to item, so the colour is set even when there is
        // none: the invalid colour replaces the tint of the item before.
        back->setTintColor(backItem && backItem->tintColor().isValid() ? backItem->tintColor() : QColor());
    } else {
        dropBackButton();
    }
    for (BarButtonItem* item : top->leftBarButtonItems()) {
        // Item and view are appended together to keep the two lists in step for viewForItem() and
        // clearItemViews().
        m_leftShown.append(item);
        m_leftViews.append(makeButton(item));
    }
    for (BarButtonItem* item : top->rightBarButtonItems()) {
        m_rightShown.append(item);
        m_rightViews.append(makeButton(item));
    }
    if (View* titleView = top->titleView()) {
        dropTitleLabel();
        addSubview(titleView);
        m_titleView = titleView;
    } else if (auto* label = static_cast<TitleView*>(m_titleLabel.data())) {
        label->setContent(top->title(), m_titleFont, m_titleColor);
        // The kept label is older than the buttons just added. Bringing it forward gives the same
        // order as a label newly added.
        bringSubviewToFront(label);
    } else {
        // Declared in the condition above, label is null here and still in scope.
        label = new TitleView(top->title(), m_titleFont, m_titleColor);
        addSubview(label);
        m_titleLabel = label;
    }
    // Called directly, so the frames are right as soon as rebuild() returns.
    layoutSubviews();
    update();
}

void NavigationBar::layoutSubviews() {
    const double h = kHeight;
    double left = kEdge;
    // Bar buttons are measured anew, since their present size is only what the last layout gave
    // them. Custom views keep the size they came with, and are asked for one only when it is
    // empty.
    auto measure = [h](View* view) {
        return dynamic_cast<BarButtonView*>(view) || view->size().isEmpty() ? view->sizeThatFits({0, h}) : view->size();
    };
    auto place = [h, &measure](View* view, double x) {
        const Size s = measure(view);
        // A view taller than the bar is cut to its height, a lower one is centred, and one without
        // a height gets the full height.
        const double height = std::min(s.height > 0 ? s.height : h, h);
        view->setFrame(Rect(x, (h - height) / 2, s.width, height));
        return s.width;
    };
    if (m_backButton)
        left += place(m_backButton, left) + kItemSpacing;
    for (const QPointer<View>& view : m_leftViews) {
        if (view)
            left += place(view, left) + kItemSpacing;
    }
    // Right items are laid from the edge inwards, so the first in the list ends up rightmost.
    double right = bounds().width() - kEdge;
    for (const QPointer<View>& view : m_rightViews) {
        if (!view)
            continue;
        right -= measure(view).width;
        place(view, right);
        right -= kItemSpacing;
    }
    // The title is centred on the bar, pushed aside only as far as the
    // buttons require.
    View* title = m_titleView ? m_titleView.data() : m_titleLabel.data();
    if (!title)
        return;
    Size s = m_titleView && !m_titleView->size().isEmpty() ? m_titleView->size() : title->sizeThatFits({0, h});
    // Both edges include a spacing after the last button, which is taken off again before the
    // title's own gap is added.
    const double minX = left - kItemSpacing + kTitleGap;
    const double maxX = right + kItemSpacing - kTitleGap;
    const double available = std::max(0.0, maxX - minX);
    const double w = std::min(s.width, available);
    double x = (bounds().width() - w) / 2;
    // On a bar 320 wide with only a 52-point back button, minX is 68 and maxX 312. A 200-point
    // title would start at 60 when centred, so it moves to 68. The inner max keeps the limits in
    // order when the buttons leave no room.
    x = std::clamp(x, minX, std::max(minX, maxX - w));
    const double height = std::min(s.height > 0 ? s.height : h, h);
    title->setFrame(Rect(x, (h - height) / 2, w, height));
}

// The height is fixed whatever is asked; without a width the present one is kept.
Size NavigationBar::sizeThatFits(Size size) const { return {size.width > 0 ? size.width : bounds().width(), kHeight}; }

void NavigationBar::draw(QPainter& painter, const Rect& rect) {
    // A background image takes precedence over the bar tint, which in turn replaces the default
    // colour.
    if (!m_backgroundImage.isNull())
        m_backgroundImage.draw(painter, rect);
    else
        painter.fillRect(rect.toQt(), m_barTintColor.isValid() ? m_barTintColor : defaultBarColor());
    if (m_shadowHidden)
        return;
    // A null shadow image means the default hairline, so having no line at all takes
    // setShadowHidden(). Either kind is drawn inside the bar, along its bottom edge.
    if (!m_shadowImage.isNull()) {
        // An image lower than half a point is stretched to that height so that it still shows.
        const double height = std::max(0.5, m_shadowImage.size().height);
        m_shadowImage.draw(painter, Rect(0, rect.height() - height, rect.width(), height));
    } else {
        painter.fillRect(QRectF(0, rect.height() - 0.5, rect.width(), 0.5), black(0.3));
    }
}

}  // namespace os
