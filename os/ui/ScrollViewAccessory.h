#pragma once

#include "os/ui/ScrollView.h"
#include "os/ui/View.h"

namespace os {

// A view that rides on a scroll view and follows it as an observer, beside
// its delegate: the refresh header, the load-more footer and the empty
// state. attachTo() makes it a subview and an observer of the scroll view
// (which then owns it) and lets the accessory place itself; detaching (a new
// attachTo, or destruction) gives back what the accessory took. A scroll
// view going away takes its subviews with it, so either may go first.
//
// Main thread only.
class ScrollViewAccessory : public View, protected ScrollViewObserver {
    Q_OBJECT
public:
    ~ScrollViewAccessory() override;

    void attachTo(ScrollView* scrollView);
    ScrollView* scrollView() const { return m_scrollView; }

protected:
    explicit ScrollViewAccessory(const Rect& frame = {});

    // Attached: a subview and an observer of `scrollView` now.
    virtual void didAttach(ScrollView* scrollView) = 0;
    // Detaching from a scroll view that lives on, which it no longer
    // observes (so giving back an inset sets nothing off here): give back
    // what it took.
    virtual void willDetach(ScrollView*) {}
    // Detaches now. The accessory's own destructor calls it, so that its
    // willDetach still runs.
    void detach();

private:
    ScrollView* m_scrollView = nullptr;
};

}  // namespace os
