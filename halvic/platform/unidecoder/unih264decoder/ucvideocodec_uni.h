// The camera encoder the publisher drives: frames in one of the core's colour
// layouts are brought to planar Y, U, V 4:2:0 and handed to the x264 wrapper,
// which answers H.264 frames as length-prefixed NAL units.
#ifndef HALVIC_UNIDECODER_UNIH264DECODER_UCVIDEOCODEC_UNI_H
#define HALVIC_UNIDECODER_UNIH264DECODER_UCVIDEOCODEC_UNI_H

#include <cstdint>
#include <functional>
#include <vector>

#include "FFcodec_uni.h"

class IColorSpaceZoom;

class IUniVideoEnecoder {
public:
    virtual ~IUniVideoEnecoder() = default;
    // Picture size, frame rate, colour code of the input frames, QP: 0;
    // 10008 for a picture whose buffer size is not positive; 10001 when the
    // size is refused or x264 cannot be opened for it.
    virtual int Init(int aWidth, int aHeight, int aFrameRate, int aColorCode, int aQP) = 0;
    // The next encoded picture is an IDR picture; 0.
    virtual int ForceKey() = 0;
    // Encodes one frame of aLength bytes: 1 for an IDR picture, 3 for another
    // picture, 0 when none came out or the frame was refused. The output
    // belongs to the encoder and stays valid until its next call; the
    // timestamp becomes that of the picture that came out.
    virtual int EncodeFrame(const uint8_t* aData, uint32_t aLength, int aWidth, int aHeight, uint8_t** aOutData,
                            uint32_t* aOutLength, uint32_t* aInOutTimeStamp) = 0;
    // The AVC decoder configuration record; the outputs stay as they were
    // when there is none. 0.
    virtual int GetAvgData(uint8_t** aOutData, uint32_t* aOutLength) = 0;
};

class CUcVideoCodec_uni : public IUniVideoEnecoder {
public:
    // Makes the x264 wrapper at every Init (tests give their own).
    using FFcodecFactory = std::function<CFFcodecApi_uni*()>;

    CUcVideoCodec_uni();
    explicit CUcVideoCodec_uni(FFcodecFactory aFactory);
    ~CUcVideoCodec_uni() override;
    CUcVideoCodec_uni(const CUcVideoCodec_uni&) = delete;
    CUcVideoCodec_uni& operator=(const CUcVideoCodec_uni&) = delete;

    int Init(int aWidth, int aHeight, int aFrameRate, int aColorCode, int aQP) override;
    int ForceKey() override;
    int EncodeFrame(const uint8_t* aData, uint32_t aLength, int aWidth, int aHeight, uint8_t** aOutData,
                    uint32_t* aOutLength, uint32_t* aInOutTimeStamp) override;
    int GetAvgData(uint8_t** aOutData, uint32_t* aOutLength) override;

    const CUniCodecParam& GetCodecParam() const { return m_codec_param; }

private:
    void DestroyCodecs();

    FFcodecFactory m_factory;
    CUniCodecParam m_codec_param;
    int m_iConvertWidth = 0;
    int m_iConvertHeight = 0;
    CFFcodecApi_uni* m_pffcodec = nullptr;
    IColorSpaceZoom* m_pColorSpaceZoom = nullptr;
    // YV12 frames reordered to Y, U, V.
    std::vector<uint8_t> m_reorder;
};

// A new camera encoder; DestroyUniH264Enecode deletes it: 0, or -1 for none.
IUniVideoEnecoder* CreateUniH264Enecode();
int DestroyUniH264Enecode(IUniVideoEnecoder* aEncoder);

#endif
