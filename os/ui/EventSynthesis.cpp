/*
 * Turns calls such as a tap or a drag into touches fed to the TouchDispatch of a view's tree.
 * locate() finds that dispatch and converts the point, and the gesture functions then send began,
 * moved and ended with wait() between them. Identifiers tie the events of a finger together:
 * one-finger gestures use 0, the pinch 0 and 1, while press(), moveTo(), release() and cancel()
 * take the caller's, which must match from call to call.
 */
#include "os/ui/EventSynthesis.h"

#include "os/foundation/Clock.h"
#include "os/ui/TouchDispatch.h"
#include "os/ui/View.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <numbers>

namespace os::synth {
namespace {

// A null dispatch means the touches have nowhere to go; callers test it before they send.
struct Target {
    TouchDispatch* dispatch = nullptr;
    Point location;
};

Target locate(View* view, std::optional<Point> point) {
    Target t;
    if (!view)
        return t;
    t.dispatch = TouchDispatch::forView(view);
    const Point p = point ? *point : Point{view->bounds().midX(), view->bounds().midY()};
    // Into the root's coordinates (the dispatch's).
    t.location = view->convertPointToView(p, nullptr);
    return t;
}

}  // namespace

void wait(double s) {
    if (s <= 0)
        return;
    if (clock::isManual()) {
        // One advance covers the whole span, and the Qt event loop is not run from here.
        clock::advance(seconds(s));
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // Each pass handles events for up to 5 ms or until none are left, so timers and posted work
    // run while time passes. The span is cut to whole milliseconds.
    while (elapsed.elapsed() < qint64(s * 1000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

View* press(View* view, std::optional<Point> point, int identifier) {
    const Target t = locate(view, point);
    return t.dispatch ? t.dispatch->began(identifier, t.location) : nullptr;
}

void moveTo(View* view, Point point, int identifier) {
    const Target t = locate(view, point);
    if (t.dispatch)
        t.dispatch->moved(identifier, t.location);
}

void release(View* view, std::optional<Point> point, int identifier) {
    const Target t = locate(view, point);
    if (t.dispatch)
        t.dispatch->ended(identifier, t.location);
}

void cancel(View* view, int identifier) {
    if (TouchDispatch* dispatch = view ? TouchDispatch::forView(view) : nullptr)
        dispatch->cancelled({identifier});
}

View* tap(View* view, std::optional<Point> point, int tapCount) {
    // Located once, so a view that moves in response to the first tap does not shift where the
    // later ones land.
    const Target t = locate(view, point);
    if (!t.dispatch)
        return nullptr;
    View* hit = nullptr;
    // Each tap is held for 0.05 s with 0.1 s between taps, so three take 0.35 s. A count below 1
    // still gives one tap.
    for (int i = 0; i < std::max(1, tapCount); ++i) {
        if (i > 0)
            wait(0.1);
        View* down = t.dispatch->began(0, t.location);
        if (i == 0)
            hit = down;
        wait(0.05);
        t.dispatch->ended(0, t.location);
    }
    return hit;
}

View* longPress(View* view, std::optional<Point> point, double seconds) {
    const Target t = locate(view, point);
    if (!t.dispatch)
        return nullptr;
    View* hit = t.dispatch->began(0, t.location);
    wait(seconds);
    t.dispatch->ended(0, t.location);
    return hit;
}

View* pan(View* view, Point from, Point to, int steps, double seconds) {
    // Both ends are converted before the finger goes down, so a view that scrolls under it does
    // not bend the path.
    const Target start = locate(view, from);
    const Target end = locate(view, to);
    if (!start.dispatch)
        return nullptr;
    steps = std::max(1, steps);
    View* hit = start.dispatch->began(0, start.location);
    for (int i = 1; i <= steps; ++i) {
        wait(seconds / steps);
        // Even steps, the last one on the end point: from x 0 to 100 in 4 steps the moves go to
        // 25, 50, 75 and 100.
        const double f = double(i) / steps;
        start.dispatch->moved(0, {start.location.x + (end.location.x - start.location.x) * f,
                                  start.location.y + (end.location.y - start.location.y) * f});
    }
    start.dispatch->ended(0, end.location);
    return hit;
}

View* pinch(View* view, Point center, double startDistance, double endDistance, int steps, double seconds) {
    const Target c = locate(view, center);
    if (!c.dispatch)
        return nullptr;
    steps = std::max(1, steps);
    // The fingers lie level, half the distance to each side: 100 apart around x 200 puts finger 0
    // at 150 and finger 1 at 250.
    auto fingers = [&](double distance) {
        return std::vector<TouchDispatch::Input>{{0, {c.location.x - distance / 2, c.location.y}},
                                                 {1, {c.location.x + distance / 2, c.location.y}}};
    };
    View* hit = c.dispatch->began(fingers(startDistance)).front();
    for (int i = 1; i <= steps; ++i) {
        wait(seconds / steps);
        c.dispatch->moved(fingers(startDistance + (endDistance - startDistance) * double(i) / steps));
    }
    c.dispatch->ended(fingers(endDistance));
    return hit;
}

}  // namespace os::synth
