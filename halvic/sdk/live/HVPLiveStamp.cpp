/*
 * Hands out wall-clock stamps in microseconds, each greater than the one before.
 */
#include "halvic/sdk/live/HVPLiveStamp.h"

#include "os/foundation/Clock.h"

#include <atomic>
#include <chrono>

namespace hvlive {

int64_t nextMicrosecondStamp()
{
    static std::atomic<int64_t> last{0};
    const int64_t now =
        std::chrono::duration_cast<std::chrono::microseconds>(os::clock::wallNow().time_since_epoch()).count();
    int64_t previous = last.load();
    int64_t stamp = 0;
    do {
        // With the last stamp at 105 and the clock at 100 the result is 106. A failed exchange
        // reloads previous, so the choice is made again.
        stamp = now > previous ? now : previous + 1;
    } while (!last.compare_exchange_weak(previous, stamp));
    return stamp;
}

}  // namespace hvlive
