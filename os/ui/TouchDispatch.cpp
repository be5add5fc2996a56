/*
 * Routes finger input within one view tree to gesture recognisers and views. began() hit-tests
 * each finger and records it in m_touches with its view and the recognisers that accept it;
 * moved(), ended() and cancelled() update those records and ignore fingers that have none.
 * deliver() then calls the recognisers first and the views after them. m_sequence lists the
 * recognisers taking part since the first finger went down, and recognizerMayRecognize() and
 * recognizerDidRecognize() use it to settle rivalries and to take touches away from views.
 * Callbacks may delete objects, this dispatcher included, hence the QPointer checks.
 */
#include "os/ui/TouchDispatch.h"

#include "os/ui/GestureRecognizer.h"
#include "os/ui/TapGestureRecognizer.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace os {
namespace {

// Marks the dispatcher that forView() creates on a root without a window, so that later calls find
// the same one again.
const char* const kOwnDispatchName = "os-touch-dispatch";

// A recogniser in one of these states is finished and needs reset() before it can take part in a
// new sequence.
bool isTerminal(GestureRecognizer::State state) {
    return state == GestureRecognizer::State::Ended || state == GestureRecognizer::State::Failed ||
           state == GestureRecognizer::State::Cancelled;
}

// Hands touches of one phase to a recogniser or a view (both take the four calls).
template <typename Receiver>
void sendTouches(Receiver& receiver, Touch::Phase phase, const std::vector<Touch>& touches) {
    switch (phase) {
    case Touch::Phase::Began:
        receiver.touchesBegan(touches);
        break;
    case Touch::Phase::Moved:
    // Receivers have no call for a resting finger, so it is reported as a move.
    case Touch::Phase::Stationary:
        receiver.touchesMoved(touches);
        break;
    case Touch::Phase::Ended:
        receiver.touchesEnded(touches);
        break;
    case Touch::Phase::Cancelled:
        receiver.touchesCancelled(touches);
        break;
    }
}

// Covers a gesture that is under way; one that has already ended does not count and so does not
// block others.
bool isActive(GestureRecognizer::State state) {
    return state == GestureRecognizer::State::Began || state == GestureRecognizer::State::Changed;
}

}  // namespace

// As a QObject child of the root view, the dispatcher is deleted together with it.
TouchDispatch::TouchDispatch(View* root) : QObject(root), m_root(root) {}

TouchDispatch::~TouchDispatch() = default;

TouchDispatch* TouchDispatch::forView(View* view) {
    if (!view)
        return nullptr;
    if (Window* window = view->window())
        return window->touchDispatch();
    View* root = view;
    while (root->superview())
        root = root->superview();
    // Searches direct children only, so a dispatcher belonging to a view deeper in the tree is not
    // picked up by mistake.
    if (auto* own = root->findChild<TouchDispatch*>(QString::fromLatin1(kOwnDispatchName), Qt::FindDirectChildrenOnly))
        return own;
    auto* dispatch = new TouchDispatch(root);
    dispatch->setObjectName(QString::fromLatin1(kOwnDispatchName));
    return dispatch;
}

QList<QPointer<GestureRecognizer>> TouchDispatch::recognizersFor(View* view) const {
    QList<QPointer<GestureRecognizer>> list;
    // Walks from the touched view outwards and stops after the root, so recognisers on inner views
    // come first. deliver() relies on this order.
    for (View* v = view; v; v = v->superview()) {
        for (GestureRecognizer* recognizer : v->gestureRecognizers()) {
            if (recognizer->enabled())
                list.append(recognizer);
        }
        if (v == m_root)
            break;
    }
    return list;
}

int TouchDispatch::tapCountFor(Point location) {
    // m_lastTapTime is set when a finger lifts, so the interval runs from the last lift to this
    // press. A press soon after and near a tap with count 1 gives 2, the next one 3; too late or
    // too far away starts again at 1.
    const double since = std::chrono::duration<double>(clock::now() - m_lastTapTime).count();
    const bool near = std::hypot(location.x - m_lastTapLocation.x, location.y - m_lastTapLocation.y) <=
                      TapGestureRecognizer::kAllowableMovement;
    if (m_lastTapCount > 0 && near && since <= TapGestureRecognizer::kMaximumTapInterval)
        return m_lastTapCount + 1;
    return 1;
}

