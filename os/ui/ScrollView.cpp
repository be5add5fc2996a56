/*
 * Scrolls by moving the origin of the view's bounds, so the content keeps its frames. Finger
 * drags, wheel turns and animated changes all end in applyOffset, which tells the delegate first
 * and the observers after it. A drag runs through beginDrag, dragTo and endDrag; endDrag takes a
 * stopping point from restingTarget, lets the delegate alter it, and has animateOffset glide
 * there. On a paged view the wheel borrows those drag steps, with a timer in place of the finger's
 * lift. The dragging, decelerating, animating and flashing flags together decide whether the
 * indicators may show.
 */
#include "os/ui/ScrollView.h"

#include "os/ui/Animation.h"
#include "os/foundation/Timer.h"
#include "os/ui/PanGestureRecognizer.h"

#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace os {

namespace {

constexpr double kIndicatorThickness = 2.5;
constexpr double kIndicatorMargin = 3;
constexpr double kIndicatorMinimumLength = 7;
constexpr double kIndicatorFlashDuration = 1;
// How far a lift at some velocity carries the content (seconds of travel at it).
constexpr double kDecelerationTravel = 0.35;
constexpr double kDecelerationDuration = 0.5;
constexpr double kMinimumGlideVelocity = 250;
constexpr double kBounceBackDuration = 0.3;
constexpr double kScrollAnimationDuration = 0.3;
// A lift faster than this (points per second) turns the page.
constexpr double kPageFlickVelocity = 300;
// Qt reports wheel turns in eighths of a degree; one notch (15 degrees) scrolls this far.
constexpr double kWheelNotchDistance = 40;
// A paged view settles once the wheel has rested this long (notches of one turn come closer).
constexpr double kWheelSettleDelay = 0.15;

double lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setMasksToBounds(true);
    m_pan = new PanGestureRecognizer([this](GestureRecognizer& r) { handlePan(r); });
    m_pan->setShouldBegin([this](GestureRecognizer&) {
        return m_scrollEnabled && shouldBeginPan(m_pan->translationInView(this));
    });
    addGestureRecognizer(m_pan);
}

// `slot` refers to the member itself, so the bar made here is stored there and later calls return
// the same one.
View* ScrollView::indicator(View*& slot) const {
    // Made when first shown (or asked for): most scroll views are never
    // scrolled by hand, and a widget costs its making and its showing.
    if (!slot) {
        slot = new View;
        slot->setBackgroundColor(black(0.35));
        slot->setCornerRadius(kIndicatorThickness / 2);
        slot->setUserInteractionEnabled(false);
        slot->setHidden(true);
        // At the back while hidden; brought to the front when shown.
        const_cast<ScrollView*>(this)->insertSubview(slot, 0);
    }
    return slot;
}

View* ScrollView::verticalScrollIndicator() const { return indicator(m_verticalIndicator); }
View* ScrollView::horizontalScrollIndicator() const { return indicator(m_horizontalIndicator); }

// Walks a copy, because removeObserver erases from m_observed during the loop.
ScrollViewObserver::~ScrollViewObserver() {
    for (ScrollView* scrollView : std::vector(m_observed))
        scrollView->removeObserver(this);
}

ScrollView::~ScrollView() {
    // Nobody is told of an animation cut short by the view going away.
    m_delegate = nullptr;
    // The observers outlive this view here; a pointer left in their lists would have their
    // destructors call removeObserver on a view that is gone.
    for (ScrollViewObserver* observer : m_observers)
        std::erase(observer->m_observed, this);
    m_observers.clear();
    if (m_offsetAnimation)
        m_offsetAnimation->stop();
}

// The lookup in the live list skips an observer that an earlier one removed during this round. One
// added during the round is first told in the next.
template <typename Call>
void ScrollView::tellObservers(Call&& call) {
    if (m_observers.empty())
        return;
    // A copy: an observer may go away (and remove itself) while it is told.
    for (ScrollViewObserver* observer : std::vector(m_observers))
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
            call(observer);
}

