// PCM level meters for the user interface and the two-stream mixer of the
// publisher.
#ifndef HALVIC_UNIDECODER_PUBLIC_FUNC_AUDIOLEVEL_H
#define HALVIC_UNIDECODER_PUBLIC_FUNC_AUDIOLEVEL_H

#include <cstdint>
#include <vector>

// Level 0 to 90 of 16-bit samples: the peak absolute value (at most 32767)
// divided by 1000, looked up in the volume table, times 10. 0 for no samples.
int CalcPcmVolumeLevel(const int16_t* pSamples, int nSampleCount);

// Level of a block of nLen bytes. 16 bits: the volume table entry of the
// peak (0 to 9); 8 bits: the square root of the sum of the squared signed
// bytes, divided by 20. 0 for no data or other sample sizes.
int CalcAudioLevel(const uint8_t* pData, int nLen, int nBits);

// The output buffer of one mixer, reused by MixPcm, with the mixer's running
// gain: each mixer keeps its own, so mixers on different threads do not
// disturb each other.
class CMixBuffer {
public:
    CMixBuffer() = default;
    CMixBuffer(const CMixBuffer&) = delete;
    CMixBuffer& operator=(const CMixBuffer&) = delete;

    uint8_t* GetData() { return m_buffer.data(); }
    int GetSize() const { return static_cast<int>(m_buffer.size()); }
    // The gain applied to the next 16-bit sample pair (1.0 at first).
    double GetGain() const { return m_gain; }

private:
    friend uint8_t* MixPcm(CMixBuffer*, const uint8_t*, const uint8_t*, int, int);

    std::vector<uint8_t> m_buffer;
    double m_gain = 1.0;
};

// Mixes two PCM blocks of nLen bytes each into the mix buffer (grown to nLen
// when smaller) and returns its bytes. 8 bits: a + b + 128 modulo 256 for
// each byte. 16 bits: the sum of each sample pair times the mixer's gain,
// clipped; a clipped sample lowers the gain so that it would just fit, and
// the gain then recovers by 1/32 of its distance to 1 per sample. A trailing
// odd byte of a 16-bit block is written as 0. Null for other sample sizes,
// a missing buffer or block, or a length of 0 or less.
uint8_t* MixPcm(CMixBuffer* pMix, const uint8_t* pStreamA, const uint8_t* pStreamB, int nLen, int nBits);

#endif
