/*
 * Converts and scales pictures with one libswscale context that is set up for a fixed pair of
 * sizes and pixel formats. Init translates the colour codes, allocates the output buffer, lays the
 * output planes over it and creates the context last, so the conversions test the context to learn
 * whether they can run. Each conversion copies the caller's picture description or builds one,
 * turns it upside down if asked, and hands it to sws_scale. Results go to the converter's own
 * buffer, which the next conversion overwrites, or with ConvertInto to the caller's memory.
 */
#include "UcVideoColorZoom.h"

#include <climits>
#include <cstring>

#include "logwrapper.h"
#include "resultcode.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kMaxSide = 65535;  // sizes are kept in 16 bits
constexpr int64_t kBufferPadding = 1024;

// Bytes of a buffer of width x 4 x height + 1024; -1 when it does not fit an int.
int64_t PaddedBufferSize(int aWidth, int aHeight)
{
    // The product is formed in 64 bits because 65535 x 4 x 65535 would overflow an int. 1920 x
    // 1080 gives 8294400 + 1024 = 8295424 bytes. Four bytes per pixel is the widest of the formats
    // below, so the result covers each of them.
    const int64_t size = int64_t(aWidth) * 4 * aHeight + kBufferPadding;
    return size > INT_MAX ? -1 : size;
}

// Input colour code to FFmpeg's pixel format; AV_PIX_FMT_NONE for a code that is no input.
AVPixelFormat InputFormat(int aColor, bool& aNeedsScratch)
{
    // Reset on each call, so the flag never carries over from an earlier lookup. The codes that
    // raise it make ConvertBuffer copy its input before scaling.
    aNeedsScratch = false;
    switch (aColor) {
    case UC_COLOR_BGR24: aNeedsScratch = true; return AV_PIX_FMT_BGR24;
    case UC_COLOR_RGB24: aNeedsScratch = true; return AV_PIX_FMT_RGB24;
    case UC_COLOR_RGBA: return AV_PIX_FMT_RGBA;
    case UC_COLOR_BGRA: return AV_PIX_FMT_BGRA;
    case UC_COLOR_BGR555LE: return AV_PIX_FMT_BGR555LE;
    case UC_COLOR_YUYV: return AV_PIX_FMT_YUYV422;
    case UC_COLOR_UYVY: return AV_PIX_FMT_UYVY422;
    case UC_COLOR_YUV411P: return AV_PIX_FMT_YUV411P;
    case UC_COLOR_I420:
    case UC_COLOR_YV12: return AV_PIX_FMT_YUV420P;
    case UC_COLOR_NV21: return AV_PIX_FMT_NV21;
    case UC_COLOR_NV12: aNeedsScratch = true; return AV_PIX_FMT_NV12;
    default: return AV_PIX_FMT_NONE;
    }
}

// Output colour code to FFmpeg's pixel format; AV_PIX_FMT_NONE for a code that is no output.
AVPixelFormat OutputFormat(int aColor, bool& aNeedsScratch)
{
    aNeedsScratch = false;
    switch (aColor) {
    case UC_COLOR_BGR24: aNeedsScratch = true; return AV_PIX_FMT_BGR24;
    case UC_COLOR_RGB24: aNeedsScratch = true; return AV_PIX_FMT_RGB24;
    case UC_COLOR_RGBA: return AV_PIX_FMT_RGBA;
    // The host's byte order, as the table-driven converter writes it.
    case UC_COLOR_RGB565: return AV_PIX_FMT_RGB565;
    case UC_COLOR_YUYV: return AV_PIX_FMT_YUYV422;
    case UC_COLOR_I420:
    case UC_COLOR_YV12: return AV_PIX_FMT_YUV420P;
    default: return AV_PIX_FMT_NONE;
    }
}

}  // namespace

CUcVideoColorZoom::CUcVideoColorZoom()
{
    UC_INFO_TRACE("CUcVideoColorZoom::CUcVideoColorZoom" << " this=" << static_cast<const void*>(this));
}

CUcVideoColorZoom::~CUcVideoColorZoom()
{
    Release();
    UC_INFO_TRACE("CUcVideoColorZoom::~CUcVideoColorZoom" << " this=" << static_cast<const void*>(this));
}

