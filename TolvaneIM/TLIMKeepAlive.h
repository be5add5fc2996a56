#pragma once

#include <functional>
#include <memory>

namespace os {
class Timer;
}

// The ping rhythm of an IM socket: a ping after every full interval without
// sends, and a check `pongWaitSeconds` after each ping that calls `noPong`
// when no pong came. Both IM clients keep their socket alive this way, each
// with its own intervals. On the main thread; timers run on os::clock.
class TLIMKeepAlive {
public:
    TLIMKeepAlive(int pingIntervalSeconds, int pongWaitSeconds, std::function<void()> ping,
                  std::function<void()> noPong);
    ~TLIMKeepAlive();
    TLIMKeepAlive(const TLIMKeepAlive&) = delete;
    TLIMKeepAlive& operator=(const TLIMKeepAlive&) = delete;

    // (Re)starts the ping timer: the first ping one interval from now.
    void start();
    // A send counts as a sign of life: the next ping waits a full interval.
    void postpone();
    // A ping went out: the pong check starts (again) and waits for a pong.
    void pingSent();
    void pongReceived() { m_receivedPong = true; }
    // Stops pinging and drops the pending pong check.
    void stop();

    bool receivedPong() const { return m_receivedPong; }

private:
    int m_pingIntervalSeconds;
    int m_pongWaitSeconds;
    std::function<void()> m_ping;
    std::function<void()> m_noPong;
    std::shared_ptr<os::Timer> m_pingTimer;
    std::shared_ptr<os::Timer> m_pongCheck;
    bool m_receivedPong = false;
    // A handler that fires after this piece went away finds it expired.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
