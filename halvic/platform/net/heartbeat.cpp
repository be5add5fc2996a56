#include "heartbeat.h"

#include <atomic>
#include <cstdint>

#include "logwrapper.h"
#include "threadmgr.h"
#include "threadwrapper.h"
#include "timesource.h"

namespace {

constexpr uint32_t kLateHeartMs = 100;
constexpr uint32_t kSlowPassMs = 500;

std::atomic<bool> s_beaten{false};
std::atomic<uint32_t> s_lastBeat{0};

} // namespace

void OPHeartBeat()
{
    // Without a thread manager there is no main thread to run.
    CThreadManager* manager = CThreadManager::Instance();
    if (!manager)
        return;
    uint32_t start = GetTickCount();
    if (s_beaten.exchange(true)) {
        uint32_t interval = start - s_lastBeat.load();
        if (interval > kLateHeartMs)
            UC_WARNING_TRACE("CAUTION1: heart interval " << interval);
    }
    s_lastBeat.store(start);

    CThreadWrapper* mainThread = manager->GetMainThread();
    if (mainThread)
        mainThread->HeartBeat();

    uint32_t end = GetTickCount();
    uint32_t spent = end - start;
    if (spent > kSlowPassMs)
        UC_WARNING_TRACE("OPHeartBeat spend too many time:" << spent);
    // The next interval is measured from the end of this pass.
    s_lastBeat.store(end);
}
