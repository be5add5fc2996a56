#pragma once

#include <functional>

namespace tltest {

// Processes Qt events on the calling thread until `condition` holds or
// `timeoutMs` of real time passed (a safety bound, not a wait for a timer).
// True when the condition held.
bool waitUntil(std::function<bool()> condition, int timeoutMs = 5000);

// Delivers the events already posted, deferred deletions included, a few
// rounds deep (events that post events).
void drainEvents();

}  // namespace tltest
