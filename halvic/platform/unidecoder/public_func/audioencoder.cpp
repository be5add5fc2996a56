/*
 * Creates Speex wideband encoders and turns blocks of PCM into packets. The codec is set up by the
 * first Encode call, not by the constructor, so setup errors surface there. Packets lie in a
 * buffer owned by the encoder, which the next call reuses.
 */
#include "audioencoder.h"

#include <speex/speex.h>

#include <cstring>

#include "logwrapper.h"
#include "resultcode.h"

AudioEncoder* CreateAudioEncoder(int nKind, int nSampleRate)
{
    if (nKind == AUDIO_ENCODER_SPEEX)
        return new SpeexEncode(nSampleRate);
    return nullptr;
}

void DestroyAudioEncoder(AudioEncoder* pEncoder)
{
    if (pEncoder && std::strcmp(pEncoder->GetName(), "speex") == 0)
        delete pEncoder;
}

SpeexEncode::SpeexEncode(int nSampleRate) : m_sampleRate(nSampleRate)
{
}

SpeexEncode::~SpeexEncode()
{
    // m_bits is initialised only once m_state exists, so this one test covers both.
    if (m_state) {
        speex_encoder_destroy(m_state);
        speex_bits_destroy(&m_bits);
    }
}

int SpeexEncode::Encode(const uint8_t* pPcm, int nLen, uint8_t** ppOut, int* pOutLen)
{
    if (!pPcm || nLen <= 0 || !ppOut || !pOutLen)
        return RV_ERROR_INVALID_ARG;

    if (!m_state) {
        m_state = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
        if (!m_state) {
            UC_ERROR_TRACE("SpeexEncode::Encode, speex_encoder_init failed this=" << this);
            return RV_ERROR_FAILURE;
        }
        int quality = kQuality;
        speex_encoder_ctl(m_state, SPEEX_SET_QUALITY, &quality);
        speex_encoder_ctl(m_state, SPEEX_SET_SAMPLING_RATE, &m_sampleRate);
        int complexity = kComplexity;
        speex_encoder_ctl(m_state, SPEEX_SET_COMPLEXITY, &complexity);
        int frameSize = 0;
        speex_encoder_ctl(m_state, SPEEX_GET_FRAME_SIZE, &frameSize);
        // Speex counts samples and a sample takes two bytes: 320 samples make 640 bytes.
        m_frameLength = frameSize * 2;
        speex_bits_init(&m_bits);
        m_frame.resize(static_cast<size_t>(frameSize));
    }

    // Checked after the setup, which supplies the real frame length. With 640-byte frames, 1280
    // bytes go into one packet as two frames, while 700 are refused.
    if (m_frameLength <= 0 || nLen % m_frameLength != 0)
        return RV_ERROR_INVALID_ARG;

    // Empties the packet only; the codec state carries over from the previous call.
    speex_bits_reset(&m_bits);
    for (int offset = 0; offset < nLen; offset += m_frameLength) {
        std::memcpy(m_frame.data(), pPcm + offset, static_cast<size_t>(m_frameLength));
        speex_encode_int(m_state, m_frame.data(), &m_bits);
    }
    // Must precede the size query below so that the terminator bits are counted.
    speex_bits_insert_terminator(&m_bits);
    const int bytes = speex_bits_nbytes(&m_bits);
    if (bytes <= 0)
        return RV_ERROR_FAILURE;
    // The buffer never shrinks and may be longer than the packet, so the packet's length is the
    // one in *pOutLen.
    if (m_out.size() < static_cast<size_t>(bytes))
        m_out.resize(static_cast<size_t>(bytes));
    const int written = speex_bits_write(&m_bits, reinterpret_cast<char*>(m_out.data()), bytes);
    if (written <= 0)
        return RV_ERROR_FAILURE;
    *ppOut = m_out.data();
    *pOutLen = written;
    return RV_OK;
}
