/*
 * Folds the participant's flags and roll-call base into one word through a table of member
 * pointers and masks.
 */
#include "userstatus.h"

uint32_t GetUserStatusWord(const UserStatusRecord& status)
{
    struct FlagMask {
        uint8_t UserStatusRecord::*flag;
        uint32_t mask;
    };
    static constexpr FlagMask kMasks[] = {
        {&UserStatusRecord::bChatMuted, 0x80},   {&UserStatusRecord::bHandUp, 0x8000},
        {&UserStatusRecord::bAudioOpen, 0x800},  {&UserStatusRecord::bSpeakAudio, 0x1000},
        {&UserStatusRecord::bSpeakVideo, 0x0A},  {&UserStatusRecord::bReserved, 0x2000},
    };
    uint32_t word = status.dwBase;
    // For example, base 512 with bHandUp and bChatMuted set gives 0x200 | 0x8000 | 0x80 = 0x8280.
    for (const FlagMask& entry : kMasks) {
        if (status.*entry.flag)
            word |= entry.mask;
    }
    return word;
}
