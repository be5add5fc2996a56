#include "userstatus.h"

uint32_t GetUserStatusWord(const UserStatusRecord& status)
{
    uint32_t word = status.dwBase;
    if (status.bChatMuted)
        word |= 0x80;
    if (status.bHandUp)
        word |= 0x8000;
    if (status.bAudioOpen)
        word |= 0x800;
    if (status.bSpeakAudio)
        word |= 0x1000;
    if (status.bSpeakVideo)
        word |= 0x0A;
    if (status.bReserved)
        word |= 0x2000;
    return word;
}
