// Cells the RTMP live players of the process share: the sink of the player
// that joined last (decoded frames reach the SDK only through it), the
// decoder stop flag, the keep-alive probe and the status print time. The
// sink cell, the probe and the print time are touched on the core's main
// thread only; the stop flag is read on the decode threads.
#ifndef HALVIC_OFFLINEPLAY_RTMPPLAYER_SHARED_H
#define HALVIC_OFFLINEPLAY_RTMPPLAYER_SHARED_H

#include <atomic>
#include <cstdint>

class IRtmpPlayerSink;

struct RtmpPlayerShared {
    IRtmpPlayerSink* currentSink = nullptr;
    std::atomic<bool> decoderStopped{false};
    bool keepAliveSent = false;
    uint32_t keepAliveSentTick = 0;
    uint32_t nextPrintTick = 0;
    uint32_t lastPrintTick = 0;
};

RtmpPlayerShared& SharedRtmpPlayerState();

#endif
