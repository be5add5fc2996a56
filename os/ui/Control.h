#pragma once

#include "os/ui/View.h"

#include <functional>
#include <vector>

namespace os {

// Control states (flags) and control events, as the phone framework
// names them.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

enum ControlEvent : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    // A drag crossed the control's edge inward, or outward.
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
    ControlEventAllTouchEvents = 0x00000FFF,
    ControlEventAllEditingEvents = 0x000F0000,
};

// A view that turns touches into control events (a button, a text field).
// Targets are functions; several may listen to the same events.
// Touches: a touch down highlights; lifting inside the control (its
// pointInside() area) sends TouchUpInside, outside TouchUpOutside. A
// disabled control ignores the touches it gets (they do not reach the
// views behind it).
class Control : public View {
    Q_OBJECT
public:
    using Action = std::function<void(Control& sender)>;
    using Token = int;

    explicit Control(const Rect& frame = {});

    bool enabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool selected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool highlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    // The current state flags.
    unsigned state() const;

    Token addTarget(Action action, unsigned events);
    void removeTarget(Token token);
    void removeAllTargets();
    // Events some target listens to.
    unsigned allControlEvents() const;
    // Runs the actions of targets listening to any of `events`, in the
    // order they were added (the button's tap from code or a test).
    void sendActionsForControlEvents(unsigned events);

    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    // A control's own tap wins over tap recognisers of the views around it.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

protected:
    // Called whenever enabled, selected or highlighted changed.
    virtual void stateDidChange() {}

private:
    struct Target {
        Token token;
        unsigned events;
        Action action;
    };
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    // Whether the tracked touch was inside at its last move.
    bool m_trackingInside = false;
    Token m_nextToken = 1;
    std::vector<Target> m_targets;
};

}  // namespace os
