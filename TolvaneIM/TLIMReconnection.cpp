/*
 * Turns a request to reconnect into a later call of the callback, queued on the main loop or set
 * on a timer that is reused.
 */
#include "TolvaneIM/TLIMReconnection.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Timer.h"

TLIMReconnection::TLIMReconnection(std::function<void()> reconnect) : m_reconnect(std::move(reconnect)) {}

TLIMReconnection::~TLIMReconnection() {
    if (m_timer)
        m_timer->cancel();
}

void TLIMReconnection::newRound() {
    // A call already queued on the main loop is not cancelled here; it carries the old round
    // number and drops itself when it runs.
    ++m_round;
    if (m_timer)
        m_timer->cancel();
}

void TLIMReconnection::schedule() {
    const int pause = m_pace.takePauseSeconds();
    std::weak_ptr<int> alive = m_alive;
    auto fire = [this, alive, round = m_round] {
        if (!alive.expired() && round == m_round)
            m_reconnect();
    };
    if (pause == 0) {
        os::dispatchMain(std::move(fire));
        return;
    }
    if (!m_timer)
        m_timer = os::Timer::create();
    m_timer->setHandler(std::move(fire));
    m_timer->arm(os::seconds(pause), os::seconds(pause), false);
}
