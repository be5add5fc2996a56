#pragma once

#include "halvic/sdk/vod/downItem.h"

#include <memory>

namespace os {
class Timer;
}

// The core's environment for recorded lectures: initialises the core and
// runs its heartbeat, an os timer of 10 ms in the common run-loop mode (so
// playback goes on while a slider is dragged), kept for the rest of the
// process once started. Main thread.
class VodEvnManage {
public:
    static VodEvnManage& shareManage();

    // Initialises the core for recorded lectures (not live, default video
    // and audio, pages as SWF), then startBitHeart(). Before every play and
    // every download; the item is not otherwise used.
    void setVodEvn(const downItem& item);
    // Starts the heartbeat unless a running one exists: there is never more
    // than one.
    void startBitHeart();
    // One heartbeat of the core: its due timers and messages, and with them
    // its callbacks to the SDK.
    void bitHeart();
    // Stops the heartbeat; the core stays initialised. The next setVodEvn()
    // starts a new timer.
    void clearEnv();

    bool isBeating() const;

private:
    VodEvnManage() = default;
    std::shared_ptr<os::Timer> mBitHeart;
};
