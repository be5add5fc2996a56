/*
 * Flows item views into wrapped rows. One routine, arrange(), does the measuring for both
 * heightForWidth() and layoutSubviews(), so the reported height and the frames agree for the same
 * width. A changed size, margin, inset or item list only marks the view for layout; the frames
 * move when layoutSubviews() runs.
 */
#include "Controllers/Common/TLWrapRowView.h"

#include <algorithm>

TLWrapRowView::TLWrapRowView(const os::Rect& frame) : os::View(frame) {}

void TLWrapRowView::setMaxItemSize(os::Size size) {
    m_maxItemSize = size;
    setNeedsLayout();
}

void TLWrapRowView::setItemMargins(const os::EdgeInsets& margins) {
    m_itemMargins = margins;
    setNeedsLayout();
}

void TLWrapRowView::setContentInsets(const os::EdgeInsets& insets) {
    m_contentInsets = insets;
    setNeedsLayout();
}

void TLWrapRowView::addItem(os::View* item) {
    if (!item)
        return;
    m_items.append(item);
    addSubview(item);
    setNeedsLayout();
}

double TLWrapRowView::heightForWidth(double width) const { return arrange(width, nullptr); }

double TLWrapRowView::arrange(double width, QList<os::Rect>* frames) const {
    const double left = m_contentInsets.left;
    const double right = width - m_contentInsets.right;
    double x = left;
    double rowTop = m_contentInsets.top;
    double rowHeight = 0;
    for (os::View* item : m_items) {
        os::Size size = item->sizeThatFits(m_maxItemSize);
        // A limit of 0 leaves that dimension uncut.
        if (m_maxItemSize.width > 0)
            size.width = std::min(size.width, m_maxItemSize.width);
        if (m_maxItemSize.height > 0)
            size.height = std::min(size.height, m_maxItemSize.height);
        const double slotWidth = m_itemMargins.left + size.width + m_itemMargins.right;
        const double slotHeight = m_itemMargins.top + size.height + m_itemMargins.bottom;
        // A new row when this one has items and the next does not fit.
        if (x > left && x + slotWidth > right) {
            // With width 100, no insets and slots 40 wide, the third slot would end at 120, so it
            // drops by the tallest slot of the row. A slot wider than the row is still placed, in
            // a row of its own.
            rowTop += rowHeight;
            x = left;
            rowHeight = 0;
        }
        if (frames)
            frames->append(os::Rect(x + m_itemMargins.left, rowTop + m_itemMargins.top, size.width, size.height));
        x += slotWidth;
        rowHeight = std::max(rowHeight, slotHeight);
    }
    // The last row has not been added to rowTop yet; with no items only the insets remain.
    return rowTop + rowHeight + m_contentInsets.bottom;
}

void TLWrapRowView::layoutSubviews() {
    os::View::layoutSubviews();
    QList<os::Rect> frames;
    arrange(bounds().width(), &frames);
    for (qsizetype i = 0; i < m_items.size() && i < frames.size(); ++i)
        m_items[i]->setFrame(frames[i]);
}
