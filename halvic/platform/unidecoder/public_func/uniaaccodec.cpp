/*
 * Decodes AAC input with FAAD2 to float samples, rounds them to 16 bits, joins the frames of one
 * call in m_pcm and sends the result through a resampler to the output format. The first input
 * opens the decoder and fixes the stream's rate and channel count, from which the resampler is
 * made. Decoder and resampler both carry state from call to call, so inputs must arrive in stream
 * order. For a mono source with mono output the resampler starts with one channel and changes to
 * two when the decoded channels turn out to differ.
 */
#include "uniaaccodec.h"

#include <neaacdec.h>

#include <climits>

#include "appendbuffer.h"
#include "audiolevel.h"
#include "logwrapper.h"
#include "pcmconvert.h"
#include "resultcode.h"

namespace {

constexpr size_t kAdtsHeaderSize = 7;

// FAAD2 trusts an ADTS header's frame length; a frame must lie within the
// bytes we hand it. Input without the ADTS sync word is left to FAAD2.
bool AdtsFrameFits(const uint8_t* p, size_t nLeft)
{
    // The mask 0xF6 tests the last four sync bits and the two layer bits, and ignores the version
    // and CRC bits: 0xF0, 0xF1, 0xF8 and 0xF9 all pass as ADTS.
    if (nLeft < 2 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0)
        return true;
    if (nLeft < kAdtsHeaderSize)
        return false;
    // The length is 13 bits spread over three bytes and counts the header too: 0x00, 0x2E, 0x7F
    // give 0 + 368 + 3 = 371 bytes.
    const size_t frameLength =
        (static_cast<size_t>(p[3] & 0x03) << 11) | (static_cast<size_t>(p[4]) << 3) | (p[5] >> 5);
    // A clear lowest bit in p[1] means that a two-byte CRC follows the header, so the shortest
    // valid frame is 9 bytes instead of 7.
    const size_t headerLength = (p[1] & 0x01) ? kAdtsHeaderSize : kAdtsHeaderSize + 2;
    return frameLength >= headerLength && frameLength <= nLeft;
}

// The channel configuration of an ADTS header, or -1 without one.
int AdtsChannelConfiguration(const uint8_t* p, size_t nLength)
{
    if (nLength < 4 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0)
        return -1;
    // The three bits straddle two bytes: p[2] = 0x50 and p[3] = 0x40 give 1, and p[3] = 0x80 gives
    // 2.
    return ((p[2] & 0x01) << 2) | (p[3] >> 6);
}

}  // namespace

CUniAacCodec::CUniAacCodec(int nOutSampleRate, int nOutChannels, DecoderOpener opener)
    : m_outSampleRate(nOutSampleRate), m_outChannels(nOutChannels), m_opener(std::move(opener))
{
    if (!m_opener)
        m_opener = [] { return static_cast<void*>(NeAACDecOpen()); };
    UC_INFO_TRACE("CUniAacCodec::CUniAacCodec this=" << this);
}

CUniAacCodec::~CUniAacCodec()
{
    if (m_decoder)
        NeAACDecClose(static_cast<NeAACDecHandle>(m_decoder));
    DestroyAudioResample(m_resampler);
    // Released with delete[], so the memory AppendBuffer returns must come from new[].
    delete[] m_pcm;
}

long CUniAacCodec::OpenDecoder(const uint8_t* pInput, int nInputLen)
{
    auto decoder = static_cast<NeAACDecHandle>(m_opener());
    if (!decoder) {
        UC_ERROR_TRACE("CUniAacCodec::DecodeFrame, NeAACDecOpen failed this=" << this);
        return -1;
    }
    // Float out: FAAD2's own 16-bit output calls lrintf for every sample;
    // FloatToPcm16 rounds them the same way a block at a time.
    NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(decoder);
    config->outputFormat = FAAD_FMT_FLOAT;
    NeAACDecSetConfiguration(decoder, config);

    unsigned long sampleRate = 0;
    unsigned char channels = 0;
    // Starting at -1 sends a frame that does not fit down the same path as a failed NeAACDecInit.
    // m_decoder stays null there, so the next call opens a new decoder.
    long skip = -1;
    if (AdtsFrameFits(pInput, static_cast<size_t>(nInputLen)))
        skip = NeAACDecInit(decoder, const_cast<uint8_t*>(pInput), static_cast<unsigned long>(nInputLen), &sampleRate,
                            &channels);
    if (skip < 0 || skip > nInputLen) {
        UC_ERROR_TRACE("CUniAacCodec::DecodeFrame, NeAACDecInit failed, rv=" << skip << " this=" << this);
        NeAACDecClose(decoder);
        return -1;
    }
    m_decoder = decoder;
    m_streamSampleRate = sampleRate;
    m_streamChannels = channels;
    m_monoSource = AdtsChannelConfiguration(pInput + skip, static_cast<size_t>(nInputLen - skip)) == 1;
    // One channel is enough only if the header says mono, FAAD2 still reports two channels and the
    // output is mono. Otherwise the resampler takes the channels as reported.
    InitResampler(m_monoSource && channels == 2 && m_outChannels == 1 ? 1 : channels);
    return skip;
}

