// Float samples to and from 16-bit PCM, a block at a time: the AAC decoder
// and speed play convert every sample they pass on.
#ifndef HALVIC_UNIDECODER_PUBLIC_FUNC_PCMCONVERT_H
#define HALVIC_UNIDECODER_PUBLIC_FUNC_PCMCONVERT_H

#include <cstddef>
#include <cstdint>

// out[i] := in[i] x fScale, saturated to the 16-bit range and rounded to
// the nearest (ties to even, as lrintf); NaN gives 0.
void FloatToPcm16(const float* pIn, float fScale, int16_t* pOut, size_t nCount);

// out[i] := in[i] / 32768, in [-1, 1).
void Pcm16ToFloat(const int16_t* pIn, float* pOut, size_t nCount);

// Copies the first channel of nFrames frames of two-channel PCM to pOut when
// the second equals it in every frame; false (pOut then unspecified) when
// not.
bool TakeFirstOfEqualChannels(const int16_t* pStereo, size_t nFrames, int16_t* pOut);

#endif
