/*
 * Gives the recycled view base its constructor, destructor and an empty reuse hook.
 */
#include "os/ui/CollectionReusableView.h"

namespace os {

CollectionReusableView::CollectionReusableView(const Rect& frame) : View(frame) {}

CollectionReusableView::~CollectionReusableView() = default;

void CollectionReusableView::prepareForReuse() {}

}  // namespace os
