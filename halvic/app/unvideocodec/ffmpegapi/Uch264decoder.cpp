/*
 * Turns length-prefixed H.264 frames into pictures through FFmpeg, with one codec context, one
 * packet and one frame per decoder. Init opens the codec and stores the parameter sets in Annex B
 * form. DecodeFrame calls DecodePlanes, which builds the packet in m_pInBuffer, sends it through
 * DecodeOnce and TakePicture, and lends out the planes of m_pFrame. DecodeFrame then either packs
 * those planes into m_pOutBuffer or runs them through a converter that is rebuilt when the picture
 * size changes. m_lastWidth and m_lastHeight carry that size between calls, and a new record
 * resets them.
 */
#include "Uch264decoder.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "UcVideoColorSpace.h"
#include "logwrapper.h"
#include "resultcode.h"

namespace {

// Opening codecs is serialised across the process. Constant-initialised:
// it exists before main runs and lives until exit.
std::mutex gH264CodecMutex;

// Room required behind the frame's own length, for the parameter sets put in front of a key frame
// and the zero padding at the end. The allocation adds the larger reserve below, so the buffer is
// 1024 bytes bigger than m_dwInCapacity says.
constexpr uint32_t kH264InputReserve = 1024;
constexpr uint32_t kH264InputAllocReserve = 2048;

// Pictures in these two codes are copied plane by plane in DecodeFrame; ReInitCovert is reached
// only for the other codes.
bool IsH264PlanarOutput(int aColor) { return aColor == UC_COLOR_I420 || aColor == UC_COLOR_YV12; }

}  // namespace

CH264Decoder::CH264Decoder() = default;

CH264Decoder::~CH264Decoder() {
    CloseCodec();
    DestroyColorSpaceZoom(m_ColorSpaceConvert);
    m_ColorSpaceConvert = nullptr;
    free(m_pInBuffer);
    free(m_pOutBuffer);
    UC_INFO_TRACE("CH264Decoder::~CH264Decoder() Left" << " this=" << this);
}

// Each of these FFmpeg calls accepts null and sets its pointer to null, so this can run on a
// half-built decoder and more than once. A null m_pCodecContext is what DecodePlanes takes as not
// initialised.
void CH264Decoder::CloseCodec() {
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPacket);
    avcodec_free_context(&m_pCodecContext);
}

