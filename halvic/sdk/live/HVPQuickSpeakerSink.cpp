/*
 * Passes the publisher's audio to the manager for playback, then to the delegate, and answers the
 * publisher's queue query from the manager's audio queue.
 */
#include "halvic/sdk/live/HVPQuickSpeakerSink.h"

#include "halvic/sdk/live/HVPPlayerManager.h"

void HVPQuickSpeakerSink::OnPublishInit(int, uint8_t) {}

void HVPQuickSpeakerSink::OnPublishLeave(int) {}

void HVPQuickSpeakerSink::OnAudioData(const uint8_t* pData, int nLength, int nLevel)
{
    HVPPlayerManager::CallbackScope scope(manager_);
    // A negative length counts as 0; cast straight to unsigned, -1 would become 4294967295.
    const uint32_t length = nLength > 0 ? static_cast<uint32_t>(nLength) : 0;
    manager_.playAudio(pData, length);
    manager_.tell(HVPPlayerManagerDelegate::Method::didReceiveAudioData, [&](auto& d) {
        d.didReceiveAudioData(manager_, pData, length, static_cast<uint32_t>(nLevel));
    });
}

uint32_t HVPQuickSpeakerSink::GetAudioQueueLength()
{
    const int32_t length = manager_.audioQueueLength();
    return length > 0 ? static_cast<uint32_t>(length) : 0;
}
