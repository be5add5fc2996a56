#include "UcVideoColorZoom420To565.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "logwrapper.h"
#include "resultcode.h"

namespace {

// Clamp tables cover sums from -256 to 511: every Y plus chroma offset lands there.
constexpr int kClampBias = 256;

inline uint32_t PixelPair(uint32_t aLeft, uint32_t aRight)
{
    // Host byte order: the left pixel comes first in memory.
    if constexpr (std::endian::native == std::endian::little)
        return aLeft | (aRight << 16);
    else
        return (aLeft << 16) | aRight;
}

inline void Store(uint8_t* aOut, uint32_t aWord)
{
    std::memcpy(aOut, &aWord, sizeof aWord);
}

}  // namespace

CUcVideoColorZoom420To565::CUcVideoColorZoom420To565()
{
    BuildTables();
}

CUcVideoColorZoom420To565::~CUcVideoColorZoom420To565()
{
    std::free(m_pBuffer);
    UC_INFO_TRACE("CUcVideoColorZoomWrapper ~~~~CUcVideoColorZoom420To565" << " this=" << static_cast<const void*>(this));
}

void CUcVideoColorZoom420To565::BuildTables()
{
    if (m_bTableReady)
        return;
    for (int i = 0; i < 256; ++i) {
        const int c = i - 128;
        // Integer conversion truncates towards zero.
        m_bFromU[i] = static_cast<int32_t>(c * 1.772);
        m_gFromU[i] = static_cast<int32_t>(c * 0.34414);
        m_gFromV[i] = static_cast<int32_t>(c * 0.71414);
        m_rFromV[i] = static_cast<int32_t>(c * 1.402);
    }
    for (int x = -kClampBias; x < 768 - kClampBias; ++x) {
        uint32_t red = 0;
        uint32_t green = 0;
        uint32_t blue = 0;
        if (x > 255) {
            red = 0xF800;
            green = 0x07E0;
            blue = 0x001F;
        } else if (x >= 0) {
            red = static_cast<uint32_t>(x >> 3) << 11;
            green = static_cast<uint32_t>(x >> 2) << 5;
            blue = static_cast<uint32_t>(x >> 3);
        }
        m_red[x + kClampBias] = red;
        m_green[x + kClampBias] = green;
        m_blue[x + kClampBias] = blue;
    }
    m_bTableReady = true;
}

int32_t CUcVideoColorZoom420To565::ChromaEntry(ChromaTable aTable, int aIndex) const
{
    if (aIndex < 0 || aIndex > 255)
        return 0;
    switch (aTable) {
    case TABLE_B_FROM_U: return m_bFromU[aIndex];
    case TABLE_G_FROM_U: return m_gFromU[aIndex];
    case TABLE_G_FROM_V: return m_gFromV[aIndex];
    case TABLE_R_FROM_V: return m_rFromV[aIndex];
    }
    return 0;
}

uint32_t CUcVideoColorZoom420To565::ClampEntry(ClampTable aTable, int aIndex) const
{
    if (aIndex < -kClampBias || aIndex >= 768 - kClampBias)
        return 0;
    switch (aTable) {
    case CLAMP_RED: return m_red[aIndex + kClampBias];
    case CLAMP_GREEN: return m_green[aIndex + kClampBias];
    case CLAMP_BLUE: return m_blue[aIndex + kClampBias];
    }
    return 0;
}

int CUcVideoColorZoom420To565::Init(int aSrcWidth, int aSrcHeight, int /*aInColor*/, int aDstWidth, int aDstHeight,
                                    int /*aOutColor*/, int aFlip)
{
    const int64_t bufferSize = (aSrcWidth > 0 && aSrcHeight > 0)
                                   ? int64_t(aSrcWidth) * aSrcHeight * kBytesPerPixelBuffered
                                   : 0;
    UC_INFO_TRACE("CUcVideoColorZoomWrapper CUcVideoColorZoom420To565 srcw " << aSrcWidth << " srch " << aSrcHeight
                  << " outw " << aDstWidth << " outh " << aDstHeight << " m_iBufferSize "
                  << static_cast<long long>(bufferSize) << " this=" << static_cast<const void*>(this));
    m_width = aSrcWidth;
    m_height = aSrcHeight;
    if (bufferSize == 0 || bufferSize > kMaxBufferSize) {
        // Nothing may be converted into a buffer of another size.
        std::free(m_pBuffer);
        m_pBuffer = nullptr;
        m_iBufferSize = 0;
        m_width = m_height = m_outWidth = 0;
        return RV_ERROR_FAILURE;
    }
    m_outWidth = (aDstWidth > 0 && aDstWidth < aSrcWidth) ? aDstWidth : aSrcWidth;
    m_bFlip = aFlip != 0;
    if (bufferSize != m_iBufferSize || !m_pBuffer) {
        std::free(m_pBuffer);
        m_pBuffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bufferSize), 1));
        m_iBufferSize = m_pBuffer ? static_cast<int>(bufferSize) : 0;
        if (!m_pBuffer) {
            m_width = m_height = m_outWidth = 0;
            return RV_ERROR_FAILURE;
        }
    }
    return RV_OK;
}

