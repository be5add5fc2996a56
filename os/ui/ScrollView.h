#pragma once

#include "os/ui/View.h"

#include "os/foundation/RunLoop.h"

#include <algorithm>
#include <memory>
#include <vector>

class QWheelEvent;

namespace os {

class Timer;
class PanGestureRecognizer;
class GestureRecognizer;
class ScrollView;
class ValueAnimation;

// What a scroll view tells its delegate; every call has an empty default.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // After every change of the content offset.
    virtual void scrollViewDidScroll(ScrollView*) {}
    virtual void scrollViewWillBeginDragging(ScrollView*) {}
    // The finger lifted with `velocity` (points per second); the delegate
    // may change where the scroll view will come to rest.
    virtual void scrollViewWillEndDragging(ScrollView*, Point /*velocity*/, Point* /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView*, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView*) {}
    virtual void scrollViewDidEndDecelerating(ScrollView*) {}
    // After setContentOffset(..., true) or scrollRectToVisible(..., true) came to rest.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView*) {}
};

// What rides on a scroll view beside its delegate (a refresh header, a
// load-more footer, an empty state): it hears the delegate's calls after
// the delegate, and may change the resting target in
// scrollViewWillEndDragging too, plus changes of the content size.
class ScrollViewObserver : public ScrollViewDelegate {
public:
    // Stops observing whatever it still observes.
    ~ScrollViewObserver() override;
    virtual void scrollViewDidChangeContentSize(ScrollView*) {}

protected:
    // False once the scroll view has gone (or dropped this observer).
    bool isObserving(const ScrollView* scrollView) const {
        return std::find(m_observed.begin(), m_observed.end(), scrollView) != m_observed.end();
    }

private:
    friend class ScrollView;
    // The scroll views it is added to (each forgets it when it goes).
    std::vector<ScrollView*> m_observed;
};

// A view whose content (its subviews) is larger than itself and moves
// under it. The content offset is the bounds origin: subviews keep their
// frames in content coordinates and are drawn shifted by the offset.
// Scrolling comes from a pan gesture recogniser of its own (a drag that
// moves 10 points cancels the touches of the views under the finger), then
// a deceleration to rest (or to a page with paging on) that runs as an
// animation on os::clock; on the desktop the mouse wheel scrolls too (with
// paging on, the notches of one turn are a drag that, once the wheel rests,
// ends as a flick in their direction: on the next whole page).
// Unlike a desktop scroll area there is no viewport widget and no scroll
// bars: thin indicators show only while the content moves.
class ScrollView : public View {
    Q_OBJECT
public:
    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    Point contentOffset() const { return boundsOrigin(); }
    void setContentOffset(Point offset) { setContentOffset(offset, false); }
    // Animated: moves there over 0.3 s and then tells the delegate
    // scrollViewDidEndScrollingAnimation (at once with animations off).
    void setContentOffset(Point offset, bool animated);
    // Extra room around the content that scrolling can reach.
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(const EdgeInsets& inset);

    // The offsets scrolling comes to rest within.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // The offset moved inside the two above.
    Point clampedOffset(Point offset) const;
    // Scrolls as little as possible so that `rect` (content coordinates) shows.
    void scrollRectToVisible(const Rect& rect, bool animated);

    // Drags end on a multiple of the view's size.
    bool pagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    // With bounces on, a drag goes past the edges (at half speed) and
    // springs back; off, the offset stops at the edges.
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    // Drags along an axis even when the content is not larger than the view.
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool always) { m_alwaysBounceVertical = always; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool always) { m_alwaysBounceHorizontal = always; }
    bool scrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    bool showsVerticalScrollIndicator() const { return m_showsVerticalIndicator; }
    void setShowsVerticalScrollIndicator(bool shows);
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows);
    // The indicators (subviews kept in front), for tests and the gallery.
    // Made on first use: a scroll view nobody moves makes none.
    View* verticalScrollIndicator() const;
    View* horizontalScrollIndicator() const;
    // Shows the indicators until the next rest (as after a scroll).
    void flashScrollIndicators();
    // The subviews that make up the content: every subview but the two
    // indicators, in order.
    QList<View*> contentSubviews() const;

    // The finger is down on the content / has moved it / it moves on after a lift.
    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    ScrollViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }

    // Observers are not owned; one added twice is told once. Either side
    // may go first: the other forgets it.
    void addObserver(ScrollViewObserver* observer);
    void removeObserver(ScrollViewObserver* observer);

    PanGestureRecognizer* panGestureRecognizer() const { return m_pan; }

    void layoutSubviews() override;

protected:
    // Whether a drag that has moved by `translation` may scroll this view.
    // A view that scrolls along one axis only leaves drags mostly along
    // the other to what is around it (a sideways banner in a list).
    virtual bool shouldBeginPan(Point translation) const;
    // Drag handling; subclasses may take a pan for themselves (a table's
    // swipe on a row) by answering true from beginCustomPan.
    virtual bool beginCustomPan(PanGestureRecognizer&) { return false; }
    virtual void continueCustomPan(PanGestureRecognizer&) {}
    virtual void endCustomPan(PanGestureRecognizer&, bool /*cancelled*/) {}
    // After every change of the offset, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}
    void wheelEvent(QWheelEvent* event) override;

    // The delegate subclasses talk to through their own interface.
    void setScrollDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }

private:
    void handlePan(GestureRecognizer& recognizer);
    void setTracking(bool tracking);
    void beginDrag();
    void dragTo(Point translation);
    void endDrag(Point velocity);
    void wheelPage(Point to);
    void settleWheel();
    void applyOffset(Point offset);
    void animateOffset(Point target, double duration, bool deceleration);
    void stopScrollAnimation();
    void comeToRest();
    Point restingTarget(Point offset, Point velocity) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    void updateIndicators();
    // The delegate, then each observer (an observer may remove itself).
    template <typename Call>
    void tell(Call&& call);
    template <typename Call>
    void tellObservers(Call&& call);

    Size m_contentSize;
    EdgeInsets m_contentInset;
    bool m_pagingEnabled = false;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_scrollEnabled = true;
    bool m_showsVerticalIndicator = true;
    bool m_showsHorizontalIndicator = true;
    bool m_tracking = false;
    std::unique_ptr<runloop::TrackingScope> m_runLoopTracking;
    bool m_dragging = false;
    bool m_decelerating = false;
    bool m_animatingOffset = false;
    bool m_flashing = false;
    bool m_customPan = false;
    Point m_dragStartOffset;
    ScrollViewDelegate* m_delegate = nullptr;
    std::vector<ScrollViewObserver*> m_observers;
    PanGestureRecognizer* m_pan = nullptr;
    View* indicator(View*& slot) const;
    mutable View* m_verticalIndicator = nullptr;
    mutable View* m_horizontalIndicator = nullptr;
    std::shared_ptr<ValueAnimation> m_offsetAnimation;
    // A turn of the wheel on a paged view: where it started, and the rest it waits for.
    bool m_wheelDragging = false;
    std::shared_ptr<Timer> m_wheelSettle;
};

}  // namespace os
