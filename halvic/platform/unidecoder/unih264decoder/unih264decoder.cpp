#include "unih264decoder.h"

#include <cstring>

#include "UcVideoColorSpace.h"
#include "Uch264decoder.h"
#include "logwrapper.h"
#include "resultcode.h"

namespace {

struct CUniVideoConversion {
    int outputType;
    int color;
    bool flip;
};

constexpr CUniVideoConversion kUniVideoConversions[] = {
    {0, UC_COLOR_RGB24, false},
    {1, UC_COLOR_RGB565, true},
    {2, UC_COLOR_RGBA, true},
    {4, UC_COLOR_YUYV, false},
    {5, UC_COLOR_NV12, false},
};

}  // namespace

CUniH264Decoder::CUniH264Decoder(int aOutputType) : m_outputType(aOutputType) {}

CUniH264Decoder::~CUniH264Decoder() {
    DropDecoder();
    UC_INFO_TRACE("CUniH264Decoder::~CUniH264Decoder(void)" << " this=" << this);
}

bool CUniH264Decoder::ConversionFor(int aOutputType, int& aColor, bool& aFlip) {
    for (const CUniVideoConversion& conversion : kUniVideoConversions) {
        if (conversion.outputType == aOutputType) {
            aColor = conversion.color;
            aFlip = conversion.flip;
            return true;
        }
    }
    return false;
}

void CUniH264Decoder::DropDecoder() {
    DestroyH264Decoder(m_pDecoder);
    m_pDecoder = nullptr;
    DestroyColorSpaceZoom(m_pConverter);
    m_pConverter = nullptr;
    m_converterTried = false;
    m_converterWidth = 0;
    m_converterHeight = 0;
}

uint32_t CUniH264Decoder::SetAVG(const uint8_t* aRecord, uint32_t aLength, uint32_t& aWidth, uint32_t& aHeight) {
    UC_INFO_TRACE(" CUniH264Decoder::SetAVG(),dwLen= " << aLength << " this=" << this);
    if (m_pDecoder && aRecord && m_record.size() == aLength &&
        (aLength == 0 || memcmp(m_record.data(), aRecord, aLength) == 0))
        return RV_OK;

    DropDecoder();
    if (aRecord && aLength)
        m_record.assign(aRecord, aRecord + aLength);
    else
        m_record.clear();
    m_pDecoder = CreateH264Decoder();
    if (RV_SUCCEEDED(m_pDecoder->Init(aRecord, aLength, UC_COLOR_I420, false))) {
        uint16_t width = 0;
        uint16_t height = 0;
        if (RV_SUCCEEDED(m_pDecoder->GetVideoSize(width, height))) {
            m_width = width;
            m_height = height;
        }
    }
    aWidth = m_width;
    aHeight = m_height;
    UC_INFO_TRACE(" CUniH264Decoder::SetAVG() SUCCESS width " << m_width << " height " << m_height
                                                              << " this=" << this);
    return RV_OK;
}

uint32_t CUniH264Decoder::DecodeFrame(const uint8_t* aData, uint32_t aLength, bool aKeyFrame, uint8_t*& aPicture,
                                      uint32_t& aPictureLength, uint32_t& aWidth, uint32_t& aHeight) {
    if (aLength == 0 || !aData || !m_pDecoder) {
        UC_INFO_TRACE("CUniH264Decoder::DecodeFrame,wrong status,dwInLen=" << aLength << " this=" << this);
        return kNoDecoder;
    }
    uint8_t* picture = nullptr;
    uint32_t pictureLength = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    if (RV_FAILED(m_pDecoder->DecodeFrame(aData, aLength, aKeyFrame, picture, pictureLength, width, height, stride)))
        return RV_ERROR_FAILURE;
    m_width = width;
    m_height = height;

    int color = 0;
    bool flip = false;
    const bool converts = ConversionFor(m_outputType, color, flip);
    // A converter serves pictures of the size it was made for only: a new
    // size inside the stream gets a new one. One that cannot be made for a
    // size is not tried again for it.
    if (converts && (!m_converterTried || m_converterWidth != width || m_converterHeight != height)) {
        DestroyColorSpaceZoom(m_pConverter);
        m_pConverter = CreateColorSpaceZoom();
        if (m_pConverter && RV_FAILED(m_pConverter->Init(int(width), int(height), UC_COLOR_I420, int(width),
                                                         int(height), color, flip ? 1 : 0))) {
            DestroyColorSpaceZoom(m_pConverter);
            m_pConverter = nullptr;
        }
        m_converterTried = true;
        m_converterWidth = width;
        m_converterHeight = height;
    }
    if (!m_pConverter) {
        aPicture = picture;
        aPictureLength = pictureLength;
        aWidth = width;
        aHeight = height;
        return RV_OK;
    }

    // The decoder's planes lie packed one after another.
    UcVideoPicture in = {};
    in.data[0] = picture;
    in.data[1] = picture + size_t(width) * height;
    in.data[2] = in.data[1] + size_t(width / 2) * (height / 2);
    in.linesize[0] = int32_t(width);
    in.linesize[1] = int32_t(width / 2);
    in.linesize[2] = int32_t(width / 2);
    uint8_t* converted = nullptr;
    int convertedLength = 0;
    if (RV_FAILED(m_pConverter->ConvertToBuffer(&in, &converted, &convertedLength)) || !converted ||
        convertedLength <= 0)
        return RV_ERROR_FAILURE;
    aPicture = converted;
    aPictureLength = uint32_t(convertedLength);
    aWidth = width;
    aHeight = height;
    return RV_OK;
}

IUniVideoDecoder* CreateUniVideoDecoder(int aOutputType) { return new CUniH264Decoder(aOutputType); }

int DestroyUniVideoDecoder(IUniVideoDecoder* aDecoder) {
    if (!aDecoder)
        return -1;
    delete aDecoder;
    return 0;
}
