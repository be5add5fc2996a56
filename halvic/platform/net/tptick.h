// Tick counts wrap: a mark is reached by the signed distance, not by "<".
#ifndef HALVIC_NET_TPTICK_H
#define HALVIC_NET_TPTICK_H

#include <cstdint>

// true when a is at or after b on the tick count.
inline bool TickReached(uint32_t inNow, uint32_t inMark)
{
    return static_cast<int32_t>(inNow - inMark) >= 0;
}

#endif
