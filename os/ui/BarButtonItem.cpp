/*
 * Holds what a navigation bar button shows and does, and tells the bar about changes. Setters
 * store a value and emit changed(), some of them only when the value differs, and trigger() runs
 * the stored action. The custom view is owned here, though it may sit in a superview meanwhile.
 */
#include "os/ui/BarButtonItem.h"

#include "os/ui/View.h"

namespace os {

BarButtonItem::BarButtonItem(const QString& title, Style style, Action action, QObject* owner)
    : QObject(owner), m_title(title), m_style(style), m_action(std::move(action)) {}

BarButtonItem::BarButtonItem(const Image& image, Style style, Action action, QObject* owner)
    : QObject(owner), m_image(image), m_style(style), m_action(std::move(action)) {}

BarButtonItem::BarButtonItem(View* customView, QObject* owner) : QObject(owner) { setCustomView(customView); }

BarButtonItem::~BarButtonItem() {
    // The guarded pointer turns null if a superview has already deleted the view, which keeps it
    // from being deleted twice.
    if (m_customView) {
        // The bar shows the custom view itself: take it out of the bar first.
        m_customView->removeFromSuperview();
        delete m_customView.data();
    }
}

void BarButtonItem::setTitle(const QString& title) {
    if (m_title == title)
        return;
    m_title = title;
    emit changed();
}

void BarButtonItem::setImage(const Image& image) {
    m_image = image;
    emit changed();
}

void BarButtonItem::setCustomView(View* view) {
    // Must stop here for the view already held: going on would schedule that same view for
    // deletion.
    if (m_customView == view)
        return;
    if (m_customView) {
        m_customView->removeFromSuperview();
        // Deferred to the event loop, so the old view may be replaced from inside one of its own
        // event handlers.
        m_customView->deleteLater();
    }
    m_customView = view;
    emit changed();
}

void BarButtonItem::setStyle(Style style) {
    if (m_style == style)
        return;
    m_style = style;
    emit changed();
}

void BarButtonItem::setEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit changed();
}

void BarButtonItem::setTintColor(const QColor& color) {
    m_tintColor = color;
    emit changed();
}

void BarButtonItem::setBadgeValue(const QString& value) {
    // A null text (no badge) differs from an empty one (a dot).
    if (m_badgeValue == value && m_badgeValue.isNull() == value.isNull())
        return;
    m_badgeValue = value;
    emit changed();
}

void BarButtonItem::setBadgeColor(const QColor& color) {
    m_badgeColor = color;
    emit changed();
}

void BarButtonItem::setBadgeCenterOffset(Point offset) {
    m_badgeCenterOffset = offset;
    emit changed();
}

void BarButtonItem::trigger() {
    // An item may have no action, and calling an empty std::function throws.
    if (m_enabled && m_action)
        m_action(this);
}

}  // namespace os
