/*
 * Turns touch events into state changes for two gestures, quick taps and a long press. The tap
 * side counts fingers and finished taps, and runs its timer only in the pause between taps. The
 * long press arms its timer once enough fingers are down and begins when it fires. Both timer
 * handlers hold a QPointer, so firing after the recognizer is gone does nothing, and handleReset
 * stops the timers and clears the tap counts.
 */
#include "os/ui/TapGestureRecognizer.h"

#include <QPointer>

namespace os {

TapGestureRecognizer::TapGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {}

TapGestureRecognizer::~TapGestureRecognizer() {
    if (m_nextTapTimer)
        m_nextTapTimer->cancel();
}

// Only a gesture still in Possible becomes Failed; in other states the call just stops the timer.
void TapGestureRecognizer::fail() {
    if (m_nextTapTimer)
        m_nextTapTimer->cancel();
    if (state() == State::Possible)
        setState(State::Failed);
}

void TapGestureRecognizer::handleTouchesBegan(const std::vector<Touch>& touches) {
    if (m_nextTapTimer)
        m_nextTapTimer->cancel();
    for (const Touch& touch : touches) {
        // The first finger of the first tap sets the point for the entire multi-tap; it stays
        // until handleReset.
        if (!m_startSet) {
            m_start = touch.locationInWindow;
            m_startSet = true;
        } else if (distanceBetween(touch.locationInWindow, m_start) > kAllowableMovement && m_fingersDown == 0) {
            // The next tap of a multi-tap must come down where the first did.
            fail();
            return;
        }
    }
    m_fingersDown += int(touches.size());
    // Keeps the peak, since fingers may land one by one: for a two-finger tap the count goes 1,
    // then 2.
    m_fingersSeen = std::max(m_fingersSeen, m_fingersDown);
    if (m_fingersDown > m_touchesRequired)
        fail();
}

void TapGestureRecognizer::handleTouchesMoved(const std::vector<Touch>& touches) {
    for (const Touch& touch : touches) {
        if (touch.identifier == trackedTouches().front().identifier &&
            distanceBetween(touch.locationInWindow, m_start) > kAllowableMovement) {
            fail();
            return;
        }
    }
}

void TapGestureRecognizer::handleTouchesEnded(const std::vector<Touch>& touches) {
    m_fingersDown = std::max(0, m_fingersDown - int(touches.size()));
    if (m_fingersDown > 0)
        return;
    // Judged once the last finger is up. Too many fingers failed on landing, so this catches too
    // few, such as one finger when two are required.
    if (m_fingersSeen != m_touchesRequired) {
        fail();
        return;
    }
    // The next tap counts its fingers afresh, while m_tapsDone and m_start carry over.
    m_fingersSeen = 0;
    ++m_tapsDone;
    if (m_tapsDone >= m_tapsRequired) {
        setState(State::Ended);
        return;
    }
    // Wait for the next tap; too long a pause fails the gesture.
    QPointer<TapGestureRecognizer> self(this);
    if (!m_nextTapTimer)
        m_nextTapTimer = Timer::create();
    m_nextTapTimer->setHandler([self] {
        if (self)
            self->fail();
    });
    m_nextTapTimer->arm(seconds(kMaximumTapInterval), Duration::zero(), false);
}

void TapGestureRecognizer::handleTouchesCancelled(const std::vector<Touch>&) { fail(); }

void TapGestureRecognizer::handleReset() {
    if (m_nextTapTimer)
        m_nextTapTimer->cancel();
    m_tapsDone = 0;
    m_fingersDown = 0;
    m_fingersSeen = 0;
    m_startSet = false;
}

LongPressGestureRecognizer::LongPressGestureRecognizer(Action action) : GestureRecognizer(std::move(action)) {}

LongPressGestureRecognizer::~LongPressGestureRecognizer() {
    if (m_pressTimer)
        m_pressTimer->cancel();
}

void LongPressGestureRecognizer::handleTouchesBegan(const std::vector<Touch>&) {
    if (state() != State::Possible)
        return;
    if (numberOfTouches() > m_touchesRequired) {
        if (m_pressTimer)
            m_pressTimer->cancel();
        setState(State::Failed);
        return;
    }
    if (numberOfTouches() < m_touchesRequired)
        return;
    // Taken only when the last required finger lands, so bringing the fingers down one after
    // another does not count as movement.
    m_start = centroid();
    QPointer<LongPressGestureRecognizer> self(this);
    if (!m_pressTimer)
        m_pressTimer = Timer::create();
    m_pressTimer->setHandler([self] {
        if (self)
            self->pressTimeUp();
    });
    m_pressTimer->arm(seconds(m_minimumPressDuration), Duration::zero(), false);
}

void LongPressGestureRecognizer::pressTimeUp() {
    if (state() == State::Possible && numberOfTouches() == m_touchesRequired)
        setState(State::Began);
}

void LongPressGestureRecognizer::handleTouchesMoved(const std::vector<Touch>&) {
    if (state() == State::Possible) {
        if (distanceBetween(centroid(), m_start) > m_allowableMovement) {
            m_pressTimer->cancel();
            setState(State::Failed);
        }
        return;
    }
    // Once the press has begun, m_allowableMovement no longer limits how far the fingers travel.
    continueIfInProgress();
}

void LongPressGestureRecognizer::handleTouchesEnded(const std::vector<Touch>&) {
    if (m_pressTimer)
        m_pressTimer->cancel();
    endOrFail();
}

void LongPressGestureRecognizer::handleTouchesCancelled(const std::vector<Touch>& touches) {
    if (m_pressTimer)
        m_pressTimer->cancel();
    GestureRecognizer::handleTouchesCancelled(touches);
}

// m_start needs no clearing, as the next press sets it before arming the timer.
void LongPressGestureRecognizer::handleReset() {
    if (m_pressTimer)
        m_pressTimer->cancel();
}

}  // namespace os
