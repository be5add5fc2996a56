#pragma once

#include "hvrtmppublish.h"

class HVPPlayerManager;

// The microphone publisher's sink: while the microphone is open the class's
// audio comes through it. Owned by the manager.
class HVPQuickSpeakerSink final : public IHvRtmpPublishSink {
public:
    explicit HVPQuickSpeakerSink(HVPPlayerManager& manager) : manager_(manager) {}
    ~HVPQuickSpeakerSink() override = default;

    void OnPublishInit(int nResult, uint8_t bIsAac) override;
    void OnPublishLeave(int nReason) override;
    void OnAudioData(const uint8_t* pData, int nLength, int nLevel) override;
    uint32_t GetAudioQueueLength() override;

private:
    HVPPlayerManager& manager_;
};
