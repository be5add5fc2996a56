/*
 * Computes the CRC a byte at a time from a 256-entry table, which the first call builds by
 * shifting each index through eight bits.
 */
#include "tscrc.h"

#include <array>

namespace {

std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[i] = c;
    }
    return table;
}

}  // namespace

uint32_t TsCrc32(const uint8_t* inData, size_t inLength, uint32_t inCrc)
{
    static const std::array<uint32_t, 256> table = MakeTable();
    // Passing an earlier result as inCrc continues the sum over data held in pieces.
    uint32_t crc = inCrc;
    for (size_t i = 0; i < inLength; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ inData[i]) & 0xFF];
    return crc;
}
