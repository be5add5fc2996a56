/*
 * Keeps a cell's content view and its two backgrounds in step with the cell's size and with its
 * selected and highlighted flags.
 */
#include "os/ui/CollectionViewCell.h"

namespace os {

CollectionViewCell::CollectionViewCell(const Rect& frame) : CollectionReusableView(frame) {
    m_contentView = new View(Rect{{0, 0}, frame.size});
    addSubview(m_contentView);
}

CollectionViewCell::~CollectionViewCell() = default;

void CollectionViewCell::setBackgroundView(View* view) {
    // When replace() returns false, neither the shown background nor the layout is refreshed.
    if (!CellBackgrounds::replace(m_backgrounds.normal, view, *this, m_contentView))
        return;
    updateBackgrounds();
    setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(View* view) {
    if (!CellBackgrounds::replace(m_backgrounds.selected, view, *this, m_contentView))
        return;
    updateBackgrounds();
    setNeedsLayout();
}

void CollectionViewCell::setSelected(bool selected) {
    m_selected = selected;
    updateBackgrounds();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    updateBackgrounds();
}

// Writes the flags directly, so overrides of setSelected() and setHighlighted() don't run here,
// and one refresh covers both.
void CollectionViewCell::prepareForReuse() {
    CollectionReusableView::prepareForReuse();
    m_selected = false;
    m_highlighted = false;
    updateBackgrounds();
}

void CollectionViewCell::updateBackgrounds() {
    // Either flag is enough, so a selected cell keeps its selected look when the highlight ends.
    m_backgrounds.show(m_selected || m_highlighted);
}

void CollectionViewCell::layoutSubviews() {
    const Rect whole{{0, 0}, size()};
    m_contentView->setFrame(whole);
    m_backgrounds.setFrame(whole);
}

}  // namespace os
