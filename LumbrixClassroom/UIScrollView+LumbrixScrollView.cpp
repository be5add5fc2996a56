/*
 * Makes a page-wise scroll view that reports to the given delegate; content size and pages are
 * left to the caller.
 */
#include "LumbrixClassroom/UIScrollView+LumbrixScrollView.h"

#include "os/ui/Color.h"
#include "os/ui/ScrollView.h"

namespace UIScrollViewLumbrixScrollView {

os::ScrollView* initScrollViewWithTarget(os::ScrollViewDelegate* delegate, const os::Rect& frame) {
    auto* pager = new os::ScrollView(frame);
    pager->setPagingEnabled(true);
    pager->setBackgroundColor(os::white());
    pager->setDelegate(delegate);
    // Without bouncing, the first and last pages stop at the content's edge.
    pager->setBounces(false);
    pager->setShowsHorizontalScrollIndicator(false);
    pager->setShowsVerticalScrollIndicator(false);
    return pager;
}

}  // namespace UIScrollViewLumbrixScrollView
