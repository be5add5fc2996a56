// The 7-byte ADTS header that an AAC decoder needs in front of each raw AAC
// frame taken from an FLV audio tag.
#ifndef HALVIC_FLASH1_TS_ADTSHEADER_H
#define HALVIC_FLASH1_TS_ADTSHEADER_H

#include <cstdint>

constexpr int kAdtsHeaderSize = 7;
// Largest raw frame an ADTS header can describe (13-bit frame length).
constexpr int kAdtsMaxRawFrame = 0x1FFF - kAdtsHeaderSize;

// From a 2-byte (MPEG-4) or 5-byte (MPEG-2, AAC LC) AudioSpecificConfig.
// ioLength holds the room in outHeader (at least 7). 1 when the header was
// written, 0 for a missing pointer, too little room, another configuration
// length, or a frame too long for the header.
int BuildAdtsHeader(uint8_t* outHeader, int* ioLength, const uint8_t* inConfig, int inConfigLength, int inRawLength);

#endif
