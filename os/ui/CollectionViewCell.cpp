#include "os/ui/CollectionViewCell.h"

namespace os {

CollectionViewCell::CollectionViewCell(const Rect& frame) : View(frame) {
    m_contentView = new View(Rect{{0, 0}, frame.size});
    addSubview(m_contentView);
}

CollectionViewCell::~CollectionViewCell() = default;

void CollectionViewCell::setBackgroundView(View* view) {
    if (view == m_backgroundView)
        return;
    delete m_backgroundView;
    m_backgroundView = view;
    if (view)
        insertSubviewBelow(view, m_contentView);
    updateBackgrounds();
    setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(View* view) {
    if (view == m_selectedBackgroundView)
        return;
    delete m_selectedBackgroundView;
    m_selectedBackgroundView = view;
    if (view)
        insertSubviewBelow(view, m_contentView);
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

void CollectionViewCell::prepareForReuse() {
    m_selected = false;
    m_highlighted = false;
    updateBackgrounds();
}

void CollectionViewCell::updateBackgrounds() {
    const bool showSelected = m_selectedBackgroundView && (m_selected || m_highlighted);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setHidden(!showSelected);
    if (m_backgroundView)
        m_backgroundView->setHidden(showSelected);
}

void CollectionViewCell::layoutSubviews() {
    const Rect whole{{0, 0}, size()};
    m_contentView->setFrame(whole);
    if (m_backgroundView)
        m_backgroundView->setFrame(whole);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(whole);
}

}  // namespace os