// The delegate and the observers get the same call, so an observer must convert to
// ScrollViewDelegate. Where the call passes something to change, as endDrag does with its target,
// observers see what the delegate made of it.
template <typename Call>
void ScrollView::tell(Call&& call) {
    if (m_delegate)
        call(m_delegate);
    tellObservers(call);
}

// The offset stays as it is, even when smaller content leaves it beyond the new maximum. Setting
// an equal size tells nobody.
void ScrollView::setContentSize(Size size) {
    if (size == m_contentSize)
        return;
    m_contentSize = size;
    updateIndicators();
    tellObservers([this](ScrollViewObserver* o) { o->scrollViewDidChangeContentSize(this); });
}

// The link is kept on both sides, so that whichever goes first can undo it on the other. Null and
// repeated observers are ignored.
void ScrollView::addObserver(ScrollViewObserver* observer) {
    if (!observer || std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        return;
    m_observers.push_back(observer);
    observer->m_observed.push_back(this);
}

void ScrollView::removeObserver(ScrollViewObserver* observer) {
    if (!observer || std::erase(m_observers, observer) == 0)
        return;
    std::erase(observer->m_observed, this);
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
    m_contentInset = inset;
    updateIndicators();
}

// An inset lets the content rest further in: with a top inset of 64 the smallest y is -64, which
// puts the content's top 64 points below the view's.
Point ScrollView::minimumContentOffset() const { return {-m_contentInset.left, -m_contentInset.top}; }

// Content 1000 high with a bottom inset of 50 in a view 600 high gives 450. Content that fits
// would give less than the minimum; the minimum is taken instead, which also keeps the bounds of
// std::clamp in clampedOffset in order.
Point ScrollView::maximumContentOffset() const {
    const Point min = minimumContentOffset();
    const Size s = size();
    return {std::max(min.x, m_contentSize.width + m_contentInset.right - s.width),
            std::max(min.y, m_contentSize.height + m_contentInset.bottom - s.height)};
}

Point ScrollView::clampedOffset(Point offset) const {
    const Point min = minimumContentOffset();
    const Point max = maximumContentOffset();
    return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

// With one scrolling axis the drag must run mostly along it, a tie counting as along: a vertical
// list takes (3, 12) and refuses (10, 4).
bool ScrollView::shouldBeginPan(Point translation) const {
    const bool horizontal = canScrollHorizontally();
    const bool vertical = canScrollVertically();
    if (horizontal && vertical)
        return true;
    if (horizontal)
        return std::abs(translation.x) >= std::abs(translation.y);
    if (vertical)
        return std::abs(translation.y) >= std::abs(translation.x);
    return false;
}

// An axis set to bounce counts as scrollable even when its content fits, so it can still be
// dragged.
bool ScrollView::canScrollHorizontally() const {
    return m_alwaysBounceHorizontal || maximumContentOffset().x > minimumContentOffset().x;
}

bool ScrollView::canScrollVertically() const {
    return m_alwaysBounceVertical || maximumContentOffset().y > minimumContentOffset().y;
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!animated) {
        // A running animation would overwrite the new offset at its next step.
        stopScrollAnimation();
        applyOffset(offset);
        return;
    }
    animateOffset(offset, kScrollAnimationDuration, false);
}

// Moves no further than needed. The far edge is tried first and the near edge last, so the near
// edge wins for a rect larger than the view: with 100 to 700 visible, a rect from 650 to 750 gives
// 150, and one from 50 to 900 gives first 300, then 50.
void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    const Rect visible = bounds();
    Point target = visible.origin;
    if (rect.maxX() > visible.maxX())
        target.x = rect.maxX() - visible.width();
    if (rect.minX() < target.x)
        target.x = rect.minX();
    if (rect.maxY() > visible.maxY())
        target.y = rect.maxY() - visible.height();
    if (rect.minY() < target.y)
        target.y = rect.minY();
    target = clampedOffset(target);
    if (target == visible.origin)
        return;
    setContentOffset(target, animated);
}

