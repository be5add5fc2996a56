// CRC-32 as MPEG-2 sections carry it (polynomial 0x04C11DB7, most significant
// bit first, initial value 0xFFFFFFFF, no final inversion). Run over a whole
// section including its CRC field, a good section gives 0.
#ifndef HALVIC_FLASH1_TS_TSCRC_H
#define HALVIC_FLASH1_TS_TSCRC_H

#include <cstddef>
#include <cstdint>

uint32_t TsCrc32(const uint8_t* inData, size_t inLength, uint32_t inCrc = 0xFFFFFFFFu);

#endif
