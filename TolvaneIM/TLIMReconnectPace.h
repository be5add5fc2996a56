#pragma once

#include "os/foundation/Clock.h"

#include <optional>

// How soon an IM socket that broke, or failed to open, is opened again. A
// connection that was joined and stayed up a while comes back at once; one
// that breaks again soon after, or does not open, waits 1, 2, 4 … up to 60
// seconds, so a server that keeps dropping its clients is not hammered.
// Times are os::clock's.
class TLIMReconnectPace {
public:
    static constexpr int kSteadySeconds = 30;
    static constexpr int kLongestSeconds = 60;

    // Starts afresh: the next reconnection comes at once.
    void reset();
    // The server confirmed the connection now.
    void joined();
    // The pause before the next opening; each call lengthens the one after,
    // unless the connection was joined at least kSteadySeconds ago.
    int takePauseSeconds();
    // What the next takePauseSeconds() would give, were nothing joined.
    int pendingPauseSeconds() const { return m_pauseSeconds; }

private:
    int m_pauseSeconds = 0;
    std::optional<os::TimePoint> m_joinedAt;
};