void ScrollView::setScrollEnabled(bool enabled) {
    m_scrollEnabled = enabled;
    // Disabling the recogniser cancels a drag under way.
    m_pan->setEnabled(enabled);
}

void ScrollView::setShowsVerticalScrollIndicator(bool shows) {
    m_showsVerticalIndicator = shows;
    updateIndicators();
}

void ScrollView::setShowsHorizontalScrollIndicator(bool shows) {
    m_showsHorizontalIndicator = shows;
    updateIndicators();
}

// The indicators are subviews like the content, so they are taken out here.
QList<View*> ScrollView::contentSubviews() const {
    QList<View*> content = subviews();
    content.removeAll(m_verticalIndicator);
    content.removeAll(m_horizontalIndicator);
    return content;
}

void ScrollView::flashScrollIndicators() {
    m_flashing = true;
    updateIndicators();
    // The view may be gone before the flash is over, so the callback checks a QPointer.
    QPointer<ScrollView> self(this);
    dispatchAfter(seconds(kIndicatorFlashDuration), [self] {
        if (!self)
            return;
        self->m_flashing = false;
        self->updateIndicators();
    });
}

// The bounds move before anyone is told, so the delegate reads the new offset. An unchanged offset
// ends here, which also stops a delegate that sets the same offset again from looping.
void ScrollView::applyOffset(Point offset) {
    if (offset == boundsOrigin())
        return;
    setBoundsOrigin(offset);
    contentOffsetDidChange();
    updateIndicators();
    setNeedsLayout();
    tell([this](ScrollViewDelegate* d) { d->scrollViewDidScroll(this); });
}

void ScrollView::stopScrollAnimation() {
    if (!m_offsetAnimation)
        return;
    // Taken out of the member first, so that m_offsetAnimation is already empty while stop() runs.
    auto animation = std::move(m_offsetAnimation);
    animation->stop();
}

void ScrollView::animateOffset(Point target, double duration, bool deceleration) {
    stopScrollAnimation();
    const Point start = boundsOrigin();
    if (target == start) {
        // Nothing to travel: at rest already.
        if (deceleration)
            comeToRest();
        // A plain animated change with no distance to cover ends without
        // scrollViewDidEndScrollingAnimation.
        return;
    }
    if (deceleration)
        m_decelerating = true;
    else
        m_animatingOffset = true;
    updateIndicators();
    const unsigned curve = deceleration ? AnimationOptionCurveEaseOut : AnimationOptionCurveEaseInOut;
    // A stopped animation's completion runs later, from the main queue: the
    // view may be gone by then (the destructor stops it).
    QPointer<ScrollView> self(this);
    // Each step places the content between start and target: from 100 to 300, t = 0.25 gives 150.
    // The steps use `this` unguarded because the destructor stops the animation.
    auto animation = animateValue(
        duration, curve,
        [this, start, target](double t) { applyOffset({lerp(start.x, target.x, t), lerp(start.y, target.y, t)}); },
        [this, self, deceleration](bool finished) {
            if (!self)
                return;
            m_offsetAnimation.reset();
            if (deceleration) {
                m_decelerating = false;
                updateIndicators();
                // A new drag that stops the deceleration is no end of it.
                if (finished)
                    tell([this](ScrollViewDelegate* d) { d->scrollViewDidEndDecelerating(this); });
            } else {
                m_animatingOffset = false;
                updateIndicators();
                if (finished)
                    tell([this](ScrollViewDelegate* d) { d->scrollViewDidEndScrollingAnimation(this); });
            }
        });
    // A disabled animation ran to its end already and must not be kept.
    if (animation && animation->isRunning())
        m_offsetAnimation = std::move(animation);
}

// Ends a lift that has no glide, so scrollViewDidEndDecelerating is not sent.
void ScrollView::comeToRest() {
    m_decelerating = false;
    updateIndicators();
}

