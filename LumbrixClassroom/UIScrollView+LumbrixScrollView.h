#pragma once

#include "os/ui/Geometry.h"

namespace os {
class ScrollView;
class ScrollViewDelegate;
}

namespace UIScrollViewLumbrixScrollView {

// The classroom's paging pager: white, no bouncing, no scroll indicators.
os::ScrollView* initScrollViewWithTarget(os::ScrollViewDelegate* delegate, const os::Rect& frame);

}  // namespace UIScrollViewLumbrixScrollView