// Puts the object in a state where every conversion fails, since they all test m_pSwscale. The
// FFmpeg calls here accept null, so this may run on an object that was never initialised, or
// twice.
void CUcVideoColorZoom::Release()
{
    sws_freeContext(m_pSwscale);
    m_pSwscale = nullptr;
    av_freep(&m_pOutBuffer);
    m_iOutSize = 0;
    m_outPicture = UcVideoPicture{};
    av_freep(&m_pScratch);
    m_iScratchSize = 0;
}

// Replaces the scratch buffer with one sized for the source picture. Init has already refused
// sizes that give -1, so the cast to size_t cannot turn that into a huge request. On failure the
// pointer stays null, and ConvertBuffer then reads the caller's bytes directly.
bool CUcVideoColorZoom::AllocateScratch()
{
    av_freep(&m_pScratch);
    m_iScratchSize = 0;
    const int64_t size = PaddedBufferSize(m_wSrcWidth, m_wSrcHeight);
    m_pScratch = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(size)));
    if (!m_pScratch)
        return false;
    m_iScratchSize = static_cast<int>(size);
    return true;
}

int CUcVideoColorZoom::Init(int aSrcWidth, int aSrcHeight, int aInColor, int aDstWidth, int aDstHeight,
                            int aOutColor, int aFlip)
{
    // These tests must come before the casts to uint16_t below, which would turn 65536 into 0. The
    // side limit alone is not enough: 65535 x 65535 passes it but needs more bytes than an int can
    // count.
    const bool sizesFit = aSrcWidth > 0 && aSrcHeight > 0 && aDstWidth > 0 && aDstHeight > 0 &&
                          aSrcWidth <= kMaxSide && aSrcHeight <= kMaxSide && aDstWidth <= kMaxSide &&
                          aDstHeight <= kMaxSide && PaddedBufferSize(aSrcWidth, aSrcHeight) > 0 &&
                          PaddedBufferSize(aDstWidth, aDstHeight) > 0;
    if (!sizesFit) {
        // Nothing is left to convert with: the old buffers fit other sizes.
        Release();
        UC_WARNING_TRACE("CUcVideoColorZoom::Init, picture size refused srcw " << aSrcWidth << " srch " << aSrcHeight
                         << " dstw " << aDstWidth << " dsth " << aDstHeight << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    m_wSrcWidth = static_cast<uint16_t>(aSrcWidth);
    m_wSrcHeight = static_cast<uint16_t>(aSrcHeight);
    m_wDstWidth = static_cast<uint16_t>(aDstWidth);
    m_wDstHeight = static_cast<uint16_t>(aDstHeight);
    m_bFlip = aFlip ? 1 : 0;
    m_iFlipWidth = aSrcWidth;

    // Once the old buffer is gone, the plane pointers in m_outPicture are stale until they are
    // cleared and refilled further down.
    av_freep(&m_pOutBuffer);
    const int64_t outBufferSize = PaddedBufferSize(aDstWidth, aDstHeight);
    m_pOutBuffer = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(outBufferSize)));

    bool scratch = false;
    const AVPixelFormat srcFormat = InputFormat(aInColor, scratch);
    if (srcFormat != AV_PIX_FMT_NONE) {
        m_srcPixelFormat = srcFormat;
        // The descriptor's log2_chroma_h is the vertical chroma shift. Negating before and after
        // the shift rounds up: for 481 lines and a shift of 1, -481 >> 1 is -241, so the chroma
        // planes have 241 lines. ApplyFlip needs this count to find their last line.
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(srcFormat);
        // The planes below the luma plane are as tall as the format says
        // (4:1:1 keeps every line, 4:2:0 half of them, rounded up).
        m_iChromaHeight = desc ? -((-aSrcHeight) >> desc->log2_chroma_h) : aSrcHeight;
        if (scratch) {
            AllocateScratch();
        } else {
            av_freep(&m_pScratch);
            m_iScratchSize = 0;
        }
    }

    const AVPixelFormat dstFormat = OutputFormat(aOutColor, scratch);
    if (dstFormat != AV_PIX_FMT_NONE) {
        m_dstPixelFormat = dstFormat;
        // An output that needs no scratch leaves the choice made for the input as it stands.
        if (scratch)
            AllocateScratch();
    }
    m_outPicture = UcVideoPicture{};
    m_iOutSize = 0;
    // Alignment 1 packs the lines without gaps, and the call returns the bytes the picture takes.
    // m_iOutSize is therefore the exact picture size, not that of the padded buffer: 640 x 480 in
    // RGB565 gives 614400.
    if (m_pOutBuffer && m_dstPixelFormat != kFormatNotSet) {
        const int size = av_image_fill_arrays(m_outPicture.data, m_outPicture.linesize, m_pOutBuffer,
                                              static_cast<AVPixelFormat>(m_dstPixelFormat), aDstWidth, aDstHeight, 1);
        m_iOutSize = size > 0 ? size : 0;
    }

    // A context is tied to its sizes and formats, so the old one goes even when no new one can be
    // made. Otherwise a failed Init would leave a context that still writes the previous layout.
    sws_freeContext(m_pSwscale);
    m_pSwscale = nullptr;
    if (m_pOutBuffer && m_iOutSize > 0 && m_srcPixelFormat != kFormatNotSet)
        m_pSwscale = sws_getContext(aSrcWidth, aSrcHeight, static_cast<AVPixelFormat>(m_srcPixelFormat), aDstWidth,
                                    aDstHeight, static_cast<AVPixelFormat>(m_dstPixelFormat), SWS_BICUBIC, nullptr,
                                    nullptr, nullptr);
    const int rv = m_pSwscale ? RV_OK : RV_ERROR_FAILURE;
    UC_INFO_TRACE("CUcVideoColorZoom::Init m_wSrcWidth " << static_cast<int>(m_wSrcWidth) << " m_wSrcHeight "
                  << static_cast<int>(m_wSrcHeight) << " m_srcPixelFormat = " << m_srcPixelFormat
                  << " m_wDstWidth = " << static_cast<int>(m_wDstWidth) << " m_wDstHeight "
                  << static_cast<int>(m_wDstHeight) << " m_dstPixelFormat " << m_dstPixelFormat << " rv " << rv
                  << ",m_pSwscale=" << static_cast<const void*>(m_pSwscale) << ",outColur=" << aOutColor
                  << ",inColor=" << aInColor << " this=" << static_cast<const void*>(this));
    return rv;
}

