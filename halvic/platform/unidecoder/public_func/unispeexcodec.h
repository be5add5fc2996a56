// Speex wideband packets (16 kHz mono) to PCM at the requested output.
#ifndef HALVIC_UNIDECODER_PUBLIC_FUNC_UNISPEEXCODEC_H
#define HALVIC_UNIDECODER_PUBLIC_FUNC_UNISPEEXCODEC_H

#include <speex/speex_bits.h>

#include <vector>

#include "audioresample.h"
#include "uniaudiodecoder.h"

class CUniSpeexCodec : public IUniAudioDecoder {
public:
    static constexpr int kInputSampleRate = 16000;
    static constexpr int kMinPacketLength = 10;
    // Frames the PCM buffer holds at first; longer packets make it grow.
    static constexpr int kInitialFrames = 6;

    CUniSpeexCodec(int nOutSampleRate, int nOutChannels);
    ~CUniSpeexCodec() override;
    CUniSpeexCodec(const CUniSpeexCodec&) = delete;
    CUniSpeexCodec& operator=(const CUniSpeexCodec&) = delete;

    // Decodes every frame of one packet. 10001 for a packet shorter than 10
    // bytes, when no decoder can be made, or when the resampler gives nothing.
    int DecodeFrame(const uint8_t* pInput, int nInputLen, uint8_t** ppPcm, int* pPcmLen, int* pVolume) override;
    int GetType() override { return UNI_AUDIO_DECODER_SPEEX; }

    // Samples per frame (0 before the first packet).
    int GetFrameSize() const { return m_frameSize; }
    // Samples the PCM buffer holds.
    size_t GetPcmCapacity() const { return m_pcm.size(); }

private:
    void* m_state = nullptr;
    int m_frameSize = 0;
    SpeexBits m_bits{};
    std::vector<int16_t> m_pcm;
    IAudioResample* m_resampler;
};

#endif
