/*
 * Holds the next pause as one number, which each take hands out and then doubles up to the limit.
 */
#include "TolvaneIM/TLIMReconnectPace.h"

#include <algorithm>

void TLIMReconnectPace::reset() {
    m_pauseSeconds = 0;
    m_joinedAt.reset();
}

void TLIMReconnectPace::joined() { m_joinedAt = os::clock::now(); }

int TLIMReconnectPace::takePauseSeconds() {
    if (m_joinedAt && os::clock::now() - *m_joinedAt >= os::seconds(kSteadySeconds))
        m_pauseSeconds = 0;
    m_joinedAt.reset();
    const int pause = m_pauseSeconds;
    // Without a steady connection, successive takes give 0, 1, 2, 4, 8, 16, 32, 60, 60.
    m_pauseSeconds = pause == 0 ? 1 : std::min(pause * 2, kLongestSeconds);
    return pause;
}
