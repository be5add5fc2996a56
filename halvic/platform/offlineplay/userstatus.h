// The participant's status flags as the live players report them to the
// room, and the status word they send. The facade keeps the record across a
// change of inner player.
#ifndef HALVIC_OFFLINEPLAY_USERSTATUS_H
#define HALVIC_OFFLINEPLAY_USERSTATUS_H

#include <cstdint>

struct UserStatusRecord {
    uint8_t bChatMuted = 0;    // mask 0x80
    uint8_t bHandUp = 0;       // mask 0x8000
    uint8_t bAudioOpen = 0;    // mask 0x800
    uint8_t bSpeakAudio = 0;   // mask 0x1000
    uint8_t bSpeakVideo = 0;   // mask 0x0A
    uint8_t bReserved = 0;     // mask 0x2000, never set by the live players
    uint32_t dwBase = 0;       // roll-call state: 1024 asked, 512 answered, 1536 declined
};

// The base value OR-ed with the mask of every flag that is set.
uint32_t GetUserStatusWord(const UserStatusRecord& status);

#endif
