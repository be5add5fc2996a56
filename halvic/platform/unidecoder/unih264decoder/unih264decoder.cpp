/*
 * Decodes H.264 frames and delivers each picture in the layout chosen by the output type, or as
 * planar 4:2:0 when there is no converter. SetAVG must come first, as it creates the decoder from
 * the stream's configuration record; until then decoding returns kNoDecoder. DecodeFrameInto does
 * the work: it decodes, fits the converter to the picture size, asks a callback for memory and
 * writes the picture there. DecodeFrame is the same path with m_picture as that memory.
 */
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

// Output types not listed here, such as 3, get no converter and so receive the planar picture.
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

// Without a match it returns false and leaves both outputs as they were.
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

// The converter goes with the decoder, and clearing m_converterTried lets a new stream try again
// at a size that failed before.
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
    // A repeated identical record keeps the decoder, so the pictures it holds for reference are
    // not lost in mid-stream.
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
    const uint32_t rv = DecodeFrameInto(
        aData, aLength, aKeyFrame,
        [this](uint32_t aCapacity) {
            // The buffer only grows, so a smaller picture reuses it. A later call may move it,
            // which makes an aPicture from an earlier call invalid.
            if (m_picture.size() < aCapacity)
                m_picture.resize(aCapacity);
            return m_picture.data();
        },
        aPictureLength, aWidth, aHeight);
    if (rv == RV_OK)
        aPicture = m_picture.data();
    return rv;
}

void CUniH264Decoder::PrepareConverter(uint32_t aWidth, uint32_t aHeight) {
    int color = 0;
    bool flip = false;
    // A converter serves pictures of the size it was made for only: a new
    // size inside the stream gets a new one. One that cannot be made for a
    // size is not tried again for it.
    if (!ConversionFor(m_outputType, color, flip) ||
        (m_converterTried && m_converterWidth == aWidth && m_converterHeight == aHeight))
        return;
    DestroyColorSpaceZoom(m_pConverter);
    m_pConverter = CreateColorSpaceZoom();
    // A converter that fails Init is dropped, and DecodeFrameInto then falls back to the planar
    // picture.
    if (m_pConverter && RV_FAILED(m_pConverter->Init(int(aWidth), int(aHeight), UC_COLOR_I420, int(aWidth),
                                                     int(aHeight), color, flip ? 1 : 0))) {
        DestroyColorSpaceZoom(m_pConverter);
        m_pConverter = nullptr;
    }
    m_converterTried = true;
    m_converterWidth = aWidth;
    m_converterHeight = aHeight;
}

uint32_t CUniH264Decoder::DecodeFrameInto(const uint8_t* aData, uint32_t aLength, bool aKeyFrame,
                                          const PictureMemory& aMemory, uint32_t& aPictureLength, uint32_t& aWidth,
                                          uint32_t& aHeight) {
    if (aLength == 0 || !aData || !m_pDecoder) {
        UC_INFO_TRACE("CUniH264Decoder::DecodeFrame,wrong status,dwInLen=" << aLength << " this=" << this);
        return kNoDecoder;
    }
    // The decoder's own frame: read in place, never copied on its way.
    UcVideoPicture planes = {};
    uint32_t width = 0;
    uint32_t height = 0;
    if (RV_FAILED(m_pDecoder->DecodePlanes(aData, aLength, aKeyFrame, planes, width, height)))
        return RV_ERROR_FAILURE;
    // The size comes from the decoded picture, not from the record, so a change inside the stream
    // reaches the converter at once.
    m_width = width;
    m_height = height;
    PrepareConverter(width, height);

    // Widening the first factor makes the whole product 64-bit. A planar 1280x720 picture takes
    // 1280 * 720 * 3 / 2 = 1382400 bytes.
    const uint64_t length =
        m_pConverter ? uint64_t(m_pConverter->GetOutputLength()) : uint64_t(width) * height * 3 / 2;
    // The memory asked for includes the slack, while aPictureLength reports the picture alone.
    const uint64_t capacity = length + IColorSpaceZoom::kOutputSlack;
    if (length == 0 || capacity > UINT32_MAX)
        return RV_ERROR_FAILURE;
    // Memory is requested only after decoding has succeeded. A null answer gives up this picture,
    // though the decoder has already moved on past the frame.
    uint8_t* memory = aMemory ? aMemory(uint32_t(capacity)) : nullptr;
    if (!memory)
        return RV_ERROR_FAILURE;
    if (m_pConverter) {
        if (RV_FAILED(m_pConverter->ConvertInto(&planes, memory, int(capacity))))
            return RV_ERROR_FAILURE;
    } else {
        PackPlanarPicture(planes, width, height, memory);
    }
    aPictureLength = uint32_t(length);
    aWidth = width;
    aHeight = height;
    return RV_OK;
}

// The output type is not checked here: an unlisted one still gives a working decoder with planar
// output.
IUniVideoDecoder* CreateUniVideoDecoder(int aOutputType) { return new CUniH264Decoder(aOutputType); }

int DestroyUniVideoDecoder(IUniVideoDecoder* aDecoder) {
    if (!aDecoder)
        return -1;
    delete aDecoder;
    return 0;
}
