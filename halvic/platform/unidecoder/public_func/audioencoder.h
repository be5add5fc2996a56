// The microphone encoder of the publisher: Speex wideband.
#ifndef HALVIC_UNIDECODER_PUBLIC_FUNC_AUDIOENCODER_H
#define HALVIC_UNIDECODER_PUBLIC_FUNC_AUDIOENCODER_H

#include <speex/speex_bits.h>

#include <cstdint>
#include <vector>

class AudioEncoder {
public:
    // Encodes whole frames of 16-bit PCM (nLen bytes) into one packet; the
    // output stays valid until the next call. 0; 10008 for no data or a length
    // that is not a whole number of frames; 10001 when no encoder can be made
    // or it produced nothing.
    virtual int Encode(const uint8_t* pPcm, int nLen, uint8_t** ppOut, int* pOutLen) = 0;
    virtual const char* GetName() = 0;
    virtual ~AudioEncoder() = default;
};

enum AudioEncoderKind { AUDIO_ENCODER_SPEEX = 0 };

class SpeexEncode : public AudioEncoder {
public:
    static constexpr int kQuality = 9;
    static constexpr int kComplexity = 6;

    explicit SpeexEncode(int nSampleRate);
    ~SpeexEncode() override;
    SpeexEncode(const SpeexEncode&) = delete;
    SpeexEncode& operator=(const SpeexEncode&) = delete;

    int Encode(const uint8_t* pPcm, int nLen, uint8_t** ppOut, int* pOutLen) override;
    const char* GetName() override { return "speex"; }

    // Bytes of one frame of PCM.
    int GetFrameLength() const { return m_frameLength; }

private:
    int m_frameLength = 640;
    int m_sampleRate;
    void* m_state = nullptr;
    SpeexBits m_bits{};
    std::vector<uint8_t> m_out;
    std::vector<int16_t> m_frame;  // one frame, aligned for the encoder
};

// Kind AUDIO_ENCODER_SPEEX makes a SpeexEncode; null for other kinds.
AudioEncoder* CreateAudioEncoder(int nKind, int nSampleRate);
// Deletes a "speex" encoder; null and other encoders are left alone.
void DestroyAudioEncoder(AudioEncoder* pEncoder);

#endif
