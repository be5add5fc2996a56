// Sample rate and channel conversion of 16-bit PCM.
#ifndef HALVIC_UNIDECODER_PUBLIC_FUNC_AUDIORESAMPLE_H
#define HALVIC_UNIDECODER_PUBLIC_FUNC_AUDIORESAMPLE_H

#include <cstdint>

class IAudioResample {
public:
    // Makes a new conversion context for interleaved 16-bit samples (the bit
    // counts are taken as 16 whatever they say), replacing any earlier one.
    // 0; 10001 for a negative argument or when no context could be made.
    virtual int Init(int nOutChannels, int nOutBits, int nOutSampleRate, int nInChannels, int nInBits,
                     int nInSampleRate) = 0;
    // Converts nInLen bytes (whole sample frames; a trailing partial frame is
    // ignored). The output stays valid until the next call. 0; 10001 for no
    // input, no context, or when nothing was produced (the converter may hold
    // back a few samples of its filter).
    virtual int Convert(const uint8_t* pIn, int nInLen, uint8_t** ppOut, int* pOutLen) = 0;
    virtual ~IAudioResample() = default;
};

// A converter without a context (Init makes one).
IAudioResample* CreateAudioResample();
// Deletes the converter when not null; 0.
int DestroyAudioResample(IAudioResample* pResample);

#endif
