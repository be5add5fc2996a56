// ADTS frames of one AAC unit of a transport stream: a PES packet may carry
// several frames, which a recorded-lecture source hands over one by one.
#ifndef HALVIC_DFLVREADER_HLSADTS_H
#define HALVIC_DFLVREADER_HLSADTS_H

#include <cstdint>
#include <vector>

struct CAdtsFrame {
    uint32_t m_dwOffset = 0;
    uint32_t m_dwLength = 0;
};

// Appends the frames found in data (headers without CRC). A frame whose
// length runs past the data is dropped, never read past. 0 when the scan
// ended exactly at the data's end, else RV_ERROR_FAILURE (the frames found
// still stand).
int SplitAdtsFrames(const uint8_t* data, uint32_t length, std::vector<CAdtsFrame>& frames);

// 90 kHz ticks of one AAC frame (1024 samples) at the sampling rate of the
// ADTS header at data; 0 when data holds no usable header.
uint32_t AdtsFrameTicks90k(const uint8_t* data, uint32_t length);

#endif
