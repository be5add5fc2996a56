/*
 * Turns the touches a view receives into control events and runs the actions registered for them.
 * A touch down starts tracking; moves and the lift are then tested against the control's area, and
 * without tracking they do nothing. The state setters return early when the value stays the same;
 * otherwise they store it and call stateDidChange() and update().
 */
#include "os/ui/Control.h"

#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/Touch.h"

#include <QPointer>

namespace os {

Control::Control(const Rect& frame) : View(frame) {}

void Control::setEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Cleared directly rather than through setHighlighted(), so that disabling a highlighted
    // control calls stateDidChange() once, with both flags already final.
    if (!enabled)
        m_highlighted = false;
    stateDidChange();
    update();
}

void Control::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateDidChange();
    update();
}

void Control::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
    update();
}

// The flags add up: a control both highlighted (1) and selected (4) gives 5.
unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (m_highlighted)
        s |= ControlStateHighlighted;
    if (!m_enabled)
        s |= ControlStateDisabled;
    if (m_selected)
        s |= ControlStateSelected;
    return s;
}

Control::Token Control::addTarget(Action action, unsigned events) {
    // Tokens count up and are not reused after a removal, so an old token cannot remove a newer
    // target.
    const Token token = m_nextToken++;
    m_targets.push_back({token, events, std::move(action)});
    return token;
}

void Control::removeTarget(Token token) {
    std::erase_if(m_targets, [token](const Target& t) { return t.token == token; });
}

void Control::removeAllTargets() { m_targets.clear(); }

unsigned Control::allControlEvents() const {
    unsigned events = 0;
    for (const Target& t : m_targets)
        events |= t.events;
    return events;
}

void Control::sendActionsForControlEvents(unsigned events) {
    // Actions may remove targets or delete the control: run a copy and stop
    // once the control is gone.
    const std::vector<Target> targets = m_targets;
    // Because the copy is what runs, a target removed by an earlier action still runs in this
    // pass, and one added waits for the next event.
    QPointer<Control> self(this);
    for (const Target& t : targets) {
        if (!self)
            return;
        if ((t.events & events) && t.action)
            t.action(*this);
    }
}

namespace {

bool touchInside(const Control& control, const std::vector<Touch>& touches) {
    // An empty touch list counts as outside, so a lift without touches sends TouchUpOutside.
    if (touches.empty())
        return false;
    return control.pointInside(touches.front().locationInView(&control));
}

}  // namespace

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    const bool tapOfAnotherView = recognizer.view() != this && qobject_cast<TapGestureRecognizer*>(&recognizer);
    return !tapOfAnotherView && View::gestureRecognizerShouldBegin(recognizer);
}

void Control::touchesBegan(const std::vector<Touch>&) {
    if (!m_enabled)
        return;
    m_tracking = true;
    m_trackingInside = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown);
}

void Control::touchesMoved(const std::vector<Touch>& touches) {
    if (!m_tracking)
        return;
    const bool inside = touchInside(*this, touches);
    const bool crossed = inside != m_trackingInside;
    m_trackingInside = inside;
    setHighlighted(inside);
    unsigned events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Leaving the control sends DragOutside and DragExit in one call (8 | 32 = 40), so a target
    // listening to both runs once.
    if (crossed)
        events |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const std::vector<Touch>& touches) {
    if (!m_tracking)
        return;
    // Tracking and highlight are reset before the actions run, since an action may delete the
    // control.
    m_tracking = false;
    const bool inside = touchInside(*this, touches);
    setHighlighted(false);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const std::vector<Touch>&) {
    if (!m_tracking)
        return;
    m_tracking = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

}  // namespace os
