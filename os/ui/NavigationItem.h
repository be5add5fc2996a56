#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace os {

class BarButtonItem;
class View;

// What a controller shows in the navigation bar while it is on top: a
// title or title view, left and right buttons, and the back button that
// the next controller pushed over it shows. Owns the items and the title
// view it is given.
class NavigationItem : public QObject {
    Q_OBJECT
public:
    explicit NavigationItem(const QString& title = {}, QObject* owner = nullptr);
    ~NavigationItem() override;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    // Shown instead of the title when set.
    View* titleView() const { return m_titleView; }
    void setTitleView(View* view);

    // Left items replace the back button unless leftItemsSupplementBackButton.
    QList<BarButtonItem*> leftBarButtonItems() const { return m_leftItems; }
    void setLeftBarButtonItems(const QList<BarButtonItem*>& items);
    BarButtonItem* leftBarButtonItem() const { return m_leftItems.value(0); }
    void setLeftBarButtonItem(BarButtonItem* item);
    // Right items, from the right edge inwards.
    QList<BarButtonItem*> rightBarButtonItems() const { return m_rightItems; }
    void setRightBarButtonItems(const QList<BarButtonItem*>& items);
    BarButtonItem* rightBarButtonItem() const { return m_rightItems.value(0); }
    void setRightBarButtonItem(BarButtonItem* item);

    // The back button shown by the controller above this one; null for a
    // back button titled with this item's title ("返回" when too long).
    BarButtonItem* backBarButtonItem() const { return m_backItem; }
    void setBackBarButtonItem(BarButtonItem* item);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);
    bool leftItemsSupplementBackButton() const { return m_leftItemsSupplementBackButton; }
    void setLeftItemsSupplementBackButton(bool supplement);

signals:
    void changed();

private:
    void adopt(BarButtonItem* item);
    void disown(const QList<BarButtonItem*>& old, const QList<BarButtonItem*>& kept);

    QString m_title;
    QPointer<View> m_titleView;
    QList<BarButtonItem*> m_leftItems;
    QList<BarButtonItem*> m_rightItems;
    BarButtonItem* m_backItem = nullptr;
    bool m_hidesBackButton = false;
    bool m_leftItemsSupplementBackButton = false;
};

}  // namespace os
