#pragma once

#include "os/ui/Geometry.h"
#include "os/ui/View.h"

#include <QList>

// Items (the plan buttons of the plan chooser) in rows from left to right,
// wrapping to a new row when the next item does not fit. Each item takes
// its fitting size, cut to `maxItemSize`, plus `itemMargins` about it; the
// rows sit inside `contentInsets`. heightForWidth() says how high the rows
// are for a width, so the owner can grow the view to fit.
class TLWrapRowView : public os::View {
    Q_OBJECT
public:
    explicit TLWrapRowView(const os::Rect& frame = {});

    void setMaxItemSize(os::Size size);
    os::Size maxItemSize() const { return m_maxItemSize; }
    void setItemMargins(const os::EdgeInsets& margins);
    os::EdgeInsets itemMargins() const { return m_itemMargins; }
    void setContentInsets(const os::EdgeInsets& insets);
    os::EdgeInsets contentInsets() const { return m_contentInsets; }

    // Adds an item after the others.
    void addItem(os::View* item);
    const QList<os::View*>& items() const { return m_items; }

    // The height the items need laid out within `width`.
    double heightForWidth(double width) const;

    void layoutSubviews() override;

private:
    // The item frames for `width`; returns the height they need.
    double arrange(double width, QList<os::Rect>* frames) const;

    os::Size m_maxItemSize;
    os::EdgeInsets m_itemMargins;
    os::EdgeInsets m_contentInsets;
    QList<os::View*> m_items;
};
