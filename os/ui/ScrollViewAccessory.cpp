#include "os/ui/ScrollViewAccessory.h"

namespace os {

ScrollViewAccessory::ScrollViewAccessory(const Rect& frame) : View(frame) {}

ScrollViewAccessory::~ScrollViewAccessory() { detach(); }

void ScrollViewAccessory::attachTo(ScrollView* scrollView) {
    if (scrollView == m_scrollView)
        return;
    detach();
    if (!scrollView)
        return;
    m_scrollView = scrollView;
    scrollView->addSubview(this);
    scrollView->addObserver(this);
    didAttach(scrollView);
}

void ScrollViewAccessory::detach() {
    if (!m_scrollView)
        return;
    // A scroll view going away takes its subviews, this one included, with it.
    if (isObserving(m_scrollView)) {
        m_scrollView->removeObserver(this);
        willDetach(m_scrollView);
    }
    m_scrollView = nullptr;
}

}  // namespace os
