/*
 * Turns the distance between two touches into a scale and drives the gesture state from it. The
 * second finger records a baseline, and moves compute scale and velocity against it until the
 * threshold starts the gesture. After a move or a lift, the run loop's tracking scope is brought
 * in line with the state.
 */
#include "os/ui/PinchGestureRecognizer.h"

#include <QPointer>

#include <cmath>

namespace os {

PinchGestureRecognizer::PinchGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {}
PinchGestureRecognizer::~PinchGestureRecognizer() = default;

void PinchGestureRecognizer::updateTracking() {
    if (inProgress() && !m_tracking)
        m_tracking = std::make_unique<runloop::TrackingScope>();
    else if (!inProgress())
        m_tracking.reset();
}

double PinchGestureRecognizer::currentDistance() const {
    const auto& touches = trackedTouches();
    if (touches.size() < 2)
        return 0;
    return distanceBetween(touches[0].locationInWindow, touches[1].locationInWindow);
}

void PinchGestureRecognizer::setScale(double scale) {
    // Later moves scale from here.
    m_scaleBase = scale;
    m_scale = scale;
    // Moving the baseline lets an action reset the scale and read steps: 100 to 150 gives 1.5, and
    // after a reset to 1 a distance of 180 gives 180 / 150 = 1.2.
    m_startDistance = currentDistance();
}

void PinchGestureRecognizer::handleTouchesBegan(const std::vector<Touch>& touches) {
    if (numberOfTouches() > 2) {
        if (state() == State::Possible)
            setState(State::Failed);
        return;
    }
    if (numberOfTouches() == 2) {
        m_startDistance = currentDistance();
        m_scaleBase = m_scale;
        m_lastTime = touches.front().timestamp;
    }
}

void PinchGestureRecognizer::handleTouchesMoved(const std::vector<Touch>& touches) {
    if (numberOfTouches() != 2 || m_startDistance <= 0)
        return;
    const double previous = m_scale;
    m_scale = m_scaleBase * currentDistance() / m_startDistance;
    const TimePoint time = touches.front().timestamp;
    const double dt = secondsBetween(m_lastTime, time);
    // Two moves with the same timestamp keep the earlier velocity instead of dividing by zero.
    if (dt > 0)
        m_velocity = (m_scale - previous) / dt;
    m_lastTime = time;
    QPointer<PinchGestureRecognizer> self(this);  // an action may delete it
    if (state() == State::Possible) {
        // Relative to the base: at scale 1, a distance of 100 must reach 105 or shrink to 95.
        if (std::abs(m_scale - m_scaleBase) >= kThreshold * m_scaleBase)
            setState(State::Began);
    } else {
        continueIfInProgress();
    }
    if (self)
        updateTracking();
}

void PinchGestureRecognizer::handleTouchesEnded(const std::vector<Touch>&) {
    QPointer<PinchGestureRecognizer> self(this);
    if (inProgress())
        setState(State::Ended);
    else if (state() == State::Possible && numberOfTouches() == 0)
        setState(State::Failed);
    if (self)
        updateTracking();
}

void PinchGestureRecognizer::handleReset() {
    m_tracking.reset();
    m_scale = 1;
    m_scaleBase = 1;
    m_startDistance = 0;
    m_velocity = 0;
}

}  // namespace os
