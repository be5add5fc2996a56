/*
 * Recognises drags and swipes from the centroid of the fingers down. The pan keeps an origin and a
 * base translation, and reports base plus centroid minus origin; when fingers join or leave it
 * moves the origin and folds the distance so far into the base, so the translation does not jump.
 * The swipe measures each move from its start point and either ends, fails or waits for more. Both
 * clear their state in handleReset() for the next gesture.
 */
#include "os/ui/PanGestureRecognizer.h"

#include <cmath>
#include <numbers>

namespace os {

PanGestureRecognizer::PanGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {}
PanGestureRecognizer::~PanGestureRecognizer() = default;

Point PanGestureRecognizer::translationInView(const View*) const {
    const Point now = centroid();
    return {m_translationBase.x + now.x - m_origin.x, m_translationBase.y + now.y - m_origin.y};
}

// Restarts counting at the present centroid. After setTranslation({}) at x = 130, a move to x =
// 135 reads as 5.
void PanGestureRecognizer::setTranslation(Point translation, const View*) {
    m_translationBase = translation;
    m_origin = centroid();
}

Point PanGestureRecognizer::velocityInView(const View*) const { return m_velocity; }

void PanGestureRecognizer::handleTouchesBegan(const std::vector<Touch>& touches) {
    if (numberOfTouches() > m_maximumTouches) {
        if (state() == State::Possible)
            setState(State::Failed);
        return;
    }
    // A finger joining moves the centroid: count on from the new one.
    const Point shift{m_translationBase.x + m_last.x - m_origin.x, m_translationBase.y + m_last.y - m_origin.y};
    // The shift above must be taken before the origin is overwritten. One finger dragged from x =
    // 100 to 140 gives 40; if a second finger puts the centroid at 190, the origin becomes 190 and
    // the base 40, so the translation is still 40.
    m_origin = centroid();
    // When all fingers down are new ones, this is a fresh gesture and counts from zero.
    m_translationBase = numberOfTouches() == int(touches.size()) ? Point{} : shift;
    m_last = m_origin;
    m_lastTime = touches.front().timestamp;
    m_velocity = {};
}

void PanGestureRecognizer::handleTouchesMoved(const std::vector<Touch>& touches) {
    const Point now = centroid();
    const TimePoint time = touches.front().timestamp;
    const double dt = secondsBetween(m_lastTime, time);
    // Moves with equal timestamps keep the earlier velocity instead of dividing by zero.
    if (dt > 0)
        m_velocity = {(now.x - m_last.x) / dt, (now.y - m_last.y) / dt};
    m_last = now;
    m_lastTime = time;
    if (state() == State::Possible) {
        if (numberOfTouches() < m_minimumTouches)
            return;
        const Point t = translationInView(nullptr);
        // A drag of (6, 8) is exactly 10 long and begins the pan. The translation is not reset
        // here, so the first one reported already includes that distance.
        if (std::hypot(t.x, t.y) >= kHysteresis)
            setState(State::Began);
    } else {
        continueIfInProgress();
    }
}

void PanGestureRecognizer::handleTouchesEnded(const std::vector<Touch>&) {
    if (numberOfTouches() > 0) {
        // Fewer fingers: go on from the remaining ones.
        const Point shift{m_translationBase.x + m_last.x - m_origin.x, m_translationBase.y + m_last.y - m_origin.y};
        m_origin = centroid();
        m_last = m_origin;
        m_translationBase = shift;
        if (numberOfTouches() >= m_minimumTouches)
            return;
    }
    // Reached with no fingers left, or with fewer than the minimum. The velocity still holds the
    // value from the last move.
    endOrFail();
}

void PanGestureRecognizer::handleReset() {
    m_origin = {};
    m_translationBase = {};
    m_velocity = {};
}

SwipeGestureRecognizer::SwipeGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {}
SwipeGestureRecognizer::~SwipeGestureRecognizer() = default;

void SwipeGestureRecognizer::handleTouchesBegan(const std::vector<Touch>& touches) {
    if (numberOfTouches() > m_touchesRequired) {
        setState(State::Failed);
        return;
    }
    m_start = centroid();
    // A finger joining later restarts the distance but not the clock, so the time limit covers the
    // whole gesture.
    if (!m_started) {
        m_startTime = touches.front().timestamp;
        m_started = true;
    }
}

void SwipeGestureRecognizer::handleTouchesMoved(const std::vector<Touch>& touches) {
    if (state() != State::Possible || numberOfTouches() != m_touchesRequired)
        return;
    if (secondsBetween(m_startTime, touches.front().timestamp) > kMaximumDuration) {
        setState(State::Failed);
        return;
    }
    const Point now = centroid();
    const double dx = now.x - m_start.x;
    const double dy = now.y - m_start.y;
    // About 0.577: a drag of 60 along the direction may stray up to 34.6 across it.
    const double tolerance = std::tan(30.0 * std::numbers::pi / 180.0);
    struct Candidate {
        unsigned direction;
        double along;
        double across;
    };
    // Each direction sees the same drag as a distance along it and one across it, with y growing
    // downwards. A drag of (-60, 20) is 60 along Left and 20 across, which ends the swipe if Left
    // is allowed.
    const Candidate candidates[] = {{Right, dx, dy}, {Left, -dx, dy}, {Down, dy, dx}, {Up, -dy, dx}};
    for (const Candidate& c : candidates) {
        if (!(m_direction & c.direction) || c.along < kMinimumDistance)
            continue;
        if (std::abs(c.across) <= c.along * tolerance) {
            setState(State::Ended);
            return;
        }
    }
    // Gone far in a direction it does not take: no swipe.
    const double travelled = std::hypot(dx, dy);
    bool allowedHeading = false;
    for (const Candidate& c : candidates) {
        if ((m_direction & c.direction) && c.along > 0 && std::abs(c.across) <= c.along * tolerance)
            allowedHeading = true;
    }
    // With only Right allowed, (12, 5) stays in the running, while (12, 8) is 14.4 long and strays
    // past the 6.9 permitted, so it fails. Drags of up to 10 points are not judged yet.
    if (travelled > PanGestureRecognizer::kHysteresis && !allowedHeading)
        setState(State::Failed);
}

void SwipeGestureRecognizer::handleTouchesEnded(const std::vector<Touch>&) {
    if (state() == State::Possible && numberOfTouches() == 0)
        setState(State::Failed);
}

// m_start needs no reset, as the next touch-down sets it.
void SwipeGestureRecognizer::handleReset() { m_started = false; }

}  // namespace os
