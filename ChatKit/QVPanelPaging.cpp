/*
 * Works out a scroll view's current page from its offset, and empties it of content.
 */
#include "ChatKit/QVPanelPaging.h"

#include "os/ui/ScrollView.h"

#include <cmath>

int QVPageForScrollView(const os::ScrollView* scrollView) {
    const double width = scrollView->bounds().width();
    if (width <= 0)
        return 0;
    // At width 320, offset 159 gives -1 + 1 = 0 and offset 160 gives 0 + 1 = 1.
    return int(std::floor((scrollView->contentOffset().x - width / 2) / width)) + 1;
}

void QVRemoveContentViews(os::ScrollView* scrollView) {
    for (os::View* subview : scrollView->contentSubviews()) {
        subview->removeFromSuperview();
        subview->deleteLater();
    }
}
