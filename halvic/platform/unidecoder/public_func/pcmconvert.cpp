/*
 * Converts blocks of samples between float and 16-bit PCM, and reduces two identical channels to
 * one. Each function handles eight items per step where SSE2 is available; a plain loop then goes
 * on from the same index, or does all the work without SSE2. Both paths must therefore give equal
 * results for a sample. The vector loads and stores are unaligned, so pointers need no 16-byte
 * alignment.
 */
#include "pcmconvert.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr float kLowest = -32768.0f;
constexpr float kHighest = 32767.0f;
// A power of two, so the division by 32768 is exact for 16-bit samples.
constexpr float kToFloat = 1.0f / 32768.0f;

int16_t RoundedSample(float value)
{
    // NaN has to be caught first: it fails both comparisons below and would reach lrintf
    // unchanged.
    if (std::isnan(value))
        return 0;
    value = value < kLowest ? kLowest : value;
    value = value > kHighest ? kHighest : value;
    return static_cast<int16_t>(std::lrintf(value));
}

#if defined(__SSE2__)
// Four samples: NaN cleared, saturated, rounded in the current (nearest)
// rounding mode as lrintf rounds.
__m128i RoundedFour(__m128 value)
{
    // Comparing a lane with itself gives all ones, except for NaN, where it gives zeros; the AND
    // then turns NaN into 0.
    value = _mm_and_ps(value, _mm_cmpord_ps(value, value));
    // Saturation must come before the conversion, which turns floats beyond the 32-bit range into
    // the lowest integer, so a huge positive sample would end up negative.
    value = _mm_min_ps(_mm_max_ps(value, _mm_set1_ps(kLowest)), _mm_set1_ps(kHighest));
    return _mm_cvtps_epi32(value);
}
#endif

}  // namespace

// With a scale of 32768, 0.5 gives 16384 and 1.0 gives 32767, as 32768 is just out of range.
void FloatToPcm16(const float* pIn, float fScale, int16_t* pOut, size_t nCount)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(fScale);
    for (; i + 8 <= nCount; i += 8) {
        const __m128i low = RoundedFour(_mm_mul_ps(_mm_loadu_ps(pIn + i), scale));
        const __m128i high = RoundedFour(_mm_mul_ps(_mm_loadu_ps(pIn + i + 4), scale));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + i), _mm_packs_epi32(low, high));
    }
#endif
    for (; i < nCount; ++i)
        pOut[i] = RoundedSample(pIn[i] * fScale);
}

void Pcm16ToFloat(const int16_t* pIn, float* pOut, size_t nCount)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(kToFloat);
    for (; i + 8 <= nCount; i += 8) {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn + i));
        // Sign-extended to 32 bits: each sample in the high half, shifted down.
        const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(samples, samples), 16);
        const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(samples, samples), 16);
        _mm_storeu_ps(pOut + i, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
        _mm_storeu_ps(pOut + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
    }
#endif
    for (; i < nCount; ++i)
        pOut[i] = static_cast<float>(pIn[i]) * kToFloat;
}

bool TakeFirstOfEqualChannels(const int16_t* pStereo, size_t nFrames, int16_t* pOut)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Four frames per register, each a 32-bit lane: the first channel in its
    // low half, the second in its high half.
    __m128i differs = _mm_setzero_si128();
    for (; i + 8 <= nFrames; i += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pStereo + 2 * i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pStereo + 2 * i + 8));
        // The XOR leaves the difference of the two channels in the low half of each lane, and the
        // left shift discards the meaningless high half. A frame of 5 and 7 leaves 2 << 16, while
        // equal channels leave 0.
        differs = _mm_or_si128(differs, _mm_slli_epi32(_mm_xor_si128(low, _mm_srli_epi32(low, 16)), 16));
        differs = _mm_or_si128(differs, _mm_slli_epi32(_mm_xor_si128(high, _mm_srli_epi32(high, 16)), 16));
        // Moves the first channel up and back down to extend its sign, so the saturating pack
        // below keeps its value: -1 stays -1.
        const __m128i firstLow = _mm_srai_epi32(_mm_slli_epi32(low, 16), 16);
        const __m128i firstHigh = _mm_srai_epi32(_mm_slli_epi32(high, 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + i), _mm_packs_epi32(firstLow, firstHigh));
    }
    // The mask is 0xFFFF only if all 16 bytes of the collected differences are zero. It is tested
    // once after the loop, so pOut is already written when false is returned.
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(differs, _mm_setzero_si128())) != 0xFFFF)
        return false;
#endif
    for (; i < nFrames; ++i) {
        if (pStereo[2 * i] != pStereo[2 * i + 1])
            return false;
        pOut[i] = pStereo[2 * i];
    }
    // Also reached with no frames at all, which count as equal.
    return true;
}
