// The converter over libswresample.
#ifndef HALVIC_UNIDECODER_PUBLIC_FUNC_UCAUDIOCONVERT_H
#define HALVIC_UNIDECODER_PUBLIC_FUNC_UCAUDIOCONVERT_H

#include <vector>

#include "audioresample.h"

struct SwrContext;

class CUcAudioConvert : public IAudioResample {
public:
    CUcAudioConvert() = default;
    ~CUcAudioConvert() override;
    CUcAudioConvert(const CUcAudioConvert&) = delete;
    CUcAudioConvert& operator=(const CUcAudioConvert&) = delete;

    int Init(int nOutChannels, int nOutBits, int nOutSampleRate, int nInChannels, int nInBits,
             int nInSampleRate) override;
    int Convert(const uint8_t* pIn, int nInLen, uint8_t** ppOut, int* pOutLen) override;

    // Bytes of the output buffer (kept between calls, never shrunk).
    size_t GetOutBufferSize() const { return m_outBuffer.size(); }

private:
    void CloseContext();
    // Grows the output buffer for an input of nInLen bytes.
    void EnsureOutBuffer(int nInLen);

    SwrContext* m_context = nullptr;
    int m_outSampleRate = 0;
    int m_outChannels = 0;  // samples are 16-bit signed in and out
    int m_inSampleRate = 0;
    int m_inChannels = 0;
    std::vector<uint8_t> m_outBuffer;
};

#endif
