#pragma once

#include <functional>
#include <source_location>
#include <string>

namespace tltest {

// Processes Qt events on the calling thread until `condition` holds or
// `timeoutMs` of real time passed (a safety bound, not a wait for a timer:
// it is generous, so a machine under load only slows a test, and only a
// failing one waits it out). True when the condition held.
bool waitUntil(std::function<bool()> condition, int timeoutMs = 30000);

// Delivers the events already posted, deferred deletions included, a few
// rounds deep (events that post events).
void drainEvents();
// Runs the app on the calling (main) thread until nothing more can happen by
// itself, for checks that something did not happen:
// - no HTTP request is in flight (on the wire, or its completion still to
//   run), so a reply on its way arrives first; a request the server holds
//   keeps the app busy until it is released;
// - no block is queued or running on a background queue;
// - a round of the main thread's events delivered nothing but its own
//   marker (deferred deletes included);
// - on the manual clock, no timer is left that has yet to fire: the clock is
//   advanced to each in turn (a repeating timer fires at least once).
// False when the app was still busy after `timeoutMs` of real time (a safety
// bound); `busy`, when given, then says with what.
bool runUntilIdle(int timeoutMs = 10000, std::string* busy = nullptr);

// runUntilIdle() for checks that nothing more happens: the test fails (at
// the caller's line) when the app does not come to rest.
void settle(std::source_location where = std::source_location::current());

// runUntilIdle() without moving the manual clock, for tests whose app keeps
// timers armed (a connection's ping, a login retry) that runUntilIdle()
// would run: returns once a whole pass finds no HTTP request in flight, no
// background block queued or running, and a round of the main thread's
// events delivers nothing, so work that comes in hops (a request, a store
// read on a queue, its answer on the main thread, the next request) has
// reached its end. False when the app was still busy after `timeoutMs` of
// real time; `busy`, when given, then says with what.
bool runUntilQuiet(int timeoutMs = 30000, std::string* busy = nullptr);

// runUntilQuiet(): the test fails (at the caller's line) when the app does
// not come to rest.
void quiet(std::source_location where = std::source_location::current());

}  // namespace tltest
