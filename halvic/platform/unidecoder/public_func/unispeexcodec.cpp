/*
 * Decodes each Speex wideband packet into m_pcm and resamples it from 16 kHz mono to the output
 * format set in the constructor. The Speex state is made on the first accepted packet and then
 * kept, as each frame builds on the ones before it, so packets must come in order.
 */
#include "unispeexcodec.h"

#include <speex/speex.h>

#include <climits>

#include "audiolevel.h"
#include "logwrapper.h"
#include "resultcode.h"

CUniSpeexCodec::CUniSpeexCodec(int nOutSampleRate, int nOutChannels) : m_resampler(CreateAudioResample())
{
    m_resampler->Init(nOutChannels, 16, nOutSampleRate, 1, 16, kInputSampleRate);
}

CUniSpeexCodec::~CUniSpeexCodec()
{
    if (m_state)
        speex_decoder_destroy(m_state);
    // The bit reader only ever points at the caller's packets; nothing to free.
    DestroyAudioResample(m_resampler);
}

int CUniSpeexCodec::DecodeFrame(const uint8_t* pInput, int nInputLen, uint8_t** ppPcm, int* pPcmLen, int* pVolume)
{
    if (!pInput || nInputLen < kMinPacketLength || !ppPcm || !pPcmLen || !pVolume)
        return RV_ERROR_FAILURE;
    *ppPcm = nullptr;
    *pPcmLen = 0;
    *pVolume = 0;

    if (!m_state) {
        m_state = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
        if (!m_state) {
            UC_ERROR_TRACE("CUniSpeexCodec::DecodeFrame, speex_decoder_init failed this=" << this);
            return RV_ERROR_FAILURE;
        }
        speex_decoder_ctl(m_state, SPEEX_GET_FRAME_SIZE, &m_frameSize);
        int enhance = 1;
        speex_decoder_ctl(m_state, SPEEX_SET_ENH, &enhance);
        m_pcm.assign(static_cast<size_t>(kInitialFrames) * m_frameSize, 0);
    }

    // The reader borrows the caller's bytes without copying, so it is pointed at the new packet in
    // every call.
    speex_bits_set_bit_buffer(&m_bits, const_cast<uint8_t*>(pInput), nInputLen);
    size_t samples = 0;
    // The PCM length is an int: a packet stops decoding before passing it.
    const size_t maxSamples = INT_MAX / 2;
    while (speex_bits_remaining(&m_bits) > 0 && samples + m_frameSize <= maxSamples) {
        // One doubling is enough: the buffer starts at six frames, so doubling adds room for at
        // least six more.
        if (samples + m_frameSize > m_pcm.size())
            m_pcm.resize(m_pcm.size() * 2);
        // An end marker or a damaged frame stops the loop, and the frames before it are still
        // delivered.
        if (speex_decode_int(m_state, &m_bits, m_pcm.data() + samples) != 0)
            break;
        samples += m_frameSize;
    }

    const int pcmLen = static_cast<int>(samples * 2);
    auto* pcm = reinterpret_cast<uint8_t*>(m_pcm.data());
    *ppPcm = pcm;
    *pPcmLen = pcmLen;
    *pVolume = CalcPcmVolumeLevel(m_pcm.data(), static_cast<int>(samples));
    return m_resampler->Convert(pcm, pcmLen, ppPcm, pPcmLen);
}
