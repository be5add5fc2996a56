#include "FFcodec_uni.h"

#include <cstring>
#include <new>

#include "logwrapper.h"
#include "resultcode.h"

namespace {

constexpr int kX264NalSlice = 1;
constexpr int kX264NalIdrSlice = 5;
constexpr int kX264NalSps = 7;
constexpr int kX264NalPps = 8;
constexpr int kX264LargestSide = 16384;

// x264 starts the first unit of its output and every SPS and PPS with
// 00 00 00 01, the others with 00 00 01.
int X264StartCodeLength(const uint8_t* aUnit, int aSize)
{
    if (aSize >= 4 && aUnit[0] == 0 && aUnit[1] == 0 && aUnit[2] == 0 && aUnit[3] == 1)
        return 4;
    if (aSize >= 3 && aUnit[0] == 0 && aUnit[1] == 0 && aUnit[2] == 1)
        return 3;
    return -1;
}

void PutX264NalLength(uint8_t* aOut, uint32_t aValue)
{
    aOut[0] = static_cast<uint8_t>(aValue >> 24);
    aOut[1] = static_cast<uint8_t>(aValue >> 16);
    aOut[2] = static_cast<uint8_t>(aValue >> 8);
    aOut[3] = static_cast<uint8_t>(aValue);
}

// Bytes of an I420 picture of the size, or -1 when the size is not a
// positive one whose arithmetic stays within 32 bits.
int64_t X264PictureBytes(int aWidth, int aHeight)
{
    if (aWidth <= 0 || aHeight <= 0)
        return -1;
    const int64_t luma = static_cast<int64_t>(aWidth) * aHeight;
    const int64_t bytes = luma + luma / 2;
    return bytes > INT32_MAX ? -1 : bytes;
}

void PackX264Slice(CH264EncodeContext* aContext, const uint8_t* aPayload, uint32_t aPayloadSize)
{
    const uint64_t unitBytes = uint64_t(aPayloadSize) + 4;
    if (aContext->m_frameFinished || aContext->m_frameLength + unitBytes > kH264FrameBufferLimit)
        aContext->m_frameLength = 0;
    const uint64_t needed = aContext->m_frameLength + unitBytes;
    if (aContext->m_frame.size() < needed)
        aContext->m_frame.resize(needed + kH264FrameBufferReserve);
    uint8_t* out = aContext->m_frame.data() + aContext->m_frameLength;
    PutX264NalLength(out, aPayloadSize);
    std::memcpy(out + 4, aPayload, aPayloadSize);
    aContext->m_frameLength = static_cast<uint32_t>(needed);
    aContext->m_frameFinished = false;
}

}  // namespace

int H264_KeyIntMax(int aKeyInterval)
{
    if (aKeyInterval >= 150 && aKeyInterval <= 300)
        return aKeyInterval;
    if (aKeyInterval >= 1 && aKeyInterval < 150)
        return 150;
    return 300;
}

int H264_PackNal(CH264EncodeContext* aContext, const uint8_t* aUnit, int aSize, uint32_t* aOutLength)
{
    const int prefix = X264StartCodeLength(aUnit, aSize);
    // A unit needs its header byte after the start code.
    if (!aContext || prefix < 0 || aSize <= prefix)
        return H264_FRAME_NONE;
    const uint8_t* payload = aUnit + prefix;
    const uint32_t s = static_cast<uint32_t>(aSize - prefix);
    const int type = payload[0] & 0x1F;
    switch (type) {
    case kX264NalIdrSlice:
    case kX264NalSlice:
        PackX264Slice(aContext, payload, s);
        if (aOutLength)
            *aOutLength = aContext->m_frameLength;
        return type == kX264NalIdrSlice ? H264_FRAME_IDR : H264_FRAME_INTER;
    case kX264NalSps: {
        // Version, profile_idc, constraint flags, level_idc, 0xFF, 0xE1,
        // the length and the unit; an SPS that leaves no room is not kept.
        if (s < 4 || s + 8 > static_cast<uint32_t>(kH264RecordCapacity))
            return H264_FRAME_NONE;
        uint8_t* record = aContext->m_record;
        record[0] = 1;
        record[1] = payload[1];
        record[2] = payload[2];
        record[3] = payload[3];
        record[4] = 0xFF;
        record[5] = 0xE1;
        record[6] = static_cast<uint8_t>(s >> 8);
        record[7] = static_cast<uint8_t>(s);
        std::memcpy(record + 8, payload, s);
        aContext->m_recordLength = static_cast<int>(s + 8);
        aContext->cSPSPPSFLAG = 1;
        return H264_FRAME_NONE;
    }
    case kX264NalPps: {
        // One PPS after the SPS, and only when the whole record fits.
        if (aContext->cSPSPPSFLAG != 1 || aContext->m_recordLength + s + 3 > static_cast<uint32_t>(kH264RecordCapacity))
            return H264_FRAME_NONE;
        uint8_t* out = aContext->m_record + aContext->m_recordLength;
        out[0] = 1;
        out[1] = static_cast<uint8_t>(s >> 8);
        out[2] = static_cast<uint8_t>(s);
        std::memcpy(out + 3, payload, s);
        aContext->m_recordLength += static_cast<int>(s + 3);
        aContext->cSPSPPSFLAG = 3;
        return H264_FRAME_NONE;
    }
    default:
        // x264's SEI and the like come before the slices of a frame and are not sent.
        aContext->m_frameLength = 0;
        return H264_FRAME_NONE;
    }
}

