/*
 * Holds what one tab bar slot shows and emits changed() from its setters, so that whoever draws
 * the item can redraw it. The look is copied from the shared appearance once, at construction, so
 * later changes to that appearance do not reach existing items. The setters for the title, the
 * badge text and the enabled state stay silent when the value is the same; the others emit on each
 * call.
 */
#include "os/ui/TabBarItem.h"

#include "os/ui/Appearance.h"

namespace os {

TabBarItem::TabBarItem(const QString& title, const Image& image, const Image& selectedImage, QObject* owner)
    : QObject(owner), m_title(title), m_image(image), m_selectedImage(selectedImage) {
    const TabBarItemAppearance& look = Appearance::shared().tabBarItem;
    m_titleColor = look.titleColor;
    m_selectedTitleColor = look.selectedTitleColor;
    // A QFont has no invalid state as a QColor has, so the flag is what tells a chosen font from
    // the default one.
    if (look.titleFont) {
        m_titleFont = *look.titleFont;
        m_hasTitleFont = true;
    }
    if (look.titlePositionAdjustment)
        m_titleAdjustment = *look.titlePositionAdjustment;
}

void TabBarItem::setTitle(const QString& title) {
    if (m_title == title)
        return;
    m_title = title;
    emit changed();
}

void TabBarItem::setImage(const Image& image) {
    m_image = image;
    emit changed();
}

void TabBarItem::setSelectedImage(const Image& image) {
    m_selectedImage = image;
    emit changed();
}

// Qt's == takes a null and an empty string as equal; without the isNull() test, going from no
// badge to a dot would be dropped.
void TabBarItem::setBadgeValue(const QString& value) {
    // A null text (no badge) differs from an empty one (a dot).
    if (m_badgeValue == value && m_badgeValue.isNull() == value.isNull())
        return;
    m_badgeValue = value;
    emit changed();
}

void TabBarItem::setBadgeCenterOffset(Point offset) {
    m_badgeCenterOffset = offset;
    emit changed();
}

void TabBarItem::setBadgeColor(const QColor& color) {
    m_badgeColor = color;
    emit changed();
}

void TabBarItem::setEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit changed();
}

void TabBarItem::setTitleColor(const QColor& color) {
    m_titleColor = color;
    emit changed();
}

void TabBarItem::setSelectedTitleColor(const QColor& color) {
    m_selectedTitleColor = color;
    emit changed();
}

void TabBarItem::setTitleFont(const QFont& font) {
    m_titleFont = font;
    m_hasTitleFont = true;
    emit changed();
}

void TabBarItem::setTitlePositionAdjustment(Point offset) {
    m_titleAdjustment = offset;
    emit changed();
}

void TabBarItem::setImageInsets(const EdgeInsets& insets) {
    m_imageInsets = insets;
    emit changed();
}

}  // namespace os
