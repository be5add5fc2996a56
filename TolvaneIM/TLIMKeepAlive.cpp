/*
 * Keeps two timers for one socket: a repeating one that calls the ping callback, and a single-shot
 * check that calls the no-pong callback if the pong flag is still false when it fires. The ping
 * timer does nothing but call its callback, so the check starts only when pingSent() is called.
 */
#include "TolvaneIM/TLIMKeepAlive.h"

#include "os/foundation/Timer.h"

TLIMKeepAlive::TLIMKeepAlive(int pingIntervalSeconds, int pongWaitSeconds, std::function<void()> ping,
                             std::function<void()> noPong)
    : m_pingIntervalSeconds(pingIntervalSeconds),
      m_pongWaitSeconds(pongWaitSeconds),
      m_ping(std::move(ping)),
      m_noPong(std::move(noPong)) {}

TLIMKeepAlive::~TLIMKeepAlive() { stop(); }

void TLIMKeepAlive::start() {
    if (m_pingTimer)
        m_pingTimer->cancel();
    std::weak_ptr<int> alive = m_alive;
    m_pingTimer = os::Timer::schedule(os::seconds(m_pingIntervalSeconds), os::seconds(m_pingIntervalSeconds), true,
                                      [this, alive] {
                                          if (!alive.expired())
                                              m_ping();
                                      });
}

// Does nothing before start() or after stop(), when there is no ping timer to move.
void TLIMKeepAlive::postpone() {
    if (m_pingTimer)
        m_pingTimer->arm(os::seconds(m_pingIntervalSeconds), os::seconds(m_pingIntervalSeconds), true);
}

void TLIMKeepAlive::pingSent() {
    // Cleared before the check is armed, so a pong to an earlier ping does not count for this one.
    m_receivedPong = false;
    if (!m_pongCheck) {
        std::weak_ptr<int> alive = m_alive;
        m_pongCheck = os::Timer::create();
        m_pongCheck->setHandler([this, alive] {
            if (!alive.expired() && !m_receivedPong)
                m_noPong();
        });
    }
    m_pongCheck->arm(os::seconds(m_pongWaitSeconds), os::seconds(m_pongWaitSeconds), false);
}

void TLIMKeepAlive::stop() {
    for (std::shared_ptr<os::Timer>* timer : {&m_pingTimer, &m_pongCheck}) {
        if (*timer) {
            (*timer)->cancel();
            // With the pointers null, a later pingSent() builds its check anew.
            timer->reset();
        }
    }
}
