#pragma once

#include "os/ui/Touch.h"

#include <QObject>

#include <functional>
#include <vector>

namespace os {

class View;

// The base of the gesture recognisers (tap, long press, pan, swipe, pinch).
// A recogniser is attached to one view, which owns it; the window's touch
// dispatch offers it the touches of that view and its descendants before
// the view itself sees them.
class GestureRecognizer : public QObject {
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    ~GestureRecognizer() override;

    View* view() const { return m_view; }
    State state() const { return m_state; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void addTarget(Action action);
    // Where the gesture is, in `view`'s coordinates.
    Point locationInView(const View* view) const;

    // Called by View::addGestureRecognizer / removeGestureRecognizer.
    void attachToView(View* view) { m_view = view; }

    // Touch input from the window's dispatch.
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);
    // Back to Possible once a gesture has ended, failed or been cancelled.
    virtual void reset();

protected:
    // Moves to `state` and runs the actions when the state reports a gesture.
    void setState(State state);
    void setLocation(Point locationInWindow) { m_locationInWindow = locationInWindow; }

private:
    View* m_view = nullptr;
    State m_state = State::Possible;
    bool m_enabled = true;
    Point m_locationInWindow;
    std::vector<Action> m_actions;
};

}  // namespace os
