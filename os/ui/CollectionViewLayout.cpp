/*
 * Keeps the stale flag and the default test for new bounds; the geometry itself comes from
 * subclasses.
 */
#include "os/ui/CollectionViewLayout.h"

#include "os/ui/CollectionView.h"

namespace os {

CollectionViewLayout::~CollectionViewLayout() = default;

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const {
    // Without a collection view there is no size to compare, so the answer is true.
    return !m_collectionView || !(m_collectionView->bounds().size == newBounds.size);
}

void CollectionViewLayout::invalidateLayout() {
    m_valid = false;
    if (m_collectionView)
        m_collectionView->setNeedsLayout();
}

}  // namespace os
