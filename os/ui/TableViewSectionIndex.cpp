/*
 * Draws a vertical strip of titles and turns touches on it into title indexes. Drawing and hit
 * testing share rectForTitleAtIndex(), so a touch maps to the title painted there. The touch
 * handlers pass through track(), except on cancel, and it calls m_touched only when the index
 * changes. m_lastTouched holds the last index reported, and m_tracking turns on the highlight
 * while a finger is down.
 */
#include "os/ui/TableViewSectionIndex.h"

#include "os/ui/Font.h"
#include "os/ui/Touch.h"

#include <QPainter>

#include <algorithm>

namespace os {

TableViewSectionIndex::TableViewSectionIndex(const Rect& frame) : View(frame) {
    setBackgroundColor(Qt::transparent);
}

void TableViewSectionIndex::setTitles(const QStringList& titles) {
    m_titles = titles;
    setNeedsDisplay();
}

void TableViewSectionIndex::setTitleColor(const QColor& color) {
    // An invalid colour brings back the default blue.
    m_titleColor = color.isValid() ? color : QColor(0, 122, 255);
    setNeedsDisplay();
}

Rect TableViewSectionIndex::rectForTitleAtIndex(int index) const {
    const double total = kTitleHeight * double(m_titles.size());
    // Centres the block: 200 points of titles in a height of 300 start at 50. A block taller than
    // the view starts at 0 and runs past the bottom.
    const double top = std::max(0.0, (bounds().height() - total) / 2);
    return {0, top + kTitleHeight * index, bounds().width(), kTitleHeight};
}

int TableViewSectionIndex::titleIndexAtPoint(Point point) const {
    if (m_titles.isEmpty())
        return -1;
    const double top = rectForTitleAtIndex(0).minY();
    const int index = int((point.y - top) / kTitleHeight);
    // Touches beyond either end of the block count as the first or last title.
    return std::clamp(index, 0, int(m_titles.size()) - 1);
}

void TableViewSectionIndex::draw(QPainter& painter, const Rect& rect) {
    View::draw(painter, rect);
    if (m_tracking && m_trackingColor.isValid())
        painter.fillRect(bounds().toQt(), m_trackingColor);
    painter.setPen(m_titleColor);
    painter.setFont(boldSystemFont(11));
    for (int i = 0; i < m_titles.size(); ++i)
        painter.drawText(rectForTitleAtIndex(i).toQt(), Qt::AlignCenter, m_titles[i]);
}

void TableViewSectionIndex::track(const std::vector<Touch>& touches) {
    if (touches.empty())
        return;
    const int index = titleIndexAtPoint(touches.front().locationInView(this));
    if (index < 0 || index == m_lastTouched)
        return;
    m_lastTouched = index;
    if (m_touched)
        m_touched(index);
}

void TableViewSectionIndex::touchesBegan(const std::vector<Touch>& touches) {
    m_tracking = true;
    // Forgets the previous touch, so tapping the same title again is reported.
    m_lastTouched = -1;
    track(touches);
    setNeedsDisplay();
}

void TableViewSectionIndex::touchesMoved(const std::vector<Touch>& touches) { track(touches); }

void TableViewSectionIndex::touchesEnded(const std::vector<Touch>& touches) {
    // The final position is still reported; a cancelled touch skips this.
    track(touches);
    m_tracking = false;
    setNeedsDisplay();
}

void TableViewSectionIndex::touchesCancelled(const std::vector<Touch>&) {
    m_tracking = false;
    setNeedsDisplay();
}

}  // namespace os
