// The audio decoders of the players: AAC and Speex wideband to 16-bit PCM at
// the rate and channel count the host's audio output wants.
#ifndef HALVIC_UNIDECODER_PUBLIC_FUNC_UNIAUDIODECODER_H
#define HALVIC_UNIDECODER_PUBLIC_FUNC_UNIAUDIODECODER_H

#include <cstdint>

enum UniAudioDecoderType {
    UNI_AUDIO_DECODER_AAC = 0,
    UNI_AUDIO_DECODER_SPEEX = 1,
};

class IUniAudioDecoder {
public:
    // Decodes one input unit into interleaved 16-bit PCM. *ppPcm points into
    // a buffer of the decoder (or of its resampler) valid until the next call;
    // *pPcmLen is in bytes; *pVolume is the unit's level (0 to 90).
    // 0, or 10001 when the input cannot be decoded.
    virtual int DecodeFrame(const uint8_t* pInput, int nInputLen, uint8_t** ppPcm, int* pPcmLen, int* pVolume) = 0;
    // UNI_AUDIO_DECODER_AAC or UNI_AUDIO_DECODER_SPEEX.
    virtual int GetType() = 0;
    virtual ~IUniAudioDecoder() = default;
};

// A decoder of the type for that output; null for an unknown type.
IUniAudioDecoder* CreateUniAudioDecoder(int nType, int nOutSampleRate, int nOutChannels);
// Deletes a decoder: 0; -1 for null or a decoder of an unknown type (kept).
int DestroyUniAudioDecoder(IUniAudioDecoder* pDecoder);

#endif
