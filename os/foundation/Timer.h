#pragma once

#include "Clock.h"
#include "RunLoop.h"

#include <functional>
#include <memory>

namespace os {

class Queue;

// A one-shot or repeating timer on os::clock, whose handler runs on a queue
// (the main queue unless another is given). Like a dispatch timer source it
// can be re-armed with new values and cancelled from any thread. Dropping
// the last reference cancels it. Repeat intervals are at least 1 ms. The
// queue must outlive the timer. Timers run in the common modes unless
// created for the default mode (RunLoop.h), which only main-queue timers heed.
class Timer {
public:
    using Handler = std::function<void()>;

    // Created disarmed; arm() starts it.
    static std::shared_ptr<Timer> create(Queue* queue = nullptr, RunLoopMode mode = RunLoopMode::Common);
    // Shorthand: create, set the handler and arm.
    static std::shared_ptr<Timer> schedule(Duration delay, Duration interval, bool repeats,
                                           Handler handler, Queue* queue = nullptr,
                                           RunLoopMode mode = RunLoopMode::Common);

    virtual ~Timer() = default;
    virtual void setHandler(Handler handler) = 0;
    // First firing `delay` from now, then every `interval` while `repeats`.
    virtual void arm(Duration delay, Duration interval, bool repeats) = 0;
    // No firing after cancel() returns (a handler already running completes).
    virtual void cancel() = 0;
    virtual bool isArmed() const = 0;
    virtual Queue* queue() const = 0;
};

// Runs `block` on `queue` (main by default) once `delay` has passed on os::clock.
void dispatchAfter(Duration delay, std::function<void()> block, Queue* queue = nullptr);

}  // namespace os
