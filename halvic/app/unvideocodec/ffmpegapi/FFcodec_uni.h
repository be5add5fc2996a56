// The x264 wrapper the camera encoder forwards to: x264 opened with fixed
// low-delay baseline settings, the AVC decoder configuration record built from
// x264's SPS and PPS, one picture per call, and each frame handed out as NAL
// units preceded by 4-byte big-endian lengths (the form FLV AVC packets carry).
#ifndef HALVIC_UNVIDEOCODEC_FFMPEGAPI_FFCODEC_UNI_H
#define HALVIC_UNVIDEOCODEC_FFMPEGAPI_FFCODEC_UNI_H

#include <cstdint>
#include <deque>
#include <vector>

extern "C" {
#include <x264.h>
}

// The encoder's parameter block: 32-bit fields in this order, with their
// values at creation. The encoder object owns it; CFFcodec_uni::Init reads it.
struct CUniCodecParam {
    int32_t m_iWidth = 320;
    int32_t m_iHeight = 240;
    int32_t m_iKeyInterval = 300;  // largest distance between IDR pictures (clamped, H264_KeyIntMax)
    int32_t m_iReserved1 = 150;
    int32_t m_iFrameRate = 20;     // not passed on to x264
    int32_t m_iInColorFormat = 0;  // colour code of the input frames
    int32_t m_iReserved2 = 0;
    int32_t m_iQP = 0;       // logged; 20 sets the colour converter's flag
    int32_t m_iBitrate = 0;  // logged as the maximum bit rate only
};

// Frame types EncodeFrame answers.
enum : int {
    H264_FRAME_NONE = 0,  // no picture came out, or the call was refused
    H264_FRAME_IDR = 1,
    H264_FRAME_INTER = 3,
};

// The configuration record: version 1, profile, constraint flags, level,
// 0xFF, 0xE1, the SPS with its 2-byte length, 1, the PPS with its length.
inline constexpr int kH264RecordCapacity = 100;
// A frame buffer longer than this starts again at the next slice.
inline constexpr uint32_t kH264FrameBufferLimit = 2097152;
// Reserve added whenever the frame buffer grows.
inline constexpr uint32_t kH264FrameBufferReserve = 5000;

// What H264_Open makes: the configuration record, the frame buffer, the
// picture size and x264's parameters, handle and input picture.
struct CH264EncodeContext {
    uint8_t m_record[kH264RecordCapacity] = {};
    int m_recordLength = 0;
    // 0 nothing, 1 SPS seen, 3 SPS and PPS seen.
    int cSPSPPSFLAG = 0;

    std::vector<uint8_t> m_frame;  // its size is the capacity
    uint32_t m_frameLength = 0;
    bool m_frameFinished = false;  // the buffer holds a finished frame

    int m_width = 0;
    int m_height = 0;

    x264_param_t m_param{};
    x264_t* m_encoder = nullptr;
    x264_picture_t m_picture{};
};

// The key-interval bound handed to x264: the interval when it lies in
// 150..300, 150 for 1..149, 300 for 0 and anything above 300.
int H264_KeyIntMax(int aKeyInterval);

// Opens x264 for the size and builds the configuration record; none when x264
// refuses the settings or its SPS and PPS do not make a whole record.
CH264EncodeContext* H264_Open(int aWidth, int aHeight, int aKeyInterval, int aMaxBitRate);
// Closes the encoder and frees the context (none is harmless).
void H264_Close(CH264EncodeContext* aContext);

// Takes one unit as x264 gives it (with its start code, 3 or 4 bytes) into
// the frame buffer or the configuration record. Answers the frame type of a
// slice (1 IDR, 3 other) and the frame length in aOutLength; 0 for the rest.
int H264_PackNal(CH264EncodeContext* aContext, const uint8_t* aUnit, int aSize, uint32_t* aOutLength);

// Encodes the I420 picture at aData (width x height x 3 / 2 bytes). Answers
// the frame type with the frame buffer and its length, or 0 with nothing.
int H264_Encode(CH264EncodeContext* aContext, const uint8_t* aData, uint8_t** aOutData, uint32_t* aOutLength);

// The x264 wrapper as the camera encoder sees it.
class CFFcodecApi_uni {
public:
    // 0, or 10001 when x264 cannot be opened with the block's settings.
    virtual int Init(const CUniCodecParam* aParam) = 0;
    // The next encoded picture is an IDR picture.
    virtual int ForceKey() = 0;
    // Encodes one I420 picture: the frame type (0, 1, 3), the frame (valid
    // until the next call) and the timestamp of the picture that came out.
    virtual int EncodeFrame(const uint8_t* aData, uint32_t aLength, int aWidth, int aHeight, uint8_t** aOutData,
                            uint32_t* aOutLength, uint32_t* aInOutTimeStamp) = 0;
    // The configuration record: 0, or 10001 when there is no whole one.
    virtual int GetAvgData(uint8_t** aOutData, uint32_t* aOutLength) = 0;
    virtual ~CFFcodecApi_uni() = default;
};

class CFFcodec_uni : public CFFcodecApi_uni {
public:
    CFFcodec_uni();
    ~CFFcodec_uni() override;
    CFFcodec_uni(const CFFcodec_uni&) = delete;
    CFFcodec_uni& operator=(const CFFcodec_uni&) = delete;

    int Init(const CUniCodecParam* aParam) override;
    int ForceKey() override;
    int EncodeFrame(const uint8_t* aData, uint32_t aLength, int aWidth, int aHeight, uint8_t** aOutData,
                    uint32_t* aOutLength, uint32_t* aInOutTimeStamp) override;
    int GetAvgData(uint8_t** aOutData, uint32_t* aOutLength) override;

private:
    CH264EncodeContext* m_context = nullptr;
    std::deque<uint32_t> m_timeStamps;
};

CFFcodecApi_uni* CreateFFcodec_uni();
int DestroyFFcodec_uni(CFFcodecApi_uni* aCodec);

#endif
