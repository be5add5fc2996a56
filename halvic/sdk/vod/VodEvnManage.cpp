#include "halvic/sdk/vod/VodEvnManage.h"

#include "offlineplay.h"
#include "os/foundation/Timer.h"

#include <chrono>

namespace {

constexpr auto kHeartbeat = std::chrono::milliseconds(10);

}  // namespace

VodEvnManage& VodEvnManage::shareManage()
{
    // Never destroyed: the heartbeat lasts as long as the process.
    static VodEvnManage* manage = new VodEvnManage();
    return *manage;
}

void VodEvnManage::setVodEvn(const downItem&)
{
    OPInit(0, 0, 0, 0, 1);
    startBitHeart();
}

void VodEvnManage::startBitHeart()
{
    if (isBeating())
        return;
    // Common mode: the lecture keeps playing while a slider is dragged.
    mBitHeart = os::Timer::schedule(kHeartbeat, kHeartbeat, true, [this] { bitHeart(); }, nullptr,
                                    os::RunLoopMode::Common);
}

void VodEvnManage::bitHeart() { OPHeartBeat(); }

void VodEvnManage::clearEnv()
{
    if (mBitHeart)
        mBitHeart->cancel();
    mBitHeart.reset();
}

bool VodEvnManage::isBeating() const { return mBitHeart && mBitHeart->isArmed(); }