// When beginCustomPan accepts a gesture, the rest of it goes to the custom pan methods and none of
// the drag steps run until it ends or is cancelled.
void ScrollView::handlePan(GestureRecognizer& recognizer) {
    auto& pan = static_cast<PanGestureRecognizer&>(recognizer);
    switch (pan.state()) {
    case GestureRecognizer::State::Began:
        // A finger takes over from a wheel turn still settling.
        if (m_wheelDragging) {
            // With the flag cleared, settleWheel returns at once and cannot end the finger's drag.
            m_wheelDragging = false;
            m_wheelSettle->cancel();
        }
        if (beginCustomPan(pan)) {
            m_customPan = true;
            return;
        }
        beginDrag();
        dragTo(pan.translationInView(this));
        break;
    case GestureRecognizer::State::Changed:
        if (m_customPan)
            continueCustomPan(pan);
        else
            dragTo(pan.translationInView(this));
        break;
    case GestureRecognizer::State::Ended:
    case GestureRecognizer::State::Cancelled:
        if (m_customPan) {
            m_customPan = false;
            endCustomPan(pan, pan.state() == GestureRecognizer::State::Cancelled);
            return;
        }
        // A cancelled drag counts as a lift at rest: no glide and no page flick, but content past
        // an edge still returns and a paged view still settles on a page.
        endDrag(pan.state() == GestureRecognizer::State::Cancelled ? Point{} : pan.velocityInView(this));
        break;
    default:
        break;
    }
}

// Repeated calls with the same value change nothing: one TrackingScope is held for as long as
// tracking lasts.
void ScrollView::setTracking(bool tracking) {
    m_tracking = tracking;
    // A drag makes the main run loop track: default-mode timers wait for it.
    if (tracking && !m_runLoopTracking)
        m_runLoopTracking = std::make_unique<runloop::TrackingScope>();
    else if (!tracking)
        m_runLoopTracking.reset();
}

void ScrollView::beginDrag() {
    // Must come before m_dragStartOffset is read, since dragTo measures the whole drag from that
    // offset and a running animation would keep moving the content.
    stopScrollAnimation();
    m_decelerating = false;
    m_animatingOffset = false;
    setTracking(true);
    m_dragging = true;
    m_dragStartOffset = boundsOrigin();
    updateIndicators();
    tell([this](ScrollViewDelegate* d) { d->scrollViewWillBeginDragging(this); });
}

void ScrollView::dragTo(Point translation) {
    Point offset = m_dragStartOffset;
    if (canScrollHorizontally())
        offset.x -= translation.x;
    if (canScrollVertically())
        offset.y -= translation.y;
    const Point clamped = clampedOffset(offset);
    // Inside the range the offset equals its clamped value and halving the difference changes
    // nothing. Pulled 40 points above a minimum of 0, the content goes to -20.
    if (m_bounces) {
        // Past an edge the content follows the finger at half speed.
        offset.x = clamped.x + (offset.x - clamped.x) / 2;
        offset.y = clamped.y + (offset.y - clamped.y) / 2;
    } else {
        offset = clamped;
    }
    applyOffset(offset);
}