int CH264Decoder::Init(const uint8_t* aRecord, uint32_t aLength, int aOutColor, bool aFlip) {
    // Held for the whole of Init, across all decoders. Decoding does not take it, so the caller
    // must keep calls on one decoder from overlapping.
    std::lock_guard<std::mutex> lock(gH264CodecMutex);
    if (!aRecord || aLength == 0) {
        UC_ERROR_TRACE("CH264Decoder::Init, invalid avg data pAvgData= " << static_cast<const void*>(aRecord)
                                                                         << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    // A repeated Init drops the previous codec with its frame and packet; planes lent out earlier
    // end here.
    CloseCodec();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    // A missing H.264 decoder leaves the context null and so ends in the same error branch as a
    // failed open.
    m_pCodecContext = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (m_pCodecContext) {
        // One thread: frame threads would hold pictures back by a frame each.
        m_pCodecContext->thread_count = 1;
    }
    if (!m_pCodecContext || avcodec_open2(m_pCodecContext, codec, nullptr) < 0) {
        UC_ERROR_TRACE("CH264Decoder::Init, avcodec_open2 m_pCodecContext "
                       << static_cast<const void*>(m_pCodecContext) << " this=" << this);
        avcodec_free_context(&m_pCodecContext);
        return RV_ERROR_OUT_OF_MEMORY;
    }
    m_pFrame = av_frame_alloc();
    m_pPacket = av_packet_alloc();
    if (!m_pFrame || !m_pPacket) {
        CloseCodec();
        return RV_ERROR_OUT_OF_MEMORY;
    }
    m_outColor = aOutColor;
    m_bFlip = aFlip;
    const int rv = SetAvcData(aRecord, aLength);
    // A refused record closes the codec again, so that later decode calls answer
    // RV_ERROR_NOT_READY instead of running without parameter sets.
    if (RV_FAILED(rv)) {
        CloseCodec();
        return rv;
    }
    UC_INFO_TRACE("CH264Decoder::Init return m_wVideoWidth = " << unsigned(m_wVideoWidth) << " m_wVideoHeight "
                                                               << unsigned(m_wVideoHeight) << " this=" << this);
    return RV_OK;
}

int CH264Decoder::SetAvcData(const uint8_t* aRecord, uint32_t aLength) {
    // No decoded picture is 0 wide, so the first one after a new record always counts as a size
    // change. That is what makes DecodeFrame rebuild the converter with the colour and flip of the
    // latest Init.
    m_lastWidth = 0;
    m_lastHeight = 0;
    if (RV_FAILED(AvcRecordToAnnexB(aRecord, aLength, m_avcData, kH264ParamSetsSize, m_dwAvcLen))) {
        m_dwAvcLen = 0;
        UC_ERROR_TRACE("CH264Decoder::SetAvcData, refused record dwLen=" << aLength << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    UC_INFO_TRACE("CH264Decoder::SetAvcData m_dwAvcLen=" << m_dwAvcLen << " this=" << this);
    return RV_OK;
}

int CH264Decoder::GetVideoSize(uint16_t& aWidth, uint16_t& aHeight) {
    // Before the first picture the size comes from the stored SPS. If that cannot be read, both
    // values stay 0 and the next call parses again.
    if (m_wVideoWidth == 0 || m_wVideoHeight == 0) {
        if (m_dwAvcLen == 0) {
            UC_ERROR_TRACE("CH264Decoder::GetVideoSize() ERROR" << " this=" << this);
            return RV_ERROR_NOT_READY;
        }
        uint32_t width = 0;
        uint32_t height = 0;
        ParseSpsSize(m_avcData, m_dwAvcLen, width, height);
        m_wVideoWidth = static_cast<uint16_t>(width);
        m_wVideoHeight = static_cast<uint16_t>(height);
        UC_INFO_TRACE("CH264Decoder::GetVideoSize(" << unsigned(m_wVideoWidth) << "," << unsigned(m_wVideoHeight)
                                                    << ");" << " this=" << this);
    }
    aWidth = m_wVideoWidth;
    aHeight = m_wVideoHeight;
    return RV_OK;
}

int CH264Decoder::DecodeFrame(const uint8_t* aData, uint32_t aLength, bool aKeyFrame, uint8_t*& aPicture,
                              uint32_t& aPictureLength) {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    return DecodeFrame(aData, aLength, aKeyFrame, aPicture, aPictureLength, width, height, stride);
}

// Fetches the next waiting picture into m_pFrame. FFmpeg releases the frame's old content first,
// which is why planes handed out earlier are valid only until the next decode call.
bool CH264Decoder::TakePicture() {
    if (avcodec_receive_frame(m_pCodecContext, m_pFrame) != 0)
        return false;
    // The second decoding of a key frame gives its picture again.
    if (m_pFrame->pts != AV_NOPTS_VALUE && m_pFrame->pts == m_lastPictureNumber) {
        // Only the number of the last accepted picture is remembered. Packet numbers start at 1
        // and Init does not restart them, so neither the initial -1 nor a picture from an earlier
        // codec can match a new one.
        av_frame_unref(m_pFrame);
        return false;
    }
    m_lastPictureNumber = m_pFrame->pts;
    return true;
}

// FFmpeg answers EAGAIN when its output must be read before it takes more input. Reading one
// picture makes room, and the same packet is then sent again; otherwise the packet goes in first
// and the picture is read after it.
int CH264Decoder::DecodeOnce(bool& aGotPicture) {
    int ret = avcodec_send_packet(m_pCodecContext, m_pPacket);
    if (ret == AVERROR(EAGAIN)) {
        // A picture of an earlier frame still waits: it is this call's one
        // picture, and the frame goes in behind it.
        aGotPicture = TakePicture();
        return avcodec_send_packet(m_pCodecContext, m_pPacket);
    }
    if (ret < 0)
        return ret;
    aGotPicture = TakePicture();
    return ret;
}

int CH264Decoder::DecodePlanes(const uint8_t* aData, uint32_t aLength, bool aKeyFrame, UcVideoPicture& aPlanes,
                               uint32_t& aWidth, uint32_t& aHeight) {
    // Cleared before any check, so a failing call leaves no plane pointers of an earlier picture
    // with the caller.
    aPlanes = UcVideoPicture{};
    if (!m_pCodecContext) {
        UC_ASSERTE_AS(UC_AT("Uch264decoder", 837), false, "m_pCodecContext");
        return RV_ERROR_NOT_READY;
    }
    // The sum is made in 64 bits, since a length near the 32-bit limit would wrap to a small
    // number. After a frame of 5000 bytes the recorded capacity is 6024, and frames up to 5000
    // bytes reuse the buffer. The old content is not kept, because each call writes the packet
    // anew.
    if (m_dwInCapacity < uint64_t(aLength) + kH264InputReserve) {
        free(m_pInBuffer);
        m_pInBuffer = static_cast<uint8_t*>(malloc(size_t(aLength) + kH264InputAllocReserve));
        m_dwInCapacity = m_pInBuffer ? uint64_t(aLength) + kH264InputReserve : 0;
        if (!m_pInBuffer) {
            UC_ERROR_TRACE("CH264Decoder::DecodeFrame. ERROR to DECDOE " << static_cast<const void*>(aData)
                                                                         << " dwinLen " << aLength << " bkeyFrame "
                                                                         << aKeyFrame << " this=" << this);
            return RV_ERROR_FAILURE;
        }
    }
    uint32_t packetLength = 0;
    // The codec context was opened without the parameter sets, so they travel in front of each key
    // frame, and decoding can start at any of them.
    if (aKeyFrame && m_dwAvcLen) {
        memcpy(m_pInBuffer, m_avcData, m_dwAvcLen);
        packetLength = m_dwAvcLen;
    }
    // The packet is what the conversion wrote, never stale bytes behind it.
    packetLength += AvccToAnnexB(aData, aLength, m_pInBuffer + packetLength, aLength);
    // FFmpeg's bit readers may read beyond the packet's end and require this many zeroed bytes
    // there; they are not counted in the packet size.
    memset(m_pInBuffer + packetLength, 0, AV_INPUT_BUFFER_PADDING_SIZE);

    bool gotPicture = false;
    int ret = 0;
    if (packetLength == 0) {
        // An empty packet would end the stream for FFmpeg.
        ret = AVERROR_INVALIDDATA;
    } else {
        try {
            // Resets the packet to its defaults before the fields are filled. The data stays owned
            // by m_pInBuffer: the packet has no buffer reference of its own, so FFmpeg will not
            // free it.
            av_packet_unref(m_pPacket);
            m_pPacket->data = m_pInBuffer;
            m_pPacket->size = static_cast<int>(packetLength);
            m_pPacket->pts = ++m_packetNumber;
            m_pPacket->flags = aKeyFrame ? AV_PKT_FLAG_KEY : 0;
            ret = DecodeOnce(gotPicture);
            // A decoder that holds a picture back gives it up when more input arrives, so a key
            // frame without a picture is sent again under the same number. If packet 7 yields its
            // picture on the second pass, a further picture numbered 7 is dropped by TakePicture.
            if (aKeyFrame && !gotPicture)
                ret = DecodeOnce(gotPicture);
            // The buffer may be freed and replaced on the next call, so the packet must not keep
            // pointing into it.
            m_pPacket->data = nullptr;
            m_pPacket->size = 0;
        } catch (...) {
            UC_ERROR_TRACE("CH264Decoder::DecodeFrame. ERROR to DECDOE " << static_cast<const void*>(aData)
                                                                         << " dwinLen " << aLength << " bkeyFrame "
                                                                         << aKeyFrame << " this=" << this);
            return RV_ERROR_FAILURE;
        }
    }
    // A failed send does not matter if an earlier picture was collected on the way: that picture
    // is still handed out.
    if (ret < 0 && !gotPicture) {
        UC_ERROR_TRACE("CUcVideoCodec::CH264Decoder, dwInlen " << aLength << " Is Key " << aKeyFrame
                                                               << " Error to decode frame!" << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    if (!gotPicture)
        return RV_ERROR_FAILURE;

    const AVFrame* frame = m_pFrame;
    // Only 8-bit planar 4:2:0 passes, in limited or full range, as both share the same plane
    // layout. The upper bound exists because the stored video size has 16 bits per side.
    if ((frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) || frame->width <= 0 ||
        frame->height <= 0 || frame->width > 0xFFFF || frame->height > 0xFFFF) {
        UC_ERROR_TRACE("CH264Decoder::DecodeFrame, refused picture format " << frame->format << " width "
                                                                             << frame->width << " height "
                                                                             << frame->height << " this=" << this);
        return RV_ERROR_FAILURE;
    }
    for (int plane = 0; plane < 3; ++plane) {
        aPlanes.data[plane] = frame->data[plane];
        aPlanes.linesize[plane] = frame->linesize[plane];
    }
    const uint32_t width = static_cast<uint32_t>(frame->width);
    const uint32_t height = static_cast<uint32_t>(frame->height);
    // Planar pictures keep their size; converted ones take the converter's (DecodeFrame).
    if (IsH264PlanarOutput(m_outColor) && (width != m_lastWidth || height != m_lastHeight)) {
        // Updated here for planar output only. If it were done for converted output too,
        // DecodeFrame would find no difference afterwards and keep a converter made for the old
        // size.
        m_lastWidth = width;
        m_lastHeight = height;
        m_wVideoWidth = static_cast<uint16_t>(width);
        m_wVideoHeight = static_cast<uint16_t>(height);
        UC_INFO_TRACE("CH264Decoder::DecodeFrame width=" << width << ", height=" << height << " this=" << this);
    }
    aWidth = width;
    aHeight = height;
    return RV_OK;
}

int CH264Decoder::DecodeFrame(const uint8_t* aData, uint32_t aLength, bool aKeyFrame, uint8_t*& aPicture,
                              uint32_t& aPictureLength, uint32_t& aWidth, uint32_t& aHeight, uint32_t& aStride) {
    aPictureLength = 0;
    aPicture = nullptr;
    UcVideoPicture planes = {};
    uint32_t width = 0;
    uint32_t height = 0;
    const int rv = DecodePlanes(aData, aLength, aKeyFrame, planes, width, height);
    if (RV_FAILED(rv))
        return rv;

    if (IsH264PlanarOutput(m_outColor)) {
        const uint64_t length = uint64_t(width) * height * 3 / 2;
        // Sides of up to 65535 pass DecodePlanes, and 65535 x 65535 x 3 / 2 is over six thousand
        // million bytes, more than the 32-bit length output can carry.
        if (length > UINT32_MAX)
            return RV_ERROR_FAILURE;
        if (m_dwOutCapacity < length) {
            free(m_pOutBuffer);
            m_pOutBuffer = static_cast<uint8_t*>(malloc(size_t(length)));
            m_dwOutCapacity = m_pOutBuffer ? length : 0;
            if (!m_pOutBuffer)
                return RV_ERROR_FAILURE;
        }
        PackPlanarPicture(planes, width, height, m_pOutBuffer);
        aPicture = m_pOutBuffer;
        aPictureLength = static_cast<uint32_t>(length);
        aWidth = width;
        aHeight = height;
        aStride = width;
        return RV_OK;
    }

    if (width != m_lastWidth || height != m_lastHeight || !m_ColorSpaceConvert) {
        m_lastWidth = width;
        m_lastHeight = height;
        ReInitCovert();
        if (!m_ColorSpaceConvert) {
            UC_ASSERTE_AS(UC_AT("Uch264decoder", 973), false, "m_ColorSpaceConvert");
            return RV_ERROR_OUT_OF_MEMORY;
        }
    }
    uint8_t* converted = nullptr;
    int convertedLength = 0;
    if (RV_FAILED(m_ColorSpaceConvert->ConvertToBuffer(&planes, &converted, &convertedLength)) || !converted ||
        convertedLength <= 0)
        return RV_ERROR_FAILURE;
    aPicture = converted;
    aPictureLength = static_cast<uint32_t>(convertedLength);
    // This is the rounded width set by ReInitCovert, not the decoded one: a picture 854 wide is
    // reported as 864.
    aWidth = m_wVideoWidth;
    aHeight = m_wVideoHeight;
    aStride = static_cast<uint32_t>(planes.linesize[0]);
    return RV_OK;
}

int CH264Decoder::ReInitCovert() {
    UC_INFO_TRACE("CH264Decoder::ReInitCovert()" << " this=" << this);
    DestroyColorSpaceZoom(m_ColorSpaceConvert);
    m_ColorSpaceConvert = CreateColorSpaceZoom();
    if (!m_ColorSpaceConvert) {
        UC_ERROR_TRACE("CH264Decoder::ReInitCovert, Can not create m_ColorSpaceConvert " << " this=" << this);
        return RV_ERROR_OUT_OF_MEMORY;
    }
    // Renderers take whole 16-pixel columns.
    const uint32_t roundedWidth = (m_lastWidth + 15) & ~15u;
    // Widths from 65521 upwards round to 65536, which no longer fits the 16-bit m_wVideoWidth;
    // 65520 is the widest that passes.
    if (roundedWidth > 0xFFFF)
        return RV_ERROR_FAILURE;
    const int rv = m_ColorSpaceConvert->Init(int(m_lastWidth), int(m_lastHeight), UC_COLOR_I420, int(roundedWidth),
                                             int(m_lastHeight), m_outColor, m_bFlip ? 1 : 0);
    m_wVideoWidth = static_cast<uint16_t>(roundedWidth);
    m_wVideoHeight = static_cast<uint16_t>(m_lastHeight);
    return rv;
}

// Copies row by row, because FFmpeg's line sizes usually include padding. The row offset is
// signed, so a negative line size works as well. The caller provides the full width x height x 3 /
// 2 bytes.
void PackPlanarPicture(const UcVideoPicture& aPlanes, uint32_t aWidth, uint32_t aHeight, uint8_t* aOut) {
    uint8_t* out = aOut;
    for (uint32_t y = 0; y < aHeight; ++y, out += aWidth)
        memcpy(out, aPlanes.data[0] + ptrdiff_t(y) * aPlanes.linesize[0], aWidth);
    if (aHeight > 1) {
        for (int plane = 1; plane <= 2; ++plane) {
            for (uint32_t y = 0; y < aHeight / 2; ++y, out += aWidth / 2)
                memcpy(out, aPlanes.data[plane] + ptrdiff_t(y) * aPlanes.linesize[plane], aWidth / 2);
        }
    }
    // Odd sizes leave a few bytes of the length behind the planes.
    const size_t length = size_t(aWidth) * aHeight * 3 / 2;
    // For 5 x 3 the length is 22, while the planes fill 15 + 2 + 2 = 19 bytes; the last 3 are
    // zeroed so that no old buffer content goes out.
    memset(out, 0, length - size_t(out - aOut));
}

IH264Decoder* CreateH264Decoder() { return new CH264Decoder; }

int DestroyH264Decoder(IH264Decoder* aDecoder) {
    delete aDecoder;
    return RV_OK;
}