// Returns one entry per input in the same order, null where a finger hit no view.
std::vector<View*> TouchDispatch::began(const std::vector<Input>& inputs) {
    std::vector<View*> hits;
    if (!m_root)
        return std::vector<View*>(inputs.size(), nullptr);
    // A finger that is still down according to us lost its lift (its view
    // went away under the mouse grab): cancel it first.
    std::vector<int> stale;
    for (const Input& input : inputs) {
        if (m_touches.count(input.identifier))
            stale.push_back(input.identifier);
    }
    // Must come before the new records are made: storing a new one under the same identifier would
    // drop the old touch without its view and recognisers hearing of it.
    if (!stale.empty())
        cancelled(stale);

    // A finger added while others are down skips this and joins the running sequence.
    if (m_touches.empty()) {
        // A new sequence: recognisers left over from the last one start afresh.
        for (const QPointer<GestureRecognizer>& r : std::as_const(m_sequence)) {
            if (r && isTerminal(r->state()))
                r->reset();
        }
        // endSequenceIfIdle() leaves the list filled, so a recogniser that settles after the last
        // lift is still weighed against its rivals. It is emptied here, when the next sequence
        // starts.
        m_sequence.clear();
    }

    std::vector<int> ids;
    for (const Input& input : inputs) {
        View* hit = m_root->hitTest(input.location);
        hits.push_back(hit);
        // A finger that hits nothing gets no record, so its later moves and its lift are ignored.
        if (!hit)
            continue;
        Tracked tracked;
        tracked.touch.identifier = input.identifier;
        tracked.touch.phase = Touch::Phase::Began;
        tracked.touch.locationInWindow = input.location;
        tracked.touch.previousLocationInWindow = input.location;
        tracked.touch.tapCount = tapCountFor(input.location);
        tracked.touch.view = hit;
        tracked.touch.timestamp = clock::now();
        tracked.view = hit;
        for (const QPointer<GestureRecognizer>& r : recognizersFor(hit)) {
            // A recogniser that declines the touch stays out of this finger's list and hears
            // nothing more of it, though it may accept another finger.
            if (!r->shouldReceiveTouch(tracked.touch))
                continue;
            tracked.recognizers.append(r);
            // Several fingers can share a recogniser; it is listed once, so deliver() calls it
            // once per event.
            if (!m_sequence.contains(r))
                m_sequence.append(r);
        }
        m_touches[input.identifier] = tracked;
        ids.push_back(input.identifier);
    }
    // Delivered after all fingers are recorded, so two fingers landing together in one view reach
    // it as one call with two touches.
    if (!ids.empty())
        deliver(Touch::Phase::Began, ids);
    return hits;
}

std::vector<int> TouchDispatch::moveTouches(const std::vector<Input>& inputs, Touch::Phase phase) {
    std::vector<int> ids;
    for (const Input& input : inputs) {
        auto it = m_touches.find(input.identifier);
        if (it == m_touches.end())
            continue;
        Touch& touch = it->second.touch;
        // The old location must be saved before it is overwritten: a finger going from (10, 10) to
        // (14, 10) then shows a step of 4.
        touch.previousLocationInWindow = touch.locationInWindow;
        touch.locationInWindow = input.location;
        touch.phase = phase;
        touch.timestamp = clock::now();
        ids.push_back(input.identifier);
        // Kept for tapCountFor() at the next press. cancelled() does not pass through here, so a
        // cancelled touch never counts towards a double tap.
        if (phase == Touch::Phase::Ended) {
            m_lastTapLocation = input.location;
            m_lastTapTime = touch.timestamp;
            m_lastTapCount = touch.tapCount;
        }
    }
    return ids;
}

void TouchDispatch::moved(const std::vector<Input>& inputs) {
    const std::vector<int> ids = moveTouches(inputs, Touch::Phase::Moved);
    if (!ids.empty())
        deliver(Touch::Phase::Moved, ids);
}

void TouchDispatch::ended(const std::vector<Input>& inputs) {
    const std::vector<int> ids = moveTouches(inputs, Touch::Phase::Ended);
    if (ids.empty())
        return;
    // The records are erased only after delivery, because deliver() reads the touches from them,
    // as do the recognition checks a recogniser may call while it handles the lift.
    deliver(Touch::Phase::Ended, ids);
    for (int id : ids)
        m_touches.erase(id);
    endSequenceIfIdle();
}

void TouchDispatch::cancelled(const std::vector<int>& identifiers) {
    std::vector<int> ids;
    for (int id : identifiers) {
        auto it = m_touches.find(id);
        if (it == m_touches.end())
            continue;
        // Only phase and time change; the touch keeps its last known location.
        it->second.touch.phase = Touch::Phase::Cancelled;
        it->second.touch.timestamp = clock::now();
        ids.push_back(id);
    }
    if (ids.empty())
        return;
    deliver(Touch::Phase::Cancelled, ids);
    for (int id : ids)
        m_touches.erase(id);
    endSequenceIfIdle();
}

void TouchDispatch::endSequenceIfIdle() {
    // While one finger is still down, a finished recogniser keeps its final state and cannot start
    // over in the middle of the sequence.
    if (!m_touches.empty())
        return;
    for (const QPointer<GestureRecognizer>& r : std::as_const(m_sequence)) {
        // Recognisers that are not finished, such as one still in Possible, are left as they are.
        if (r && isTerminal(r->state()))
            r->reset();
    }
}

