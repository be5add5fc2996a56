/*
 * Turns an AudioSpecificConfig and a raw frame length into the seven ADTS bytes. The checks all
 * come before the first write, so a 0 result leaves outHeader and ioLength as they were.
 */
#include "adtsheader.h"

#include <algorithm>

int BuildAdtsHeader(uint8_t* outHeader, int* ioLength, const uint8_t* inConfig, int inConfigLength, int inRawLength)
{
    if (!outHeader || !ioLength || !inConfig || *ioLength < kAdtsHeaderSize)
        return 0;
    if (inConfigLength != 2 && inConfigLength != 5)
        return 0;
    if (inRawLength < 0 || inRawLength > kAdtsMaxRawFrame)
        return 0;
    // The index straddles both bytes: config 0x12 0x10 gives (2 << 1) | 0 = 4, and below it
    // profile 2 - 1 = 1 with 2 channels.
    const int frequencyIndex = ((inConfig[0] & 0x07) << 1) | (inConfig[1] >> 7);
    int profile = 0;
    int channels = 0;
    uint8_t id = 0;
    if (inConfigLength == 2) {
        profile = ((inConfig[0] >> 3) - 1) & 0x03;
        channels = (inConfig[1] >> 3) & 0x07;
    } else {
        static const int kChannelCounts[] = {0, 1, 2, 3, 4, 5, 6, 8};
        const int configuration = (inConfig[1] >> 3) & 0x0F;
        profile = 1;
        channels = kChannelCounts[std::min(configuration, 7)] & 0x07;
        id = 1;
        *ioLength = kAdtsHeaderSize;
    }
    // The 13-bit length counts the header too and is split into 2, 8 and 3 bits: a raw frame of
    // 100 gives 107, stored as 0, 13 and 3.
    const int frameLength = inRawLength + kAdtsHeaderSize;
    outHeader[0] = 0xFF;
    outHeader[1] = static_cast<uint8_t>(0xF1 | (id << 3));
    outHeader[2] = static_cast<uint8_t>((profile << 6) | (frequencyIndex << 2) | (channels >> 2));
    outHeader[3] = static_cast<uint8_t>(((channels & 0x03) << 6) | (frameLength >> 11));
    outHeader[4] = static_cast<uint8_t>((frameLength >> 3) & 0xFF);
    outHeader[5] = static_cast<uint8_t>(((frameLength & 0x07) << 5) | 0x1F);
    outHeader[6] = 0xFC;
    return 1;
}