// Flips without touching pixels: each plane pointer moves to its last line and the line size
// changes sign, so sws_scale reads upwards. With 480 lines of 640 bytes the pointer advances 479 x
// 640 = 306560 bytes and the step becomes -640. The argument is changed in place, which is why
// callers pass a local copy.
void CUcVideoColorZoom::ApplyFlip(UcVideoPicture& aPicture) const
{
    if (!m_bFlip)
        return;
    for (int plane = 0; plane < 3; ++plane) {
        // Packed layouts have a single plane, so the unused pointers may be null and must not be
        // moved.
        if (!aPicture.data[plane])
            continue;
        const int height = plane == 0 ? m_wSrcHeight : m_iChromaHeight;
        aPicture.data[plane] += ptrdiff_t(height - 1) * aPicture.linesize[plane];
        aPicture.linesize[plane] = -aPicture.linesize[plane];
    }
}

int CUcVideoColorZoom::Scale(const UcVideoPicture& aIn, const UcVideoPicture* aOut)
{
    const UcVideoPicture& out = aOut ? *aOut : m_outPicture;
    return sws_scale(m_pSwscale, aIn.data, aIn.linesize, 0, m_wSrcHeight, out.data, out.linesize);
}

int CUcVideoColorZoom::ConvertPicture(const UcVideoPicture* aIn, UcVideoPicture* aOut)
{
    UC_ASSERTE_AS(UC_HERE, m_pSwscale, "m_pSwscale");
    if (!m_pSwscale || !aIn || !aOut)
        return RV_ERROR_FAILURE;
    UcVideoPicture in = *aIn;
    ApplyFlip(in);
    if (Scale(in) <= 0)
        return RV_ERROR_FAILURE;
    // Only pointers and line sizes are handed over; the pixels stay in m_pOutBuffer, and memory
    // that aOut pointed to before is not written.
    std::memcpy(aOut->data, m_outPicture.data, sizeof aOut->data);
    std::memcpy(aOut->linesize, m_outPicture.linesize, sizeof aOut->linesize);
    return RV_OK;
}

int CUcVideoColorZoom::Convert(const UcVideoPicture* aIn, UcVideoPicture* aOut)
{
    return ConvertPicture(aIn, aOut);
}

