#pragma once

#include "TolvaneIM/TLIMReconnectPace.h"

#include <functional>
#include <memory>

namespace os {
class Timer;
}

// When an IM socket that broke is opened again: after the pace's pause,
// at once on the next turn of the main loop when the pause is 0 (never from
// inside the socket's own event), otherwise by a timer on os::clock. Every
// connect round the owner starts drops a reconnection still pending from
// the round before. Main thread only; nothing fires after destruction.
class TLIMReconnection {
public:
    explicit TLIMReconnection(std::function<void()> reconnect);
    ~TLIMReconnection();
    TLIMReconnection(const TLIMReconnection&) = delete;
    TLIMReconnection& operator=(const TLIMReconnection&) = delete;

    // Starts afresh: the next reconnection comes at once.
    void resetPace() { m_pace.reset(); }
    // The server confirmed the connection now.
    void joined() { m_pace.joined(); }
    // A (re)connect or a leave: a reconnection scheduled before does not come.
    void newRound();
    // Calls the reconnect after the pace's pause.
    void schedule();
    // The pause the next schedule() would wait, were nothing joined.
    int pendingPauseSeconds() const { return m_pace.pendingPauseSeconds(); }

private:
    std::function<void()> m_reconnect;
    TLIMReconnectPace m_pace;
    std::shared_ptr<os::Timer> m_timer;
    int m_round = 0;
    // Queued calls that run after destruction find this expired.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