void CUniAacCodec::InitResampler(int nChannels)
{
    // Replacing the resampler also drops the samples and filter history the old one still held.
    DestroyAudioResample(m_resampler);
    m_resampler = CreateAudioResample();
    m_resampler->Init(m_outChannels, 16, m_outSampleRate, nChannels, 16, static_cast<int>(m_streamSampleRate));
    m_resampleChannels = nChannels;
}

int CUniAacCodec::Resample(const uint8_t* pPcm, int nPcmLen, bool bParametricStereo, uint8_t** ppPcm, int* pPcmLen)
{
    // FAAD2 decodes a mono stream as two equal channels (for parametric
    // stereo). Mixed down to one, they give the first channel exactly: that
    // one alone is resampled, at half the work.
    if (m_resampleChannels == 1 && m_streamChannels == 2 && nPcmLen > 0) {
        // Two 16-bit channels make 4 bytes a frame: 4096 bytes are 1024 frames, passed on as 2048
        // bytes of mono.
        const size_t frames = static_cast<size_t>(nPcmLen) / 4;
        m_mono.resize(frames);
        if (!bParametricStereo &&
            TakeFirstOfEqualChannels(reinterpret_cast<const int16_t*>(pPcm), frames, m_mono.data()))
            return m_resampler->Convert(reinterpret_cast<const uint8_t*>(m_mono.data()), static_cast<int>(frames * 2),
                                        ppPcm, pPcmLen);
        UC_WARNING_TRACE(
            "CUniAacCodec::DecodeFrame, the two channels differ, both resampled from now on this=" << this);
        // This sets m_resampleChannels to 2, so the test above fails from now on and the switch
        // happens once per stream.
        InitResampler(m_streamChannels);
    }
    return m_resampler->Convert(pPcm, nPcmLen, ppPcm, pPcmLen);
}

int CUniAacCodec::DecodeFrame(const uint8_t* pInput, int nInputLen, uint8_t** ppPcm, int* pPcmLen, int* pVolume)
{
    if (!pInput || nInputLen <= 0 || !ppPcm || !pPcmLen || !pVolume)
        return RV_ERROR_FAILURE;
    *ppPcm = nullptr;
    *pPcmLen = 0;
    *pVolume = 0;

    size_t pos = 0;
    if (!m_decoder) {
        const long skip = OpenDecoder(pInput, nInputLen);
        if (skip < 0)
            return RV_ERROR_FAILURE;
        pos = static_cast<size_t>(skip);
    }

    auto decoder = static_cast<NeAACDecHandle>(m_decoder);
    const auto length = static_cast<size_t>(nInputLen);
    int pcmLen = 0;
    bool parametricStereo = false;
    while (pos < length) {
        uint8_t* frame = const_cast<uint8_t*>(pInput) + pos;
        const size_t left = length - pos;
        if (!AdtsFrameFits(frame, left)) {
            UC_WARNING_TRACE("CUniAacCodec::DecodeFrame, ADTS frame beyond the input, left="
                             << static_cast<unsigned long>(left) << " this=" << this);
            break;
        }
        NeAACDecFrameInfo info{};
        void* samples = NeAACDecDecode(decoder, &info, frame, static_cast<unsigned long>(left));
        if (info.error) {
            UC_WARNING_TRACE("CUniAacCodec::DecodeFrame, " << NeAACDecGetErrorMessage(info.error) << " this=" << this);
            break;
        }
        // Without progress the loop would never end, and a count beyond the bytes left would carry
        // pos past the input.
        if (info.bytesconsumed == 0 || info.bytesconsumed > left)
            break;
        pos += info.bytesconsumed;
        if (!samples || info.samples == 0)
            continue;
        parametricStereo = parametricStereo || info.ps != 0;
        // info.samples counts all channels together, at 2 bytes each. The limit keeps the byte
        // total plus AppendBuffer's slack within an int.
        if (info.samples > static_cast<unsigned long>((INT_MAX - kAppendBufferSlack - pcmLen) / 2))
            break;
        // FAAD2 scales its float output by 1/32768: scaled back exactly.
        m_frame.resize(info.samples);
        FloatToPcm16(static_cast<const float*>(samples), 32768.0f, m_frame.data(), info.samples);
        m_pcm = AppendBuffer(m_pcm, m_pcmCapacity, pcmLen, reinterpret_cast<const uint8_t*>(m_frame.data()),
                             static_cast<int>(info.samples * 2), &pcmLen, &m_pcmCapacity);
    }

    *ppPcm = m_pcm;
    *pPcmLen = pcmLen;
    *pVolume = CalcPcmVolumeLevel(reinterpret_cast<const int16_t*>(m_pcm), pcmLen / 2);
    // The volume was measured before resampling. If Convert fails, the outputs keep pointing at
    // the PCM in m_pcm, at the stream's own rate.
    if (m_resampler)
        return Resample(m_pcm, pcmLen, parametricStereo, ppPcm, pPcmLen);
    return RV_OK;
}