// Where the content settles after a lift at `offset`; the result is within the range, so content
// let go past an edge comes back.
Point ScrollView::restingTarget(Point offset, Point velocity) const {
    if (!canScrollHorizontally())
        velocity.x = 0;
    if (!canScrollVertically())
        velocity.y = 0;
    if (m_pagingEnabled) {
        const Size page = size();
        // Picks the page for one axis. With pages 320 long and a drag from 320 to 400, a slow lift
        // rounds 1.25 down to page 1, a fast one onward gives page 2 (640), and a fast one back
        // gives page 1 again. A zero length has no pages and must not be divided by.
        auto pageAxis = [](double start, double current, double v, double length) {
            if (length <= 0)
                return current;
            double index = std::round(current / length);
            const double startIndex = std::round(start / length);
            if (v > kPageFlickVelocity)
                index = std::floor(current / length) + 1;
            else if (v < -kPageFlickVelocity)
                index = std::ceil(current / length) - 1;
            // A flick turns one page at most.
            index = std::clamp(index, startIndex - 1, startIndex + 1);
            return index * length;
        };
        // Velocity here is of the finger: a finger moving left moves the content to later pages.
        return clampedOffset({pageAxis(m_dragStartOffset.x, offset.x, -velocity.x, page.width),
                              pageAxis(m_dragStartOffset.y, offset.y, -velocity.y, page.height)});
    }
    // A slow lift leaves the content where the finger left it.
    if (std::hypot(velocity.x, velocity.y) < kMinimumGlideVelocity)
        velocity = {};
    // The content moves against the finger: a lift at y velocity -1000 from offset 200 aims for
    // 200 + 350 = 550.
    return clampedOffset({offset.x - velocity.x * kDecelerationTravel, offset.y - velocity.y * kDecelerationTravel});
}

// The order of calls matters to delegates: will end dragging, did end dragging, then, only if
// there is distance left, will begin decelerating, with its end reported by the animation.
void ScrollView::endDrag(Point velocity) {
    setTracking(false);
    const Point offset = boundsOrigin();
    Point target = restingTarget(offset, velocity);
    if (m_delegate || !m_observers.empty()) {
        tell([&](ScrollViewDelegate* d) { d->scrollViewWillEndDragging(this, velocity, &target); });
        // The delegate may have set any target; it is brought back into the range so the content
        // cannot come to rest past an edge.
        target = clampedOffset(target);
    }
    m_dragging = false;
    const bool decelerate = !(target == offset);
    tell([&](ScrollViewDelegate* d) { d->scrollViewDidEndDragging(this, decelerate); });
    if (!decelerate) {
        comeToRest();
        return;
    }
    tell([this](ScrollViewDelegate* d) { d->scrollViewWillBeginDecelerating(this); });
    // Content let go past an edge returns in the shorter bounce time.
    const bool outside = !(offset == clampedOffset(offset));
    animateOffset(target, outside ? kBounceBackDuration : kDecelerationDuration, true);
}

void ScrollView::wheelEvent(QWheelEvent* event) {
    if (!m_scrollEnabled) {
        event->ignore();
        return;
    }
    Point delta;
    if (!event->pixelDelta().isNull()) {
        delta = {double(event->pixelDelta().x()), double(event->pixelDelta().y())};
    } else {
        // A full notch is 120 units, so -120 gives -40 and moves the offset 40 points on.
        delta = {event->angleDelta().x() / 120.0 * kWheelNotchDistance,
                 event->angleDelta().y() / 120.0 * kWheelNotchDistance};
    }
    // A plain wheel scrolls the only axis that can move; pages turn only
    // sideways, so a vertical wheel that a list inside let go past its end
    // never turns them.
    if (!m_pagingEnabled && !canScrollVertically() && delta.x == 0)
        delta.x = delta.y, delta.y = 0;
    const Point before = boundsOrigin();
    // The wheel stops dead at an edge instead of stretching past it, which is how the test below
    // knows there is nothing left to scroll.
    const Point target = clampedOffset({before.x - delta.x, before.y - delta.y});
    if (target == before) {
        event->ignore();  // let an outer scroll view have it
        return;
    }
    event->accept();
    if (m_pagingEnabled) {
        wheelPage(target);
        return;
    }
    stopScrollAnimation();
    applyOffset(target);
}

// Only the first notch begins a drag, so m_dragStartOffset keeps the offset from which the whole
// turn is judged.
void ScrollView::wheelPage(Point to) {
    if (!m_wheelDragging) {
        m_wheelDragging = true;
        beginDrag();
    }
    // No finger is down during a wheel turn, so the tracking that beginDrag switched on must not
    // hold up default-mode timers.
    setTracking(false);
    applyOffset(to);
    if (!m_wheelSettle) {
        m_wheelSettle = Timer::create();
        QPointer<ScrollView> self(this);
        m_wheelSettle->setHandler([self] {
            if (self)
                self->settleWheel();
        });
    }
    m_wheelSettle->arm(seconds(kWheelSettleDelay), Duration::zero(), false);
}

