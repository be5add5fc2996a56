/*
 * Stores what one screen puts in the navigation bar and emits changed() when it is altered. The
 * setters for button items share one pattern: store the new items, take them over through adopt(),
 * then let disown() schedule for deletion those that no left, right or back slot still uses. A
 * change inside an adopted item is passed on as this object's own changed().
 */
#include "os/ui/NavigationItem.h"

#include "os/ui/BarButtonItem.h"
#include "os/ui/View.h"

namespace os {

NavigationItem::NavigationItem(const QString& title, QObject* owner) : QObject(owner), m_title(title) {}

// The title view is not made a QObject child here, so it is deleted by hand; adopted items are
// children and go with the QObject base. The QPointer is null if the view was already destroyed
// elsewhere.
NavigationItem::~NavigationItem() {
    if (m_titleView) {
        m_titleView->removeFromSuperview();
        delete m_titleView.data();
    }
}

void NavigationItem::setTitle(const QString& title) {
    if (m_title == title)
        return;
    m_title = title;
    emit changed();
}

void NavigationItem::setTitleView(View* view) {
    // Without this return, setting the same view again would schedule for deletion the view being
    // kept.
    if (m_titleView == view)
        return;
    if (m_titleView) {
        m_titleView->removeFromSuperview();
        m_titleView->deleteLater();
    }
    m_titleView = view;
    emit changed();
}

void NavigationItem::adopt(BarButtonItem* item) {
    if (!item)
        return;
    item->setParent(this);
    // An item set again is adopted again; the unique connection keeps its changed() from being
    // forwarded twice.
    connect(item, &BarButtonItem::changed, this, &NavigationItem::changed, Qt::UniqueConnection);
}

// Items dropped from the item are deleted (they belong to it).
void NavigationItem::disown(const QList<BarButtonItem*>& old, const QList<BarButtonItem*>& kept) {
    for (BarButtonItem* item : old) {
        // An item also listed on the right survives when the left list is cleared. This relies on
        // callers updating the members before they call.
        if (item && !kept.contains(item) && item != m_backItem && !m_leftItems.contains(item) &&
            !m_rightItems.contains(item))
            item->deleteLater();
    }
}

void NavigationItem::setLeftBarButtonItems(const QList<BarButtonItem*>& items) {
    const QList<BarButtonItem*> old = m_leftItems;
    m_leftItems.clear();
    for (BarButtonItem* item : items) {
        if (item) {
            adopt(item);
            m_leftItems.append(item);
        }
    }
    disown(old, m_leftItems);
    emit changed();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem* item) {
    setLeftBarButtonItems(item ? QList<BarButtonItem*>{item} : QList<BarButtonItem*>{});
}

void NavigationItem::setRightBarButtonItems(const QList<BarButtonItem*>& items) {
    const QList<BarButtonItem*> old = m_rightItems;
    m_rightItems.clear();
    for (BarButtonItem* item : items) {
        if (item) {
            adopt(item);
            m_rightItems.append(item);
        }
    }
    disown(old, m_rightItems);
    emit changed();
}

void NavigationItem::setRightBarButtonItem(BarButtonItem* item) {
    setRightBarButtonItems(item ? QList<BarButtonItem*>{item} : QList<BarButtonItem*>{});
}

void NavigationItem::setBackBarButtonItem(BarButtonItem* item) {
    if (m_backItem == item)
        return;
    BarButtonItem* old = m_backItem;
    m_backItem = item;
    adopt(item);
    // m_backItem already holds the new item, so the old one is spared only if a left or right list
    // still has it.
    if (old)
        disown({old}, {});
    emit changed();
}

void NavigationItem::setHidesBackButton(bool hides) {
    if (m_hidesBackButton == hides)
        return;
    m_hidesBackButton = hides;
    emit changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool supplement) {
    if (m_leftItemsSupplementBackButton == supplement)
        return;
    m_leftItemsSupplementBackButton = supplement;
    emit changed();
}

}  // namespace os