int CUcVideoColorZoom::ConvertFrame(const UcVideoPicture* aIn, UcVideoPicture* aOut)
{
    return ConvertPicture(aIn, aOut);
}

int CUcVideoColorZoom::ConvertToBuffer(const UcVideoPicture* aIn, uint8_t** aData, int* aSize)
{
    UC_ASSERTE_AS(UC_HERE, m_pSwscale, "m_pSwscale");
    if (!m_pSwscale || !aIn || !aData || !aSize)
        return RV_ERROR_FAILURE;
    UcVideoPicture in = *aIn;
    // None of the input formats has more than three planes, and ApplyFlip turns just three, so the
    // fourth is cleared.
    in.data[3] = nullptr;
    in.linesize[3] = 0;
    ApplyFlip(in);
    if (Scale(in) < 0)
        return RV_ERROR_FAILURE;
    *aData = m_pOutBuffer;
    *aSize = m_iOutSize;
    return RV_OK;
}

int CUcVideoColorZoom::ConvertInto(const UcVideoPicture* aIn, uint8_t* aData, int aSize)
{
    UC_ASSERTE_AS(UC_HERE, m_pSwscale, "m_pSwscale");
    // For a picture of 614400 bytes aSize must be at least 614464, the slack included.
    if (!m_pSwscale || !aIn || !aData || aSize < m_iOutSize + kOutputSlack)
        return RV_ERROR_FAILURE;
    // The caller's memory laid out as the output picture.
    UcVideoPicture out = {};
    // Format, sizes and alignment are those Init used, so the byte count has to come out the same;
    // the comparison guarantees that the planes fit the length just checked.
    if (av_image_fill_arrays(out.data, out.linesize, aData, static_cast<AVPixelFormat>(m_dstPixelFormat), m_wDstWidth,
                             m_wDstHeight, 1) != m_iOutSize)
        return RV_ERROR_FAILURE;
    UcVideoPicture in = *aIn;
    in.data[3] = nullptr;
    in.linesize[3] = 0;
    ApplyFlip(in);
    return Scale(in, &out) < 0 ? RV_ERROR_FAILURE : RV_OK;
}

int CUcVideoColorZoom::ConvertBuffer(const uint8_t* aIn, int aLength, uint8_t** aData, int* aSize)
{
    UC_ASSERTE_AS(UC_HERE, m_pSwscale, "m_pSwscale");
    if (!m_pSwscale || !aIn || !aData || !aSize)
        return RV_ERROR_FAILURE;
    const AVPixelFormat format = static_cast<AVPixelFormat>(m_srcPixelFormat);
    // The input is measured against the tightly packed size before a byte of it is read: NV12 at
    // 640 x 480 needs 460800. Longer input is accepted.
    const int needed = av_image_get_buffer_size(format, m_wSrcWidth, m_wSrcHeight, 1);
    if (needed <= 0 || aLength < needed) {
        UC_WARNING_TRACE("CUcVideoColorZoom::ConvertBuffer, short picture len=" << aLength << " need " << needed
                         << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    const uint8_t* source = aIn;
    // The copy moves the picture into memory aligned by av_malloc. The scratch made by Init holds
    // width x 4 x height + 1024 bytes, so it has to grow only for input longer than that.
    if (m_pScratch) {
        if (m_iScratchSize < aLength) {
            // The larger buffer is obtained before the old one is freed, so a failed allocation
            // leaves the converter usable.
            uint8_t* grown = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(aLength)));
            if (!grown)
                return RV_ERROR_FAILURE;
            av_free(m_pScratch);
            m_pScratch = grown;
            m_iScratchSize = aLength;
        }
        std::memcpy(m_pScratch, aIn, static_cast<size_t>(aLength));
        source = m_pScratch;
    }
    UcVideoPicture in = {};
    // Splits the contiguous image into planes. The alignment of 1 must match the length check
    // above, or the last plane could run past the end of the input.
    if (av_image_fill_arrays(in.data, in.linesize, source, format, m_wSrcWidth, m_wSrcHeight, 1) < 0)
        return RV_ERROR_FAILURE;
    ApplyFlip(in);
    if (Scale(in) < 0)
        return RV_ERROR_FAILURE;
    *aData = m_pOutBuffer;
    *aSize = m_iOutSize;
    return RV_OK;
}
