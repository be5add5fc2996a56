// AAC through FAAD2. The stream's rate and channel count come from the first
// input (an ADTS frame); later inputs may hold several frames.
#ifndef HALVIC_UNIDECODER_PUBLIC_FUNC_UNIAACCODEC_H
#define HALVIC_UNIDECODER_PUBLIC_FUNC_UNIAACCODEC_H

#include <functional>
#include <vector>

#include "audioresample.h"
#include "uniaudiodecoder.h"

class CUniAacCodec : public IUniAudioDecoder {
public:
    // Opens a FAAD2 decoder (a NeAACDecHandle; null when it cannot).
    using DecoderOpener = std::function<void*()>;

    // Without an opener, NeAACDecOpen.
    CUniAacCodec(int nOutSampleRate, int nOutChannels, DecoderOpener opener = {});
    ~CUniAacCodec() override;
    CUniAacCodec(const CUniAacCodec&) = delete;
    CUniAacCodec& operator=(const CUniAacCodec&) = delete;

    // Decodes every frame of the input. The first call opens and initialises
    // FAAD2 from the input: 10001 when it cannot (the next call starts
    // over). A frame that fails, or an ADTS frame longer than the bytes left,
    // ends the call with the PCM decoded so far. The PCM then goes through
    // the resampler, whose result is returned (10001 when nothing came out).
    int DecodeFrame(const uint8_t* pInput, int nInputLen, uint8_t** ppPcm, int* pPcmLen, int* pVolume) override;
    int GetType() override { return UNI_AUDIO_DECODER_AAC; }

    // The stream's parameters as FAAD2 reported them (0 before the first frame).
    unsigned long GetStreamSampleRate() const { return m_streamSampleRate; }
    int GetStreamChannels() const { return m_streamChannels; }

private:
    // Opens and initialises FAAD2 from the first input; the bytes to skip
    // before the first frame, or -1.
    long OpenDecoder(const uint8_t* pInput, int nInputLen);
    // A new resampler from the stream's rate and nChannels to the output.
    void InitResampler(int nChannels);
    // The decoded PCM of one call through the resampler.
    int Resample(const uint8_t* pPcm, int nPcmLen, bool bParametricStereo, uint8_t** ppPcm, int* pPcmLen);

    void* m_decoder = nullptr;
    std::vector<int16_t> m_frame;  // one frame rounded to 16 bits
    uint8_t* m_pcm = nullptr;
    int m_pcmCapacity = 0;
    IAudioResample* m_resampler = nullptr;
    int m_outSampleRate;
    int m_outChannels;
    DecoderOpener m_opener;
    unsigned long m_streamSampleRate = 0;
    int m_streamChannels = 0;
    // The ADTS header names one channel: FAAD2's two are equal unless the
    // stream carries parametric stereo.
    bool m_monoSource = false;
    int m_resampleChannels = 0;  // channels the resampler takes
    std::vector<int16_t> m_mono;
};

#endif
