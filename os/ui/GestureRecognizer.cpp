/*
 * Base logic for gesture recognisers: touch batches update the tracked fingers and the location,
 * then go to a subclass hook, which reports progress through setState. A change out of Possible
 * into Began or Ended passes three gates in setState: required recognisers, the should-begin
 * block, then the dispatch. applyState does the actual change, tells the dispatch, runs the
 * actions and notifies the recognisers that wait on this one. Those answer through
 * requirementFailed or requirementRecognized, so one change of state can run on through a chain of
 * recognisers.
 */
#include "os/ui/GestureRecognizer.h"

#include "os/ui/TouchDispatch.h"
#include "os/ui/View.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace os {

GestureRecognizer::GestureRecognizer(Action action) {
    // Empty functions are dropped here and in addTarget because applyState calls each stored
    // action without testing it, and calling an empty std::function throws.
    if (action)
        m_actions.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::setEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    // Cancelled is applied while m_enabled is still true, since applyState runs actions only for
    // an enabled recogniser; clearing the flag first would leave the targets without the
    // cancellation.
    if (!enabled && inProgress())
        applyState(State::Cancelled);
    m_enabled = enabled;
    if (!enabled)
        reset();
}

void GestureRecognizer::addTarget(Action action) {
    if (action)
        m_actions.push_back(std::move(action));
}

Point GestureRecognizer::locationInView(const View* view) const {
    return view ? view->convertPointFromView(m_locationInWindow, nullptr) : m_locationInWindow;
}

void GestureRecognizer::requireGestureRecognizerToFail(GestureRecognizer* other) {
    if (!other || other == this)
        return;
    // The link is kept on both sides: this list answers whether a result must be held, and the
    // other's m_dependents tells it whom to notify. Both hold QPointers, so a deleted recogniser
    // reads as null instead of dangling.
    m_requiredToFail.append(other);
    other->m_dependents.append(this);
}

bool GestureRecognizer::shouldReceiveTouch(const Touch& touch) {
    return !m_shouldReceiveTouch || m_shouldReceiveTouch(*this, touch);
}

// One consenting side is enough. Each block is asked with its own recogniser as the first
// argument.
bool GestureRecognizer::canRecognizeSimultaneouslyWith(GestureRecognizer& other) {
    if (m_shouldRecognizeSimultaneously && m_shouldRecognizeSimultaneously(*this, other))
        return true;
    return other.m_shouldRecognizeSimultaneously && other.m_shouldRecognizeSimultaneously(other, *this);
}

Point GestureRecognizer::centroid() const {
    // With no finger left the last location stands, which also avoids dividing by zero. Touches at
    // (10, 20) and (30, 40) give (20, 30).
    if (m_touches.empty())
        return m_locationInWindow;
    Point sum;
    for (const Touch& touch : m_touches) {
        sum.x += touch.locationInWindow.x;
        sum.y += touch.locationInWindow.y;
    }
    return {sum.x / double(m_touches.size()), sum.y / double(m_touches.size())};
}

void GestureRecognizer::track(const std::vector<Touch>& touches, bool remove) {
    for (const Touch& touch : touches) {
        // Fingers are matched by identifier, so a repeated touch replaces its old entry in place
        // and the order of first contact is kept.
        auto it = std::find_if(m_touches.begin(), m_touches.end(),
                               [&](const Touch& t) { return t.identifier == touch.identifier; });
        if (remove) {
            if (it != m_touches.end())
                m_touches.erase(it);
        } else if (it != m_touches.end()) {
            *it = touch;
        } else {
            m_touches.push_back(touch);
        }
    }
}

// Touches reach a recogniser only while it can still use them: not after
// it ended, failed or was cancelled, nor while it waits on another's failure.
void GestureRecognizer::touchesBegan(const std::vector<Touch>& touches) {
    if (!m_enabled || m_pendingState || m_state == State::Ended || m_state == State::Failed ||
        m_state == State::Cancelled)
        return;
    track(touches, false);
    m_locationInWindow = centroid();
    handleTouchesBegan(touches);
}

void GestureRecognizer::touchesMoved(const std::vector<Touch>& touches) {
    if (!m_enabled || m_pendingState || m_state == State::Ended || m_state == State::Failed ||
        m_state == State::Cancelled)
        return;
    track(touches, false);
    m_locationInWindow = centroid();
    handleTouchesMoved(touches);
}

void GestureRecognizer::touchesEnded(const std::vector<Touch>& touches) {
    if (!m_enabled || m_pendingState || m_state == State::Ended || m_state == State::Failed ||
        m_state == State::Cancelled)
        return;
    // The lifting fingers are first updated and counted in the centroid, and only then removed.
    // The location thus includes their final position, while the hook already sees just the
    // fingers still down.
    track(touches, false);
    m_locationInWindow = centroid();
    track(touches, true);
    handleTouchesEnded(touches);
}

