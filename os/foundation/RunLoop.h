#pragma once

#include <functional>

namespace os {

// The main run loop's modes, as timers see them. A common-mode timer fires
// whatever the user does; a default-mode timer waits while the user tracks a
// gesture (a scroll view's drag or a pinch) and fires once when it ends,
// however many of its firings fell due meanwhile.
enum class RunLoopMode { Default, Common };

namespace runloop {

// Tracking is counted: every begin is matched by one end. Main thread.
void beginTracking();
void endTracking();
bool isTracking();

// Holds tracking for its lifetime.
class TrackingScope {
public:
    TrackingScope() { beginTracking(); }
    ~TrackingScope() { endTracking(); }
    TrackingScope(const TrackingScope&) = delete;
    TrackingScope& operator=(const TrackingScope&) = delete;
};

namespace detail {
// Runs `block` when tracking ends; a second block under the same key before
// then is dropped (the key's first one runs, once). Main thread.
void deferUntilTrackingEnds(const void* key, std::function<void()> block);
}  // namespace detail

}  // namespace runloop
}  // namespace os
