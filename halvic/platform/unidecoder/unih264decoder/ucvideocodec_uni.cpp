/*
 * Encodes camera frames to H.264 by bringing them to planar 4:2:0 and handing them to an x264
 * wrapper. Init builds the wrapper and, for layouts other than I420 and YV12, a colour converter;
 * both live until the next Init gets past its first size check or the object dies. EncodeFrame
 * then takes one of three paths: I420 goes through as it is, YV12 has its chroma planes swapped in
 * m_reorder, and the rest goes through the converter. Before a successful Init, EncodeFrame
 * returns H264_FRAME_NONE.
 */
#include "ucvideocodec_uni.h"

#include <cstring>
#include <new>
#include <utility>

#include "UcVideoColorSpace.h"
#include "logwrapper.h"
#include "resultcode.h"

namespace {

// Bytes of a planar 4:2:0 picture of a size Init accepted.
uint32_t EncoderPictureBytes(int aWidth, int aHeight)
{
    // For 640x480 this gives 307200 + 153600 = 460800 bytes. Init's limit on the picture size
    // keeps the product within 32 bits.
    const uint32_t luma = static_cast<uint32_t>(aWidth) * static_cast<uint32_t>(aHeight);
    return luma + luma / 2;
}

}  // namespace

CUcVideoCodec_uni::CUcVideoCodec_uni() : CUcVideoCodec_uni(CreateFFcodec_uni)
{
}

CUcVideoCodec_uni::CUcVideoCodec_uni(FFcodecFactory aFactory) : m_factory(std::move(aFactory))
{
}

CUcVideoCodec_uni::~CUcVideoCodec_uni()
{
    DestroyCodecs();
    UC_INFO_TRACE("CUcVideoCodec_uni::~CUcVideoCodec_uni()"
                  << " this=" << this);
}

