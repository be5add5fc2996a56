#pragma once

#include "os/ui/Touch.h"
#include "os/ui/TouchDispatch.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace os {

class View;

// The base of the gesture recognisers (tap, long press, pan, swipe, pinch).
// A recogniser is attached to one view, which owns it; the touch dispatch
// (os/ui/TouchDispatch.h) offers it the touches of that view and its
// descendants before the view itself sees them.
//
// Arbitration follows the phone's rules: the first recogniser of a touch
// sequence to recognise wins and the others still possible fail, unless a
// should-recognise-simultaneously block allows both; a recogniser that must
// wait for another to fail (requireGestureRecognizerToFail) holds its result
// until that one fails, and fails itself if the other recognises. When a
// recogniser recognises, the views under it get touchesCancelled (unless
// cancelsTouchesInView is off) and no further touches of the sequence.
class GestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    ~GestureRecognizer() override;

    View* view() const { return m_view; }
    State state() const { return m_state; }
    // A disabled recogniser takes no touches; disabling one mid-gesture cancels it.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    void addTarget(Action action);
    void removeAllTargets() { m_actions.clear(); }
    // Where the gesture is (the centroid of its touches), in `view`'s coordinates.
    Point locationInView(const View* view) const;
    // The fingers the recogniser tracks at the moment.
    int numberOfTouches() const { return int(m_touches.size()); }

    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }

    // Recognise only once `other` has failed (a single tap beside a double tap).
    void requireGestureRecognizerToFail(GestureRecognizer* other);

    // The delegate's questions, as blocks; unset means yes (no for simultaneous).
    using ShouldBegin = std::function<bool(GestureRecognizer&)>;
    using ShouldRecognizeSimultaneously = std::function<bool(GestureRecognizer&, GestureRecognizer& other)>;
    using ShouldReceiveTouch = std::function<bool(GestureRecognizer&, const Touch&)>;
    void setShouldBegin(ShouldBegin block) { m_shouldBegin = std::move(block); }
    void setShouldRecognizeSimultaneously(ShouldRecognizeSimultaneously block) {
        m_shouldRecognizeSimultaneously = std::move(block);
    }
    void setShouldReceiveTouch(ShouldReceiveTouch block) { m_shouldReceiveTouch = std::move(block); }
    bool shouldReceiveTouch(const Touch& touch);
    bool canRecognizeSimultaneouslyWith(GestureRecognizer& other);

    // Called by View::addGestureRecognizer / removeGestureRecognizer.
    void attachToView(View* view) { m_view = view; }

    // Touch input from the dispatch. Subclasses override the handle* hooks;
    // these keep the tracked touches and the location up to date first.
    void touchesBegan(const std::vector<Touch>& touches);
    void touchesMoved(const std::vector<Touch>& touches);
    void touchesEnded(const std::vector<Touch>& touches);
    void touchesCancelled(const std::vector<Touch>& touches);
    // Back to Possible once a gesture has ended, failed or been cancelled.
    void reset();
    // True while the recogniser holds a result until another one fails.
    bool isWaitingForFailure() const { return m_pendingState.has_value(); }

    // The dispatch delivering the current sequence (set by the dispatch).
    void setDispatch(TouchDispatch* dispatch) { m_dispatch = dispatch; }

protected:
    virtual void handleTouchesBegan(const std::vector<Touch>& touches);
    virtual void handleTouchesMoved(const std::vector<Touch>& touches);
    virtual void handleTouchesEnded(const std::vector<Touch>& touches);
    virtual void handleTouchesCancelled(const std::vector<Touch>& touches);
    // Subclass state to clear on reset.
    virtual void handleReset() {}

    // Moves to `state` (subject to arbitration when it recognises) and runs
    // the actions when the state reports a gesture.
    void setState(State state);
    void setLocation(Point locationInWindow) { m_locationInWindow = locationInWindow; }
    // The tracked touches by finger, in the order they began.
    const std::vector<Touch>& trackedTouches() const { return m_touches; }
    // The centroid of the tracked touches, in window coordinates.
    Point centroid() const;
    // Began or Changed: a continuous gesture under way.
    bool inProgress() const { return m_state == State::Began || m_state == State::Changed; }
    // A move of a continuous gesture: Changed while it is under way.
    void continueIfInProgress();
    // The last finger of a continuous gesture lifted: Ended when under way,
    // Failed when it never began.
    void endOrFail();

    // Touch counts are at least one finger.
    static int atLeastOneTouch(int touches) { return touches < 1 ? 1 : touches; }
    static double distanceBetween(Point a, Point b);
    static double secondsBetween(TimePoint from, TimePoint to);

private:
    void applyState(State state);
    void requirementFailed(GestureRecognizer* other);
    void requirementRecognized(GestureRecognizer* other);
    void notifyDependents(State state);
    bool requirementsPending() const;
    void track(const std::vector<Touch>& touches, bool remove);

    View* m_view = nullptr;
    State m_state = State::Possible;
    std::optional<State> m_pendingState;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    Point m_locationInWindow;
    std::vector<Touch> m_touches;
    std::vector<Action> m_actions;
    QList<QPointer<GestureRecognizer>> m_requiredToFail;
    QList<QPointer<GestureRecognizer>> m_dependents;
    ShouldBegin m_shouldBegin;
    ShouldRecognizeSimultaneously m_shouldRecognizeSimultaneously;
    ShouldReceiveTouch m_shouldReceiveTouch;
    QPointer<TouchDispatch> m_dispatch;
};

}  // namespace os
