/*
 * Measures the level of PCM blocks and mixes two streams into one. Both 16-bit meters take their
 * result from PeakTableEntry and differ only in scale. MixPcm keeps its output and running gain in
 * the caller's CMixBuffer, so the blocks of one 16-bit mix must be passed in order with the same
 * object.
 */
#include "audiolevel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Index: peak / 1000.
constexpr int kVolumeTable[33] = {0, 1, 2, 3, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 7, 7,
                                  7, 7, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

// Copied bytewise because the data may start at an odd address; the sample is read in the
// machine's byte order.
int16_t LoadSample(const uint8_t* p)
{
    int16_t s;
    std::memcpy(&s, p, sizeof s);
    return s;
}

// A peak of 12345 gives index 12 and so entry 6; the highest peak, 32767, gives index 32, the last
// entry.
int PeakTableEntry(const uint8_t* pData, int nSamples)
{
    int peak = 0;
    int i = 0;
#if defined(__SSE2__)
    // Eight samples at a time; the saturating negation makes -32768 read as
    // 32767, where the peak is capped anyway.
    __m128i peaks = _mm_setzero_si128();
    for (; i + 8 <= nSamples; i += 8) {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pData + 2 * i));
        peaks = _mm_max_epi16(peaks, _mm_max_epi16(samples, _mm_subs_epi16(_mm_setzero_si128(), samples)));
    }
    // Folds the eight lanes into the lowest by halves: shifts of 8, 4 and 2 bytes compare 4, 2 and
    // 1 lanes. The zeros shifted in cannot win, as no lane is below 0.
    peaks = _mm_max_epi16(peaks, _mm_srli_si128(peaks, 8));
    peaks = _mm_max_epi16(peaks, _mm_srli_si128(peaks, 4));
    peaks = _mm_max_epi16(peaks, _mm_srli_si128(peaks, 2));
    // The cast drops the neighbouring lane, which fills the upper half of the 32-bit value.
    peak = static_cast<int16_t>(_mm_cvtsi128_si32(peaks));
#endif
    // Takes the samples left over from the blocks of eight, or all of them without SSE2.
    for (; i < nSamples; ++i) {
        const int magnitude = std::abs(static_cast<int>(LoadSample(pData + 2 * i)));
        if (magnitude > peak)
            peak = magnitude;
    }
    if (peak > 32767)
        peak = 32767;
    return kVolumeTable[peak / 1000];
}

}  // namespace

int CalcPcmVolumeLevel(const int16_t* pSamples, int nSampleCount)
{
    if (!pSamples || nSampleCount <= 0)
        return 0;
    return PeakTableEntry(reinterpret_cast<const uint8_t*>(pSamples), nSampleCount) * 10;
}

int CalcAudioLevel(const uint8_t* pData, int nLen, int nBits)
{
    if (!pData || nLen <= 0)
        return 0;
    if (nBits == 16)
        return PeakTableEntry(pData, nLen / 2);
    if (nBits == 8) {
        double sum = 0;
        for (int i = 0; i < nLen; ++i) {
            const double v = static_cast<int8_t>(pData[i]);
            sum += v * v;
        }
        // The sum is not divided by the count, so longer blocks read higher: 100 bytes of value 40
        // give a root of 400 and level 20.
        return static_cast<int>(std::sqrt(sum) / 20);
    }
    return 0;
}

uint8_t* MixPcm(CMixBuffer* pMix, const uint8_t* pStreamA, const uint8_t* pStreamB, int nLen, int nBits)
{
    if (!pMix || !pStreamA || !pStreamB || nLen <= 0 || (nBits != 16 && nBits != 8))
        return nullptr;
    // Grows only, so GetSize may exceed nLen. The returned pointer belongs to pMix, and the next
    // call overwrites its bytes.
    if (pMix->m_buffer.size() < static_cast<size_t>(nLen))
        pMix->m_buffer.resize(static_cast<size_t>(nLen));
    uint8_t* out = pMix->m_buffer.data();

    if (nBits == 8) {
        for (int i = 0; i < nLen; ++i)
            out[i] = static_cast<uint8_t>(pStreamA[i] + pStreamB[i] + 128);
        return out;
    }

    // A reference, so changes made here carry over into the next block.
    double& gain = pMix->m_gain;
    const int samples = nLen / 2;
    for (int i = 0; i < samples; ++i) {
        const int sum = LoadSample(pStreamA + 2 * i) + LoadSample(pStreamB + 2 * i);
        const int scaled = static_cast<int>(gain * sum);
        int16_t mixed;
        if (scaled > 32767) {
            mixed = 32767;
            gain = 32767.0 / scaled;
        } else if (scaled < -32768) {
            mixed = -32768;
            gain = -32768.0 / scaled;
        } else {
            mixed = static_cast<int16_t>(scaled);
        }
        // Also runs right after a clipped sample. A gain of 0.5 becomes 0.515625 after one step;
        // it approaches 1 without passing it.
        if (gain < 1.0)
            gain += (1.0 - gain) / 32;
        std::memcpy(out + 2 * i, &mixed, sizeof mixed);
    }
    if (nLen % 2)
        out[nLen - 1] = 0;
    return out;
}