void GestureRecognizer::touchesCancelled(const std::vector<Touch>& touches) {
    if (!m_enabled || m_pendingState || m_state == State::Ended || m_state == State::Failed ||
        m_state == State::Cancelled)
        return;
    track(touches, true);
    handleTouchesCancelled(touches);
}

void GestureRecognizer::handleTouchesBegan(const std::vector<Touch>&) {}
void GestureRecognizer::handleTouchesMoved(const std::vector<Touch>&) {}
void GestureRecognizer::handleTouchesEnded(const std::vector<Touch>&) {}
// Unlike the three empty hooks above, this default changes state: a gesture under way is Cancelled
// and reports it, one that never began just fails.
void GestureRecognizer::handleTouchesCancelled(const std::vector<Touch>&) {
    if (inProgress())
        setState(State::Cancelled);
    else if (m_state == State::Possible)
        setState(State::Failed);
}

void GestureRecognizer::continueIfInProgress() {
    if (inProgress())
        setState(State::Changed);
}

void GestureRecognizer::endOrFail() {
    if (inProgress())
        setState(State::Ended);
    else if (m_state == State::Possible)
        setState(State::Failed);
}

double GestureRecognizer::distanceBetween(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

double GestureRecognizer::secondsBetween(TimePoint from, TimePoint to) {
    return std::chrono::duration<double>(to - from).count();
}

// Goes straight to Possible without applyState, so no action runs and no dependent is told. The
// subclass hook comes last and sees the base state already cleared.
void GestureRecognizer::reset() {
    m_state = State::Possible;
    m_pendingState.reset();
    m_touches.clear();
    handleReset();
}

bool GestureRecognizer::requirementsPending() const {
    return std::any_of(m_requiredToFail.begin(), m_requiredToFail.end(), [](const QPointer<GestureRecognizer>& r) {
        // Only an enabled recogniser that is still Possible holds others back; deleted and
        // disabled ones do not count.
        return r && r->m_enabled && r->m_state == State::Possible;
    });
}

void GestureRecognizer::setState(State state) {
    const bool recognising = m_state == State::Possible && (state == State::Began || state == State::Ended);
    if (recognising) {
        if (requirementsPending()) {
            // Held until the required recognisers fail (or one recognises).
            m_pendingState = state;
            return;
        }
        // The block is asked only after the requirements are settled; a held result comes back
        // through setState and meets this question then.
        if (m_shouldBegin && !m_shouldBegin(*this)) {
            applyState(State::Failed);
            return;
        }
        if (m_dispatch && !m_dispatch->recognizerMayRecognize(this)) {
            applyState(State::Failed);
            return;
        }
    }
    applyState(state);
}

void GestureRecognizer::applyState(State state) {
    // Must be worked out before m_state is overwritten, as it depends on the old state. Began to
    // Ended is therefore not a second recognition.
    const bool recognised = m_state == State::Possible && (state == State::Began || state == State::Ended);
    m_state = state;
    m_pendingState.reset();
    // The dispatch or an action may delete this recogniser, so the guard is tested after each such
    // call before members are touched again.
    QPointer<GestureRecognizer> self(this);
    if (recognised && m_dispatch)
        m_dispatch->recognizerDidRecognize(this);
    if (!self)
        return;
    const bool reports = state == State::Began || state == State::Changed || state == State::Ended ||
                         state == State::Cancelled;
    if (reports && m_enabled) {
        const auto actions = m_actions;  // an action may add targets
        for (const Action& action : actions) {
            action(*this);
            if (!self)
                return;
        }
    }
    if (state == State::Failed || recognised)
        notifyDependents(state);
}

void GestureRecognizer::notifyDependents(State state) {
    // Iterates over a copy because a dependent may run actions that change the list.
    const auto dependents = m_dependents;
    for (const QPointer<GestureRecognizer>& dependent : dependents) {
        if (!dependent)
            continue;
        if (state == State::Failed)
            dependent->requirementFailed(this);
        else
            dependent->requirementRecognized(this);
    }
}

void GestureRecognizer::requirementFailed(GestureRecognizer*) {
    // With two requirements, the first failure leaves the result held while the second is still
    // Possible.
    if (!m_pendingState || requirementsPending())
        return;
    const State pending = *m_pendingState;
    m_pendingState.reset();
    setState(pending);
    // A discrete result held across the end of its touch sequence: nothing
    // will reset it, so it goes back to possible now.
    if (m_state == State::Ended && m_touches.empty() && (!m_dispatch || m_dispatch->activeTouchCount() == 0))
        reset();
}

void GestureRecognizer::requirementRecognized(GestureRecognizer*) {
    if (m_state == State::Possible) {
        // Read first, because applyState clears the pending state.
        const bool waiting = m_pendingState.has_value();
        applyState(State::Failed);
        if (waiting && (!m_dispatch || m_dispatch->activeTouchCount() == 0))
            reset();
    }
}

}  // namespace os