int CUcVideoColorZoom420To565::ConvertPlanes(const uint8_t* aY, const uint8_t* aU, const uint8_t* aV, int aLumaLine,
                                             int aChromaLine)
{
    if (!m_pBuffer || !aY || !aU || !aV)
        return RV_ERROR_FAILURE;
    const int outWidth = OutputWidth();
    const int outLine = outWidth * 2;
    // The middle of a wider source: whole chroma samples, two luma samples each.
    const int chromaSkip = (m_width - outWidth) / 4;
    const int lumaSkip = chromaSkip * 2;
    const int pairs = m_height / 2;
    ptrdiff_t lumaStep = aLumaLine;
    ptrdiff_t chromaStep = aChromaLine;
    if (m_bFlip) {
        aY += ptrdiff_t(m_height - 1) * aLumaLine;
        aU += ptrdiff_t((m_height + 1) / 2 - 1) * aChromaLine;
        aV += ptrdiff_t((m_height + 1) / 2 - 1) * aChromaLine;
        lumaStep = -lumaStep;
        chromaStep = -chromaStep;
    }
    const uint32_t* red = m_red + kClampBias;
    const uint32_t* green = m_green + kClampBias;
    const uint32_t* blue = m_blue + kClampBias;
    const int columnPairs = outWidth / 2;
    for (int row = 0; row < pairs; ++row) {
        const uint8_t* y0 = aY + 2 * row * lumaStep + lumaSkip;
        const uint8_t* y1 = y0 + lumaStep;
        const uint8_t* u = aU + row * chromaStep + chromaSkip;
        const uint8_t* v = aV + row * chromaStep + chromaSkip;
        uint8_t* out0 = m_pBuffer + ptrdiff_t(2 * row) * outLine;
        uint8_t* out1 = out0 + outLine;
        for (int x = 0; x < columnPairs; ++x) {
            const int cu = u[x];
            const int cv = v[x];
            const int r = m_rFromV[cv];
            const int g = m_gFromU[cu] + m_gFromV[cv];
            const int b = m_bFromU[cu];
            int ya = y0[2 * x];
            int yb = y0[2 * x + 1];
            Store(out0 + 4 * x, PixelPair(red[ya + r] | green[ya - g] | blue[ya + b],
                                          red[yb + r] | green[yb - g] | blue[yb + b]));
            ya = y1[2 * x];
            yb = y1[2 * x + 1];
            Store(out1 + 4 * x, PixelPair(red[ya + r] | green[ya - g] | blue[ya + b],
                                          red[yb + r] | green[yb - g] | blue[yb + b]));
        }
    }
    return RV_OK;
}

int CUcVideoColorZoom420To565::Convert(const UcVideoPicture* aIn, UcVideoPicture* aOut)
{
    if (!aIn || !aOut)
        return RV_ERROR_FAILURE;
    const int rv = ConvertPlanes(aIn->data[0], aIn->data[1], aIn->data[2], aIn->linesize[0], aIn->linesize[1]);
    if (rv != RV_OK)
        return rv;
    *aOut = UcVideoPicture{};
    aOut->data[0] = m_pBuffer;
    aOut->linesize[0] = OutputWidth() * 2;
    return RV_OK;
}

int CUcVideoColorZoom420To565::ConvertToBuffer(const UcVideoPicture* aIn, uint8_t** aData, int* aSize)
{
    if (!aIn || !aData || !aSize)
        return RV_ERROR_FAILURE;
    const int rv = ConvertPlanes(aIn->data[0], aIn->data[1], aIn->data[2], aIn->linesize[0], aIn->linesize[1]);
    if (rv != RV_OK)
        return rv;
    *aData = m_pBuffer;
    *aSize = OutputWidth() * m_height * 2;
    return RV_OK;
}

int CUcVideoColorZoom420To565::ConvertBuffer(const uint8_t* aIn, int aLength, uint8_t** aData, int* aSize)
{
    if (!aIn || !aData || !aSize || !m_pBuffer)
        return RV_ERROR_FAILURE;
    const int64_t lumaSize = int64_t(m_width) * m_height;
    if (aLength < lumaSize * 3 / 2) {
        UC_WARNING_TRACE("CUcVideoColorZoom420To565::ConvertBuffer, short picture len=" << aLength << " need "
                         << static_cast<long long>(lumaSize * 3 / 2) << " this=" << static_cast<const void*>(this));
        return RV_ERROR_FAILURE;
    }
    const int rv = ConvertPlanes(aIn, aIn + lumaSize, aIn + lumaSize * 5 / 4, m_width, m_width / 2);
    if (rv != RV_OK)
        return rv;
    *aData = m_pBuffer;
    *aSize = OutputWidth() * m_height * 2;
    return RV_OK;
}

int CUcVideoColorZoom420To565::ConvertFrame(const UcVideoPicture* /*aIn*/, UcVideoPicture* /*aOut*/)
{
    return RV_ERROR_FAILURE;
}