// Returns the object to its state without codecs. Init calls it before building and after a failed
// step, so a half-built encoder is never left for EncodeFrame to use.
void CUcVideoCodec_uni::DestroyCodecs()
{
    if (m_pffcodec) {
        DestroyFFcodec_uni(m_pffcodec);
        m_pffcodec = nullptr;
    }
    if (m_pColorSpaceZoom) {
        DestroyColorSpaceZoom(m_pColorSpaceZoom);
        m_pColorSpaceZoom = nullptr;
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(m_reorder);
}

int CUcVideoCodec_uni::Init(int aWidth, int aHeight, int aFrameRate, int aColorCode, int aQP)
{
    UC_INFO_TRACE("CUcVideoCodec_uni::Init cx " << aWidth << " cy " << aHeight << " m_codec_param.m_iQP = " << aQP
                                                << ",codec_param.m_iInColorFormat" << aColorCode << " this=" << this);
    m_codec_param.m_iWidth = aWidth;
    m_codec_param.m_iHeight = aHeight;
    m_codec_param.m_iFrameRate = aFrameRate;
    m_codec_param.m_iInColorFormat = aColorCode;
    m_codec_param.m_iQP = aQP;
    m_iConvertWidth = aWidth;
    m_iConvertHeight = aHeight;

    // Size of a 24-bit picture with rows padded to 4 bytes, plus 1024: 640x480 has rows of 1920
    // bytes and gives 921600 + 1024 = 922624. The 64-bit arithmetic lets an oversized picture be
    // recognised below instead of wrapping.
    const int64_t iSize = int64_t(aHeight) * ((int64_t(aWidth) * 24 + 31) / 32) * 4 + 1024;
    if (iSize <= 0) {
        UC_ASSERTE_AS(UC_AT("unih264decoder", 338), false, "iSize > 0");
        return RV_ERROR_INVALID_ARG;
    }
    // The old codecs go before the upper limit is tested, so after a picture refused as too large
    // EncodeFrame has no encoder.
    DestroyCodecs();
    // Every buffer size of the picture must stay within 32 bits.
    if (iSize > INT32_MAX) {
        UC_ERROR_TRACE("CUcVideoCodec_uni::Init, picture too large, iSize=" << iSize << " this=" << this);
        return RV_ERROR_FAILURE;
    }

    // Both an empty factory and one that returns null end in the error below.
    m_pffcodec = m_factory ? m_factory() : nullptr;
    if (!m_pffcodec) {
        UC_ERROR_TRACE("CUcVideoCodec_uni::Init, no x264 wrapper"
                       << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    // An encoder that x264 refused would answer nothing for every frame.
    const int rv = m_pffcodec->Init(&m_codec_param);
    if (rv != RV_OK) {
        UC_ERROR_TRACE("CUcVideoCodec_uni::Init, x264 wrapper Init failed, rv=" << rv << " this=" << this);
        DestroyCodecs();
        return RV_ERROR_FAILURE;
    }

    if (aColorCode != UC_COLOR_I420 && aColorCode != UC_COLOR_YV12) {
        // Source and target sizes are equal, so the converter changes only the colour layout.
        m_pColorSpaceZoom = CreateColorSpaceZoom();
        const int zoomRv = m_pColorSpaceZoom
                               ? m_pColorSpaceZoom->Init(aWidth, aHeight, aColorCode, m_iConvertWidth, m_iConvertHeight,
                                                         UC_COLOR_YV12, aQP == 20 ? 1 : 0)
                               : RV_ERROR_FAILURE;
        // A layout the converter cannot take would leave every frame unencoded.
        if (zoomRv != RV_OK) {
            UC_ERROR_TRACE("CUcVideoCodec_uni::Init, no converter for colour " << aColorCode << ", rv=" << zoomRv
                                                                               << " this=" << this);
            DestroyCodecs();
            return RV_ERROR_FAILURE;
        }
    }
    UC_INFO_TRACE("CUcVideoCodec.Init.if  iSize=" << iSize << " m_pColorSpaceZoom="
                                                  << static_cast<const void*>(m_pColorSpaceZoom) << " this=" << this);
    return RV_OK;
}

// The request goes straight to the current wrapper. Without one it is not remembered for a later
// Init, and the result is still RV_OK.
int CUcVideoCodec_uni::ForceKey()
{
    if (m_pffcodec)
        m_pffcodec->ForceKey();
    UC_INFO_TRACE("CUcVideoCodec::ForceKey m_pffcodec=" << static_cast<const void*>(m_pffcodec) << " this=" << this);
    return RV_OK;
}

// The size arguments are ignored: the picture size is the one given to Init, so a new camera size
// needs a new Init.
int CUcVideoCodec_uni::EncodeFrame(const uint8_t* aData, uint32_t aLength, int /*aWidth*/, int /*aHeight*/,
                                   uint8_t** aOutData, uint32_t* aOutLength, uint32_t* aInOutTimeStamp)
{
    if (!aData || !m_pffcodec) {
        UC_ERROR_TRACE("CUcVideoCodec_uni::EncodeFrame lpInData="
                       << static_cast<const void*>(aData)
                       << " m_ColorSpaceConvert = " << static_cast<const void*>(m_pColorSpaceZoom)
                       << " m_pffcodec=" << static_cast<const void*>(m_pffcodec) << " this=" << this);
        return H264_FRAME_NONE;
    }
    if (!aOutData || !aOutLength || !aInOutTimeStamp)
        return H264_FRAME_NONE;
    *aOutData = nullptr;
    *aOutLength = 0;

    const uint32_t pictureBytes = EncoderPictureBytes(m_iConvertWidth, m_iConvertHeight);
    const uint8_t* picture = aData;
    uint32_t pictureLength = aLength;
    if (m_pColorSpaceZoom) {
        uint8_t* converted = nullptr;
        int convertedSize = 0;
        const int rv = m_pColorSpaceZoom->ConvertBuffer(aData, static_cast<int>(aLength), &converted, &convertedSize);
        // The comparison is made in 64 bits because convertedSize is signed: as a 32-bit unsigned
        // value, a negative size would look large enough.
        if (rv != RV_OK || !converted || convertedSize < static_cast<int64_t>(pictureBytes)) {
            UC_ERROR_TRACE("CUcVideoCodec_uni::EncodeFrame, conversion failed, rv=" << rv << " size=" << convertedSize
                                                                                    << " this=" << this);
            return H264_FRAME_NONE;
        }
        picture = converted;
        pictureLength = static_cast<uint32_t>(convertedSize);
    } else if (aLength < pictureBytes) {
        UC_ERROR_TRACE("CUcVideoCodec_uni::EncodeFrame, short frame, length=" << aLength << " needed=" << pictureBytes
                                                                              << " this=" << this);
        return H264_FRAME_NONE;
    } else if (m_codec_param.m_iInColorFormat == UC_COLOR_YV12) {
        // Y, then the frame's second chroma plane, then its first.
        if (m_reorder.size() != aLength)
            m_reorder.resize(aLength);
        // The length test above keeps these copies inside the input. At 640x480 luma is 307200 and
        // chroma 76800, so the input plane at 384000 moves to 307200 and the one at 307200 moves
        // to 384000.
        const uint32_t luma = static_cast<uint32_t>(m_iConvertWidth) * static_cast<uint32_t>(m_iConvertHeight);
        const uint32_t chroma = luma / 4;
        std::memcpy(m_reorder.data(), aData, luma);
        std::memcpy(m_reorder.data() + luma, aData + luma + chroma, chroma);
        std::memcpy(m_reorder.data() + luma + chroma, aData + luma, chroma);
        picture = m_reorder.data();
    }
    return m_pffcodec->EncodeFrame(picture, pictureLength, m_iConvertWidth, m_iConvertHeight, aOutData, aOutLength,
                                   aInOutTimeStamp);
}

// RV_OK comes back in every case, so callers must look at the outputs. They become null and 0
// without a wrapper, and stay unchanged when the wrapper has no record.
int CUcVideoCodec_uni::GetAvgData(uint8_t** aOutData, uint32_t* aOutLength)
{
    if (!aOutData || !aOutLength)
        return RV_OK;
    if (!m_pffcodec) {
        *aOutData = nullptr;
        *aOutLength = 0;
        return RV_OK;
    }
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (m_pffcodec->GetAvgData(&data, &length) == RV_OK) {
        *aOutData = data;
        *aOutLength = length;
    }
    return RV_OK;
}

IUniVideoEnecoder* CreateUniH264Enecode()
{
    // With nothrow, a failed allocation of the encoder object gives null, which the caller has to
    // check.
    return new (std::nothrow) CUcVideoCodec_uni();
}

int DestroyUniH264Enecode(IUniVideoEnecoder* aEncoder)
{
    if (!aEncoder)
        return -1;
    delete aEncoder;
    return RV_OK;
}
