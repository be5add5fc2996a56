#pragma once

#include "os/ui/Geometry.h"

#include <optional>

namespace os {

class View;

// Synthetic input for tests, sent through the real touch dispatch of the
// view's tree (hit test, gesture recognisers first, then the views' touch
// methods), so that what a test taps is what a user would have hit: a
// hidden, transparent or covered view does not get the touch.
//
// Points are in `view`'s coordinates; the default is the view's centre.
// Each returns the view the (first) touch went down in, or null when
// nothing took it. Time between the events runs on os::clock: with the
// manual clock the functions advance it themselves; with the system clock
// they process events while the real time passes.
namespace synth {

View* tap(View* view, std::optional<Point> point = {}, int tapCount = 1);
// A finger held `seconds` (default just over a long press) and lifted.
View* longPress(View* view, std::optional<Point> point = {}, double seconds = 0.6);
// A drag from `from` to `to` in `steps` moves over `seconds`, then a lift.
View* pan(View* view, Point from, Point to, int steps = 10, double seconds = 0.3);
// Two fingers around `center`, `startDistance` apart, ending `endDistance` apart.
View* pinch(View* view, Point center, double startDistance, double endDistance, int steps = 10, double seconds = 0.3);

// Lower-level: a finger held down until release() (for tests that look at
// the state in between).
View* press(View* view, std::optional<Point> point = {}, int identifier = 0);
void moveTo(View* view, Point point, int identifier = 0);
void release(View* view, std::optional<Point> point = {}, int identifier = 0);
void cancel(View* view, int identifier = 0);

// Lets `seconds` pass on os::clock the way the functions above do.
void wait(double seconds);

}  // namespace synth
}  // namespace os
