// The H.264 decoder over FFmpeg that CUniH264Decoder drives: takes the AVC
// configuration record of an FLV stream, decodes its length-prefixed frames
// one picture at a time and hands the pictures out as planar YUV 4:2:0 or
// converted to another colour code.
#ifndef HALVIC_UNVIDEOCODEC_UCH264DECODER_H
#define HALVIC_UNVIDEOCODEC_UCH264DECODER_H

#include <cstdint>

#include "UcVideoColorSpace.h"
#include "Uch264paramsets.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
class IColorSpaceZoom;

class IH264Decoder {
public:
    // The configuration record, and the colour code (UcColorCode) and flip
    // flag of the pictures handed out. 0; 10001 for a missing or refused
    // record; 10007 when FFmpeg cannot open its decoder.
    virtual int Init(const uint8_t* aRecord, uint32_t aLength, int aOutColor, bool aFlip) = 0;
    // The picture size: the last decoded one, else the SPS's (in whole
    // macroblocks). 10002 before a record was taken.
    virtual int GetVideoSize(uint16_t& aWidth, uint16_t& aHeight) = 0;
    // DecodeFrame below without the size outputs.
    virtual int DecodeFrame(const uint8_t* aData, uint32_t aLength, bool aKeyFrame, uint8_t*& aPicture,
                            uint32_t& aPictureLength) = 0;
    // One frame (NAL units behind 4-byte lengths) in, at most one picture
    // out: 0 with the picture (owned by the decoder until its next call);
    // 10001 when no picture came out or the frame was refused; 10002 before
    // Init; 10007 when no converter can be made.
    virtual int DecodeFrame(const uint8_t* aData, uint32_t aLength, bool aKeyFrame, uint8_t*& aPicture,
                            uint32_t& aPictureLength, uint32_t& aWidth, uint32_t& aHeight,
                            uint32_t& aStride) = 0;
    virtual ~IH264Decoder() = default;
    // DecodeFrame's picture where FFmpeg decoded it: the planar 4:2:0 planes
    // with their line sizes, valid until the next call; nothing is copied.
    // Results as DecodeFrame's.
    virtual int DecodePlanes(const uint8_t* aData, uint32_t aLength, bool aKeyFrame, UcVideoPicture& aPlanes,
                             uint32_t& aWidth, uint32_t& aHeight) = 0;
};

class CH264Decoder : public IH264Decoder {
public:
    CH264Decoder();
    ~CH264Decoder() override;
    CH264Decoder(const CH264Decoder&) = delete;
    CH264Decoder& operator=(const CH264Decoder&) = delete;

    int Init(const uint8_t* aRecord, uint32_t aLength, int aOutColor, bool aFlip) override;
    int GetVideoSize(uint16_t& aWidth, uint16_t& aHeight) override;
    int DecodeFrame(const uint8_t* aData, uint32_t aLength, bool aKeyFrame, uint8_t*& aPicture,
                    uint32_t& aPictureLength) override;
    int DecodeFrame(const uint8_t* aData, uint32_t aLength, bool aKeyFrame, uint8_t*& aPicture,
                    uint32_t& aPictureLength, uint32_t& aWidth, uint32_t& aHeight, uint32_t& aStride) override;
    int DecodePlanes(const uint8_t* aData, uint32_t aLength, bool aKeyFrame, UcVideoPicture& aPlanes,
                     uint32_t& aWidth, uint32_t& aHeight) override;

private:
    int SetAvcData(const uint8_t* aRecord, uint32_t aLength);
    int ReInitCovert();
    void CloseCodec();
    // Sends the packet and takes at most one picture; the send's result.
    int DecodeOnce(bool& aGotPicture);
    bool TakePicture();

    AVCodecContext* m_pCodecContext = nullptr;
    AVFrame* m_pFrame = nullptr;
    AVPacket* m_pPacket = nullptr;
    IColorSpaceZoom* m_ColorSpaceConvert = nullptr;
    uint16_t m_wVideoWidth = 0;
    uint16_t m_wVideoHeight = 0;
    int m_outColor = -1;
    bool m_bFlip = false;
    uint8_t* m_pInBuffer = nullptr;
    uint64_t m_dwInCapacity = 0;
    uint8_t m_avcData[kH264ParamSetsSize] = {};
    uint32_t m_dwAvcLen = 0;
    uint32_t m_lastWidth = 0;
    uint32_t m_lastHeight = 0;
    uint8_t* m_pOutBuffer = nullptr;
    uint64_t m_dwOutCapacity = 0;
    // Packets carry the call's number as their time stamp, so that a key
    // frame decoded twice is not handed out twice.
    int64_t m_packetNumber = 0;
    int64_t m_lastPictureNumber = -1;
};

// Writes a picture's planes packed one after another (Y, U, V without
// padding): aWidth x aHeight x 3 / 2 bytes at aOut.
void PackPlanarPicture(const UcVideoPicture& aPlanes, uint32_t aWidth, uint32_t aHeight, uint8_t* aOut);

IH264Decoder* CreateH264Decoder();
// Deletes the decoder when there is one; 0.
int DestroyH264Decoder(IH264Decoder* aDecoder);

#endif
