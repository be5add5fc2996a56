/*
 * Converts interleaved 16-bit PCM from one sample rate and channel count to another through
 * swresample. Init builds a fresh context, and Convert runs each input block through it into
 * m_outBuffer, which the object owns and hands out by pointer. The context keeps filter history
 * and leftover samples between calls, so the blocks of one stream must pass through the same
 * object in order. Convert refuses input until an Init has succeeded.
 */
#include "ucaudioconvert.h"

#include <algorithm>
#include <climits>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "logwrapper.h"
#include "resultcode.h"

namespace {

// The resampling filter the players have always used.
constexpr int kFilterLength = 16;
constexpr int kLog2PhaseCount = 10;
constexpr int kLinearInterpolation = 0;
constexpr double kCutoff = 0.8;

SwrContext* MakeContext(int nOutChannels, int nOutSampleRate, int nInChannels, int nInSampleRate)
{
    AVChannelLayout outLayout;
    AVChannelLayout inLayout;
    av_channel_layout_default(&outLayout, nOutChannels);
    av_channel_layout_default(&inLayout, nInChannels);
    SwrContext* context = nullptr;
    const int rv = swr_alloc_set_opts2(&context, &outLayout, AV_SAMPLE_FMT_S16, nOutSampleRate, &inLayout,
                                       AV_SAMPLE_FMT_S16, nInSampleRate, 0, nullptr);
    // The context holds its own copies of the layouts, so both are released here, on success and
    // failure alike.
    av_channel_layout_uninit(&outLayout);
    av_channel_layout_uninit(&inLayout);
    if (rv < 0 || !context) {
        swr_free(&context);
        return nullptr;
    }
    // The options must be set before swr_init, which builds the filter from them. The first one
    // refused ends the chain, and the context is freed.
    if (av_opt_set_int(context, "filter_size", kFilterLength, 0) < 0 ||
        av_opt_set_int(context, "phase_shift", kLog2PhaseCount, 0) < 0 ||
        av_opt_set_int(context, "linear_interp", kLinearInterpolation, 0) < 0 ||
        av_opt_set_double(context, "cutoff", kCutoff, 0) < 0 || swr_init(context) < 0) {
        swr_free(&context);
        return nullptr;
    }
    return context;
}

}  // namespace

IAudioResample* CreateAudioResample()
{
    return new CUcAudioConvert();
}

int DestroyAudioResample(IAudioResample* pResample)
{
    delete pResample;
    return RV_OK;
}

CUcAudioConvert::~CUcAudioConvert()
{
    CloseContext();
}

void CUcAudioConvert::CloseContext()
{
    swr_free(&m_context);
}

int CUcAudioConvert::Init(int nOutChannels, int nOutBits, int nOutSampleRate, int nInChannels, int nInBits,
                          int nInSampleRate)
{
    if (nOutChannels < 0 || nOutBits < 0 || nOutSampleRate < 0 || nInChannels < 0 || nInBits < 0 || nInSampleRate < 0)
        return RV_ERROR_FAILURE;
    // A failure after this point leaves no context, so Convert refuses input instead of using the
    // earlier format. The negative arguments refused above leave the old context in place.
    CloseContext();
    m_context = MakeContext(nOutChannels, nOutSampleRate, nInChannels, nInSampleRate);
    m_outSampleRate = nOutSampleRate;
    m_outChannels = nOutChannels;
    m_inSampleRate = nInSampleRate;
    m_inChannels = nInChannels;
    UC_INFO_TRACE("CUcAudioConvert::Init " << CLogWrapper::CRecorder::hex
                                           << static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_context))
                                           << " in chann = " << nInChannels << " sample rate = " << nInSampleRate
                                           << " out chann = " << nOutChannels << " this=" << this);
    return m_context ? RV_OK : RV_ERROR_FAILURE;
}

void CUcAudioConvert::EnsureOutBuffer(int nInLen)
{
    const int64_t frameBytes = 2 * static_cast<int64_t>(m_inChannels);
    const int64_t frames = (nInLen + frameBytes - 1) / frameBytes;
    // From 44100 Hz to 48000 Hz, 4096 bytes of stereo are 1024 frames: 49196100 / 44100 gives
    // 1115, and 1115 * 2 + 10000 = 12230. An empty buffer then grows to 4 * 12230 = 48920 bytes.
    const int64_t expected =
        (static_cast<int64_t>(m_outSampleRate) * frames + m_inSampleRate) / m_inSampleRate * 2 + 10000;
    const auto size = static_cast<int64_t>(m_outBuffer.size());
    if (size < expected || size < nInLen)
        m_outBuffer.resize(static_cast<size_t>(4 * std::max<int64_t>(expected, nInLen)));
}

int CUcAudioConvert::Convert(const uint8_t* pIn, int nInLen, uint8_t** ppOut, int* pOutLen)
{
    if (nInLen <= 0 || !pIn || !ppOut || !pOutLen || !m_context)
        return RV_ERROR_FAILURE;
    EnsureOutBuffer(nInLen);
    // Bytes after the last whole frame are not converted: 4099 bytes of stereo give 1024 frames.
    const int inFrames = nInLen / (2 * m_inChannels);
    const int64_t outFrameBytes = 2 * static_cast<int64_t>(m_outChannels);
    // The buffer bounds what swresample may write; whatever does not fit
    // stays in the context for the next call.
    const auto room =
        static_cast<int>(std::min<int64_t>(static_cast<int64_t>(m_outBuffer.size()), INT_MAX) / outFrameBytes);
    uint8_t* out = m_outBuffer.data();
    const uint8_t* in = pIn;
    const int produced = swr_convert(m_context, &out, room, &in, inFrames);
    // Zero frames count as failure too, although the context may have kept the input for later.
    // The outputs are not written then.
    if (produced <= 0)
        return RV_ERROR_FAILURE;
    *ppOut = m_outBuffer.data();
    *pOutLen = static_cast<int>(produced * outFrameBytes);
    return RV_OK;
}
