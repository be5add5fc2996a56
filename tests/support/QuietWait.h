#pragma once

// For tests on the manual clock whose app keeps timers armed (a connection's
// ping, a login retry): runUntilIdle() would run them, so it never comes to
// rest or runs what the test means to hold back. Defined beside
// runUntilIdle() (tests/support/EventLoop.cpp), whose rest it shares.

#include <source_location>
#include <string>

namespace tltest {

// Runs the app on the calling (main) thread, without moving the manual
// clock, until a whole pass finds no HTTP request in flight, no background
// block queued or running, and a round of the main thread's events delivers
// nothing: work that comes in hops (a request, a store read on a queue, its
// answer on the main thread, the next request) has reached its end. False
// when the app was still busy after `timeoutMs` of real time (a safety
// bound); `busy`, when given, then says with what.
bool runUntilQuiet(int timeoutMs = 30000, std::string* busy = nullptr);

// runUntilQuiet(): the test fails (at the caller's line) when the app does
// not come to rest.
void quiet(std::source_location where = std::source_location::current());

}  // namespace tltest