CH264EncodeContext* H264_Open(int aWidth, int aHeight, int aKeyInterval, int aMaxBitRate)
{
    UC_INFO_TRACE("H264_Open, WIDTH=" << aWidth << ", height=" << aHeight << ",iMaxBitRate=" << aMaxBitRate);
    UC_INFO_TRACE("H264_Open, mac bitrate = 0");
    // x264 takes 4:2:0 pictures of even sizes up to its largest only, and a
    // refused x264_encoder_open loses memory inside x264: ask it for no other.
    if (aWidth <= 0 || aHeight <= 0 || aWidth % 2 || aHeight % 2 || aWidth > kX264LargestSide ||
        aHeight > kX264LargestSide) {
        UC_ERROR_TRACE("H264_Open, x264 takes no picture of " << aWidth << "x" << aHeight);
        return nullptr;
    }
    CH264EncodeContext* context = new (std::nothrow) CH264EncodeContext();
    if (!context)
        return nullptr;
    context->m_width = aWidth;
    context->m_height = aHeight;

    x264_param_t& param = context->m_param;
    x264_param_default(&param);
    x264_param_apply_profile(&param, "baseline");
    param.i_width = aWidth;
    param.i_height = aHeight;
    param.i_keyint_max = H264_KeyIntMax(aKeyInterval);
    param.i_keyint_min = 150;
    param.i_fps_num = 20;
    param.i_csp = X264_CSP_I420;
    param.rc.i_rc_method = X264_RC_CQP;
    param.rc.i_qp_constant = 31;
    param.rc.i_lookahead = 0;
    param.i_frame_reference = 1;
    param.i_bframe = 0;
    param.i_bframe_adaptive = X264_B_ADAPT_NONE;
    param.analyse.i_me_method = X264_ME_DIA;
    param.analyse.i_me_range = 15;
    param.i_threads = 1;
    // x264 writes its own messages to standard error; the core keeps it quiet.
    param.i_log_level = X264_LOG_NONE;
    param.b_repeat_headers = 0;
    // Each call hands back the picture it was given: with variable-rate
    // input x264 holds every picture until the next one tells its duration.
    param.b_vfr_input = 0;

    context->m_encoder = x264_encoder_open(&param);
    if (!context->m_encoder) {
        UC_ERROR_TRACE("H264_Open, x264_encoder_open failed, " << aWidth << "x" << aHeight);
        delete context;
        return nullptr;
    }
    x264_picture_t& picture = context->m_picture;
    x264_picture_init(&picture);
    picture.i_type = X264_TYPE_AUTO;
    picture.i_pts = 0;
    picture.param = nullptr;
    picture.img.i_csp = X264_CSP_YV12;
    picture.img.i_plane = 3;
    picture.img.i_stride[0] = aWidth;
    picture.img.i_stride[1] = aWidth / 2;
    picture.img.i_stride[2] = aWidth / 2;

    x264_nal_t* nals = nullptr;
    int nalCount = 0;
    if (x264_encoder_headers(context->m_encoder, &nals, &nalCount) < 0 || nalCount < 2) {
        UC_ERROR_TRACE("H264_Open, x264_encoder_headers failed");
        H264_Close(context);
        return nullptr;
    }
    for (int i = 0; i < 2; ++i)
        H264_PackNal(context, nals[i].p_payload, nals[i].i_payload, nullptr);
    // Without a whole record nobody could decode the stream.
    if (context->cSPSPPSFLAG != 3) {
        UC_ERROR_TRACE("H264_Open, no configuration record from x264's headers, state=" << context->cSPSPPSFLAG);
        H264_Close(context);
        return nullptr;
    }
    return context;
}

void H264_Close(CH264EncodeContext* aContext)
{
    if (!aContext)
        return;
    if (aContext->m_encoder)
        x264_encoder_close(aContext->m_encoder);
    delete aContext;
}

