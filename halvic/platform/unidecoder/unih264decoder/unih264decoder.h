// The H.264 decoder the players create for FLV AVC video: it keeps the
// configuration record, makes a new FFmpeg decoder when the record changes,
// and hands the pictures out in the colour layout its output type names.
#ifndef HALVIC_UNIDECODER_UNIH264DECODER_H
#define HALVIC_UNIDECODER_UNIH264DECODER_H

#include <cstdint>
#include <functional>
#include <vector>

class IH264Decoder;
class IColorSpaceZoom;

class IUniVideoDecoder {
public:
    virtual ~IUniVideoDecoder() = default;
    // The configuration record; the picture size as far as known goes to
    // the outputs (left alone when the record is the one already held). 0.
    virtual uint32_t SetAVG(const uint8_t* aRecord, uint32_t aLength, uint32_t& aWidth, uint32_t& aHeight) = 0;
    // One frame (NAL units behind 4-byte lengths) in, at most one picture
    // out, owned by the decoder until its next call. 0; 10001 when no picture
    // came out; kNoDecoder before a record was set or for an empty frame.
    virtual uint32_t DecodeFrame(const uint8_t* aData, uint32_t aLength, bool aKeyFrame, uint8_t*& aPicture,
                                 uint32_t& aPictureLength, uint32_t& aWidth, uint32_t& aHeight) = 0;

    // Memory for one picture, asked for once per picture: at least
    // aCapacity bytes that the caller owns, or null to drop the picture.
    using PictureMemory = std::function<uint8_t*(uint32_t aCapacity)>;
    // DecodeFrame with the picture written once, from the decoder's frame
    // straight into the memory aMemory gives (the colour conversion or the
    // packing of the planes is that one write); aPictureLength bytes of it
    // are the picture. Results as DecodeFrame's; 10001 when aMemory gave none.
    virtual uint32_t DecodeFrameInto(const uint8_t* aData, uint32_t aLength, bool aKeyFrame,
                                     const PictureMemory& aMemory, uint32_t& aPictureLength, uint32_t& aWidth,
                                     uint32_t& aHeight) = 0;

    static constexpr uint32_t kNoDecoder = 0xFFFFFFFFu;
};

// Output types: 0 RGB24, 1 RGB 5-6-5 turned upside down, 2 RGBA turned
// upside down, 4 YUYV, 5 NV12; 3 and any other: planar YUV 4:2:0 as decoded.
// A type whose converter cannot be made (NV12 is no output of the colour
// converter) is delivered planar as well.
class CUniH264Decoder : public IUniVideoDecoder {
public:
    explicit CUniH264Decoder(int aOutputType);
    ~CUniH264Decoder() override;
    CUniH264Decoder(const CUniH264Decoder&) = delete;
    CUniH264Decoder& operator=(const CUniH264Decoder&) = delete;

    uint32_t SetAVG(const uint8_t* aRecord, uint32_t aLength, uint32_t& aWidth, uint32_t& aHeight) override;
    uint32_t DecodeFrame(const uint8_t* aData, uint32_t aLength, bool aKeyFrame, uint8_t*& aPicture,
                         uint32_t& aPictureLength, uint32_t& aWidth, uint32_t& aHeight) override;
    uint32_t DecodeFrameInto(const uint8_t* aData, uint32_t aLength, bool aKeyFrame, const PictureMemory& aMemory,
                             uint32_t& aPictureLength, uint32_t& aWidth, uint32_t& aHeight) override;

    // The converter's colour code and flip flag for an output type; false
    // when the type is delivered planar as decoded.
    static bool ConversionFor(int aOutputType, int& aColor, bool& aFlip);

private:
    void DropDecoder();
    // The converter for pictures of this size (none: delivered planar).
    void PrepareConverter(uint32_t aWidth, uint32_t aHeight);

    int m_outputType;
    IH264Decoder* m_pDecoder = nullptr;
    IColorSpaceZoom* m_pConverter = nullptr;
    // The size the converter was made (or tried) for.
    bool m_converterTried = false;
    uint32_t m_converterWidth = 0;
    uint32_t m_converterHeight = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    std::vector<uint8_t> m_record;
    // DecodeFrame's pictures, reused from call to call.
    std::vector<uint8_t> m_picture;
};

IUniVideoDecoder* CreateUniVideoDecoder(int aOutputType);
// Deletes the decoder: 0, or -1 for none.
int DestroyUniVideoDecoder(IUniVideoDecoder* aDecoder);

#endif
