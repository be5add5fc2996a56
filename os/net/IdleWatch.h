#pragma once

#include "os/foundation/Clock.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace os {
class Timer;
}

namespace os::net::detail {

// Something that fails when nothing moves for its bound: a running request.
class IdleWatched {
public:
    virtual ~IdleWatched() = default;
    // Its bound passed since `idleSince`; it is no longer watched.
    virtual void idleTimedOut() = 0;

    os::TimePoint idleSince{};  // the last time data moved (os::clock)
    os::Duration idleBound{};

private:
    friend class IdleWatch;
    static constexpr std::size_t kUnwatched = std::size_t(-1);
    std::size_t watchIndex_ = kUnwatched;
};

// The idle bounds of every running request on one os::Timer, armed no later
// than the earliest of them and looked at again when it fires: a timer made,
// armed and cancelled per request cost a good part of a small request. A
// request that ends leaves the timer as it was while others run (it may fire
// early, then aims at the earliest bound left); it is cancelled when nothing
// is watched, so no firing stays pending for requests that ended. Main
// thread only.
class IdleWatch {
public:
    static IdleWatch& main();

    // `watched` (with its idleSince and idleBound set) until unwatch() or
    // its time-out; a later idleSince is seen when the timer fires.
    void watch(IdleWatched& watched);
    void unwatch(IdleWatched& watched);

private:
    IdleWatch() = default;
    void onTimer();
    void armFor(os::TimePoint deadline);

    std::vector<IdleWatched*> watched_;
    std::shared_ptr<os::Timer> timer_;
    std::optional<os::TimePoint> armedFor_;
};

}  // namespace os::net::detail
