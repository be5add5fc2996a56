// Coded video holds two zero bytes in a row only in start codes and escapes
// (00 00 03), so the wide scans look for zero pairs many places at a time and
// check the third byte only there.
#include "tsstartcode.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// From inFrom on, one place at a time.
int FindPlain(const uint8_t* inData, int inFrom, int inLimit)
{
    // inLimit is the last place tried, inclusive. Each place reads two bytes ahead, so inLimit
    // must not exceed inLength - 3.
    for (int k = inFrom; k <= inLimit; ++k) {
        if (inData[k + 2] == 1 && inData[k + 1] == 0 && inData[k] == 0)
            return k;
    }
    return -1;
}

// The first zero pair of a block's mask (bit i: places i and i + 1 are zero)
// that a 01 follows; ioPairs loses the pairs looked at.
template <typename Mask>
int FirstFollowedByOne(const uint8_t* inData, int inBlock, Mask& ioPairs)
{
    // Takes the lowest set bit first, so the earliest match wins; the loop test also keeps zero
    // from __builtin_ctz, which is undefined for it. For 00 00 00 01 at block place 5, bits 5 and
    // 6 are set: 5 is followed by a 00 and cleared, 6 by the 01.
    while (ioPairs != 0) {
        const int at = inBlock + __builtin_ctz(ioPairs);
        if (inData[at + 2] == 1)
            return at;
        ioPairs &= ioPairs - 1;
    }
    return -1;
}

#if defined(__SSE2__)
int FindSse2(const uint8_t* inData, int inLength, int inFrom, int inLimit)
{
    int k = inFrom;
    const __m128i zero = _mm_setzero_si128();
    // A block runs only if all 16 places are within inLimit and the second load, which ends at k +
    // 16, stays inside the data. For inLength 40 and inLimit 37, blocks start at 0 and 16, and
    // FindPlain tries 32 to 37.
    for (; k + 16 <= inLimit + 1 && k + 17 <= inLength; k += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inData + k));
        // Loading one byte further on pairs each byte with its successor, so a zero pair across
        // two blocks is seen as well.
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inData + k + 1));
        auto pairs = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, zero), _mm_cmpeq_epi8(next, zero))));
        const int at = FirstFollowedByOne(inData, k, pairs);
        if (at >= 0)
            return at;
    }
    return FindPlain(inData, k, inLimit);
}
#endif

#if defined(__x86_64__)
// The target attribute allows AVX2 instructions in this function alone, so it must be called only
// after the processor was asked. It works as FindSse2 does, with 32 places a block.
__attribute__((target("avx2"))) int FindAvx2(const uint8_t* inData, int inLength, int inFrom, int inLimit)
{
    int k = inFrom;
    const __m256i zero = _mm256_setzero_si256();
    for (; k + 32 <= inLimit + 1 && k + 33 <= inLength; k += 32) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(inData + k));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(inData + k + 1));
        auto pairs = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, zero), _mm256_cmpeq_epi8(next, zero))));
        const int at = FirstFollowedByOne(inData, k, pairs);
        if (at >= 0)
            return at;
    }
    return FindPlain(inData, k, inLimit);
}
#endif

}  // namespace

bool TsStartCodeScanSupported(TsStartCodeScan inScan)
{
    switch (inScan) {
    case TsStartCodeScan::Plain:
        return true;
    case TsStartCodeScan::Sse2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case TsStartCodeScan::Avx2:
#if defined(__x86_64__)
        // SSE2 is settled when compiling, AVX2 only on the running processor.
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

TsStartCodeScan TsBestStartCodeScan()
{
    // Worked out on the first call and kept; the widest usable scan wins.
    static const TsStartCodeScan best = TsStartCodeScanSupported(TsStartCodeScan::Avx2) ? TsStartCodeScan::Avx2
                                        : TsStartCodeScanSupported(TsStartCodeScan::Sse2) ? TsStartCodeScan::Sse2
                                                                                          : TsStartCodeScan::Plain;
    return best;
}

// Returns the first place of 00 00 01 from inFrom to inLimit, or -1. A scan that cannot run here
// falls back to FindPlain, so the choice affects speed, not the result.
int TsFindThreeByteStartCode(TsStartCodeScan inScan, const uint8_t* inData, int inLength, int inFrom, int inLimit)
{
    switch (inScan) {
    case TsStartCodeScan::Avx2:
#if defined(__x86_64__)
        if (TsStartCodeScanSupported(TsStartCodeScan::Avx2))
            return FindAvx2(inData, inLength, inFrom, inLimit);
#endif
        break;
    case TsStartCodeScan::Sse2:
#if defined(__SSE2__)
        return FindSse2(inData, inLength, inFrom, inLimit);
#endif
        break;
    case TsStartCodeScan::Plain:
        break;
    }
    return FindPlain(inData, inFrom, inLimit);
}

bool TsFindStartCode(const uint8_t* inData, int inLength, int inFrom, int inLimit, int& outOffset, int& outSize,
                     TsStartCodeScan inScan)
{
    // Keeps the third byte of a code inside the data. For fewer than three bytes the limit turns
    // negative, and with inFrom at 0 or more nothing is searched.
    if (inLimit > inLength - 3)
        inLimit = inLength - 3;
    const int at = TsFindThreeByteStartCode(inScan, inData, inLength, inFrom, inLimit);
    if (at < 0)
        return false;
    // A zero just before belongs to a four-byte code, unless it lies before inFrom. For 00 00 00
    // 01 at 10 the scan finds 11; the result is offset 10, size 4, but with inFrom 11 it is offset
    // 11, size 3.
    if (at - 1 >= inFrom && inData[at - 1] == 0) {
        outOffset = at - 1;
        outSize = 4;
    } else {
        outOffset = at;
        outSize = 3;
    }
    return true;
}