void ScrollView::settleWheel() {
    if (!m_wheelDragging)
        return;
    m_wheelDragging = false;
    // The turn ends as a flick in its direction (a finger's velocity is the content's reversed).
    const Point travel{boundsOrigin().x - m_dragStartOffset.x, boundsOrigin().y - m_dragStartOffset.y};
    // Twice the flick threshold, so even a short turn changes the page: 40 points on from page 0
    // gives -600, which pageAxis reads as a flick to page 1. No travel gives no flick.
    auto flick = [](double moved) { return moved > 0 ? -2 * kPageFlickVelocity : moved < 0 ? 2 * kPageFlickVelocity : 0; };
    endDrag({flick(travel.x), flick(travel.y)});
}

// The bars are placed from the view's size, so a new size must place them again.
void ScrollView::layoutSubviews() { updateIndicators(); }

// Shows, hides and places both bars. They lie in the scrolling bounds with the content, so the
// offset is added to their frames to hold them still on screen.
void ScrollView::updateIndicators() {
    const bool moving = m_dragging || m_decelerating || m_animatingOffset || m_flashing;
    const Rect visible = bounds();
    const Point offset = visible.origin;
    const double contentHeight = m_contentSize.height + m_contentInset.top + m_contentInset.bottom;
    const double contentWidth = m_contentSize.width + m_contentInset.left + m_contentInset.right;

    const bool showVertical = moving && m_showsVerticalIndicator && contentHeight > visible.height();
    // A bar not made yet is already out of sight; only showing it makes it.
    if (m_verticalIndicator)
        m_verticalIndicator->setHidden(!showVertical);
    if (showVertical) {
        indicator(m_verticalIndicator)->setHidden(false);
        const double track = visible.height() - 2 * kIndicatorMargin;
        // The bar takes the share of the track that the view takes of the content: 606 visible of
        // 1212 on a track of 600 gives 300.
        const double length = std::max(kIndicatorMinimumLength, track * visible.height() / contentHeight);
        const double range = maximumContentOffset().y - minimumContentOffset().y;
        // Clamped, so that the bar stays at the end of its track while the content is pulled past
        // an edge.
        const double progress = range > 0 ? std::clamp((offset.y - minimumContentOffset().y) / range, 0.0, 1.0) : 0;
        m_verticalIndicator->setFrame({offset.x + visible.width() - kIndicatorMargin - kIndicatorThickness,
                                       offset.y + kIndicatorMargin + (track - length) * progress, kIndicatorThickness,
                                       length});
        // Content added since the last time may lie above the bar.
        bringSubviewToFront(m_verticalIndicator);
    }
    // The same sums along x, with the bar at the bottom edge; both bars can show at once.
    const bool showHorizontal = moving && m_showsHorizontalIndicator && contentWidth > visible.width();
    if (m_horizontalIndicator)
        m_horizontalIndicator->setHidden(!showHorizontal);
    if (showHorizontal) {
        indicator(m_horizontalIndicator)->setHidden(false);
        const double track = visible.width() - 2 * kIndicatorMargin;
        const double length = std::max(kIndicatorMinimumLength, track * visible.width() / contentWidth);
        const double range = maximumContentOffset().x - minimumContentOffset().x;
        const double progress = range > 0 ? std::clamp((offset.x - minimumContentOffset().x) / range, 0.0, 1.0) : 0;
        m_horizontalIndicator->setFrame({offset.x + kIndicatorMargin + (track - length) * progress,
                                         offset.y + visible.height() - kIndicatorMargin - kIndicatorThickness, length,
                                         kIndicatorThickness});
        bringSubviewToFront(m_horizontalIndicator);
    }
}

}  // namespace os