int H264_Encode(CH264EncodeContext* aContext, const uint8_t* aData, uint8_t** aOutData, uint32_t* aOutLength)
{
    if (!aContext || !aContext->m_encoder)
        return H264_FRAME_NONE;
    const int luma = aContext->m_width * aContext->m_height;
    x264_picture_t& picture = aContext->m_picture;
    // With the YV12 colour space x264 reads plane 1 as V and plane 2 as U, so
    // these pointers make it read a picture laid out Y, U, V.
    uint8_t* data = const_cast<uint8_t*>(aData);
    picture.img.plane[0] = data;
    picture.img.plane[1] = data + luma + luma / 4;
    picture.img.plane[2] = data + luma;

    x264_nal_t* nals = nullptr;
    int nalCount = 0;
    x264_picture_t out;
    x264_picture_init(&out);
    const int frameSize = x264_encoder_encode(aContext->m_encoder, &nals, &nalCount, &picture, &out);
    ++picture.i_pts;

    int frameType = H264_FRAME_NONE;
    if (frameSize > 0) {
        aContext->m_frameLength = 0;
        uint32_t length = 0;
        for (int i = 0; i < nalCount; ++i) {
            const int type = H264_PackNal(aContext, nals[i].p_payload, nals[i].i_payload, &length);
            if (type != H264_FRAME_NONE)
                frameType = type;
        }
        if (frameType != H264_FRAME_NONE) {
            *aOutData = aContext->m_frame.data();
            *aOutLength = aContext->m_frameLength;
        }
        aContext->m_frameFinished = true;
    } else if (frameSize == 0) {
        UC_INFO_TRACE("H264_Encode, first frame"
                      << " this=" << aContext);
    } else {
        UC_ERROR_TRACE("H264_Encode, x264_encoder_encode failed, rv=" << frameSize << " this=" << aContext);
    }
    if (picture.i_type == X264_TYPE_IDR)
        picture.i_type = X264_TYPE_AUTO;
    return frameType;
}

CFFcodec_uni::CFFcodec_uni()
{
    UC_INFO_TRACE("CFFcodec::CFFcodec"
                  << " this=" << this);
}

CFFcodec_uni::~CFFcodec_uni()
{
    UC_INFO_TRACE("CFFcodec::~CFFcodec"
                  << " this=" << this);
    H264_Close(m_context);
    m_context = nullptr;
    UC_INFO_TRACE("CFFcodec::~CFFcodec"
                  << " this=" << this);
}

int CFFcodec_uni::Init(const CUniCodecParam* aParam)
{
    if (!aParam)
        return RV_ERROR_FAILURE;
    UC_INFO_TRACE("CFFcodec::Init cx " << aParam->m_iWidth << " cy " << aParam->m_iHeight << " qp = " << aParam->m_iQP
                                       << ",bitrate=" << aParam->m_iBitrate << " this=" << this);
    H264_Close(m_context);
    m_timeStamps.clear();
    m_context = H264_Open(aParam->m_iWidth, aParam->m_iHeight, aParam->m_iKeyInterval, aParam->m_iBitrate);
    return m_context ? RV_OK : RV_ERROR_FAILURE;
}

int CFFcodec_uni::ForceKey()
{
    if (m_context && m_context->m_encoder)
        m_context->m_picture.i_type = X264_TYPE_IDR;
    return RV_OK;
}

int CFFcodec_uni::EncodeFrame(const uint8_t* aData, uint32_t aLength, int /*aWidth*/, int /*aHeight*/,
                              uint8_t** aOutData, uint32_t* aOutLength, uint32_t* aInOutTimeStamp)
{
    if (!aOutData || !aOutLength || !aInOutTimeStamp)
        return H264_FRAME_NONE;
    *aOutData = nullptr;
    *aOutLength = 0;
    if (!m_context)
        return H264_FRAME_NONE;
    // x264 reads a whole picture of the encoder's size from the data.
    const int64_t needed = X264PictureBytes(m_context->m_width, m_context->m_height);
    if (!aData || needed < 0 || aLength < static_cast<uint64_t>(needed)) {
        UC_ERROR_TRACE("CFFcodec::EncodeFrame, short frame, length=" << aLength << " needed=" << needed
                                                                     << " this=" << this);
        return H264_FRAME_NONE;
    }
    m_timeStamps.push_back(*aInOutTimeStamp);
    const int frameType = H264_Encode(m_context, aData, aOutData, aOutLength);
    if (*aOutData && *aOutLength) {
        *aInOutTimeStamp = m_timeStamps.front();
        m_timeStamps.pop_front();
    }
    // A picture x264 neither handed out nor holds is lost, and so is its time stamp.
    const size_t held = static_cast<size_t>(x264_encoder_delayed_frames(m_context->m_encoder));
    while (m_timeStamps.size() > held)
        m_timeStamps.pop_back();
    return frameType;
}

int CFFcodec_uni::GetAvgData(uint8_t** aOutData, uint32_t* aOutLength)
{
    UC_INFO_TRACE("CFFcodec::GetAvgData"
                  << " this=" << this);
    if (!m_context)
        return RV_ERROR_FAILURE;
    UC_INFO_TRACE("CFFcodec::GetAvgData cSPSPPSFLAG = " << m_context->cSPSPPSFLAG << " this=" << this);
    if (m_context->cSPSPPSFLAG != 3 || !aOutData || !aOutLength)
        return RV_ERROR_FAILURE;
    *aOutData = m_context->m_record;
    *aOutLength = static_cast<uint32_t>(m_context->m_recordLength);
    return RV_OK;
}

CFFcodecApi_uni* CreateFFcodec_uni()
{
    return new (std::nothrow) CFFcodec_uni();
}

int DestroyFFcodec_uni(CFFcodecApi_uni* aCodec)
{
    delete aCodec;
    return RV_OK;
}