void TouchDispatch::deliver(Touch::Phase phase, const std::vector<int>& identifiers) {
    QPointer<TouchDispatch> self(this);
    // Recognisers first, in the order they joined (front-most view first).
    const auto sequence = m_sequence;
    for (const QPointer<GestureRecognizer>& recognizer : sequence) {
        if (!recognizer)
            continue;
        std::vector<Touch> touches;
        // Looked up afresh for each recogniser, since an earlier callback may have removed
        // records. Each one gets only the fingers it accepted, and none of them means no call.
        for (int id : identifiers) {
            auto it = m_touches.find(id);
            if (it != m_touches.end() && it->second.recognizers.contains(recognizer))
                touches.push_back(it->second.touch);
        }
        if (touches.empty())
            continue;
        // Set before the touches are sent, so the recogniser knows its dispatcher while it handles
        // them.
        recognizer->setDispatch(this);
        sendTouches(*recognizer, phase, touches);
        if (!self)
            return;
    }

    // Then the views, those whose touches no recogniser took.
    std::vector<std::pair<QPointer<View>, std::vector<Touch>>> byView;
    // Runs after the recognisers on purpose: if one of them recognises during this event,
    // recognizerDidRecognize() sets viewCancelled and the view no longer gets the touch.
    for (int id : identifiers) {
        auto it = m_touches.find(id);
        if (it == m_touches.end() || it->second.viewCancelled || !it->second.view)
            continue;
        // Groups the touches by view: with two fingers on one view and a third on another, the
        // first gets one call with two touches and the second one call with one.
        auto group = std::find_if(byView.begin(), byView.end(),
                                  [&](const auto& g) { return g.first == it->second.view; });
        if (group == byView.end())
            byView.push_back({it->second.view, {it->second.touch}});
        else
            group->second.push_back(it->second.touch);
    }
    for (auto& [view, touches] : byView) {
        if (!view)
            continue;
        sendTouches(*view, phase, touches);
        if (!self)
            return;
    }
}

bool TouchDispatch::recognizerMayRecognize(GestureRecognizer* recognizer) {
    // A recogniser outside the current sequence has no rivals or touches here to weigh, so it may
    // go ahead.
    if (!m_sequence.contains(recognizer))
        return true;
    // A rival already under way keeps the gesture unless both may run together.
    for (const QPointer<GestureRecognizer>& other : std::as_const(m_sequence)) {
        if (!other || other == recognizer || !isActive(other->state()))
            continue;
        if (!recognizer->canRecognizeSimultaneouslyWith(*other))
            return false;
    }
    // The views the touches began in may keep a superview's recogniser out.
    for (auto& [id, tracked] : m_touches) {
        if (!tracked.recognizers.contains(recognizer))
            continue;
        // Asks each view from the touched one up to the recogniser's own view, that one included,
        // because the test for it comes after the question. A single no is enough to refuse.
        for (View* v = tracked.view; v; v = v->superview()) {
            if (!v->gestureRecognizerShouldBegin(*recognizer))
                return false;
            if (v == recognizer->view())
                break;
        }
    }
    return true;
}

void TouchDispatch::recognizerDidRecognize(GestureRecognizer* recognizer) {
    if (!m_sequence.contains(recognizer))
        return;
    QPointer<TouchDispatch> self(this);
    // Rivals still possible lose.
    const auto sequence = m_sequence;
    for (const QPointer<GestureRecognizer>& other : sequence) {
        // Only rivals still in Possible are stopped; those that are active or finished keep their
        // state.
        if (!other || other == recognizer || other->state() != GestureRecognizer::State::Possible)
            continue;
        if (recognizer->canRecognizeSimultaneouslyWith(*other))
            continue;
        // One waiting for this recogniser's failure settles through its own rule.
        other->touchesCancelled({});
        if (!self)
            return;
    }
    if (!recognizer->cancelsTouchesInView())
        return;
    // The views under the recogniser lose their touches.
    std::vector<std::pair<QPointer<View>, std::vector<Touch>>> byView;
    for (auto& [id, tracked] : m_touches) {
        if (tracked.viewCancelled || !tracked.recognizers.contains(recognizer))
            continue;
        // Set before any view is called, so a second recogniser claiming the same finger does not
        // cancel it twice. Recognisers go on receiving the touch; only the view is cut off.
        tracked.viewCancelled = true;
        if (!tracked.view)
            continue;
        // The phase is changed on a copy, because the finger is still down and its record must not
        // read as cancelled.
        Touch touch = tracked.touch;
        touch.phase = Touch::Phase::Cancelled;
        auto group = std::find_if(byView.begin(), byView.end(), [&](const auto& g) { return g.first == tracked.view; });
        if (group == byView.end())
            byView.push_back({tracked.view, {touch}});
        else
            group->second.push_back(touch);
    }
    // The calls are made after the loop over m_touches, so a view's callback may change that map.
    for (auto& [view, touches] : byView) {
        if (view)
            view->touchesCancelled(touches);
        if (!self)
            return;
    }
}

}  // namespace os
