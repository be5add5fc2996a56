/*
 * Converts planar 4:2:0 pictures to RGB 5-6-5 without scaling, using integer tables that the
 * constructor prepares. Init sets the geometry and the output buffer; Convert, ConvertToBuffer,
 * ConvertInto and ConvertBuffer then work out plane pointers and line sizes and leave the pixels
 * to ConvertPlanes. That method takes two lines at a time, because they share one chroma line, and
 * may let SSE2 code do blocks of 16 columns before the table loop finishes the rest. Both paths
 * have to give identical pixels, which is why the vector multipliers are checked at compile time.
 * A target narrower than the source receives its middle part.
 */
#include "UcVideoColorZoom420To565.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "logwrapper.h"
#include "resultcode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Clamp tables cover sums from -256 to 511: every Y plus chroma offset lands there.
constexpr int kClampBias = 256;

// Joins two 16-bit pixels into one word for a single four-byte store. On a little-endian host left
// 0xF800 and right 0x001F become 0x001FF800, which lies in memory as 00 F8 1F 00.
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
    // memcpy writes the word without requiring aOut to be aligned to four bytes.
    std::memcpy(aOut, &aWord, sizeof aWord);
}

// The chroma factors. The tables hold (int)(c x factor); the vector path
// computes the same values as floor(|c| x multiplier / 2^15) with c's sign,
// with multipliers proven equal to the tables for every c below.
constexpr double kBFromU = 1.772;
constexpr double kGFromU = 0.34414;
constexpr double kGFromV = 0.71414;
constexpr double kRFromV = 1.402;

// The cast truncates towards zero: chroma 0 with factor 1.402 gives -179.456 and so -179, not
// -180. BuildTables uses the same expression and the two must stay alike, since the multipliers
// are verified against this one while the table loop reads the other.
constexpr int32_t Offset(int aChroma, double aFactor)
{
    return static_cast<int32_t>((aChroma - 128) * aFactor);
}

// The multiplier near factor x 2^15 that reproduces Offset for every chroma
// value; 0 when there is none.
constexpr int FindMultiplier(double aFactor)
{
    // The search covers 64 candidates on each side, around 58064 for the factor 1.772. The
    // truncated centre alone may not do, because a slightly small multiplier falls one short where
    // |c| x factor lies just above a whole number.
    const int centre = static_cast<int>(aFactor * 32768);
    for (int m = centre - 64; m <= centre + 64; ++m) {
        // A multiplier has to fit an unsigned 16-bit lane, and 0 is kept to mean that none was
        // found.
        if (m <= 0 || m > 65535)
            continue;
        bool same = true;
        for (int chroma = 0; chroma < 256 && same; ++chroma) {
            const int c = chroma - 128;
            // The shift is applied to the magnitude because shifting a negative number right
            // rounds down, whereas Offset truncates towards zero.
            const int magnitude = static_cast<int>((static_cast<int64_t>(c < 0 ? -c : c) * m) >> 15);
            same = (c < 0 ? -magnitude : magnitude) == Offset(chroma, aFactor);
        }
        if (same)
            return m;
    }
    return 0;
}

constexpr int kBFromUMultiplier = FindMultiplier(kBFromU);
constexpr int kGFromUMultiplier = FindMultiplier(kGFromU);
constexpr int kGFromVMultiplier = FindMultiplier(kGFromV);
constexpr int kRFromVMultiplier = FindMultiplier(kRFromV);
// A new factor without an exact multiplier stops the build here instead of letting the vector and
// table paths differ by one.
static_assert(kBFromUMultiplier != 0 && kGFromUMultiplier != 0 && kGFromVMultiplier != 0 && kRFromVMultiplier != 0,
              "a chroma factor has no exact multiplier");

#if defined(__SSE2__)
// 16 columns of two lines: the same values as the tables give, 8 pixels per
// 16-byte store. The output is little-endian like the host.
constexpr int kVectorColumns = 16;

// Multiplies doubled magnitudes and puts the sign back. aSign is 0 or -1 in each lane, and xor
// followed by subtraction negates where it is -1: a magnitude of 140 becomes -141 and then -140.
inline __m128i SignedOffset(__m128i aMagnitudeTimesTwo, __m128i aSign, int aMultiplier)
{
    // A multiplier above 32767 turns negative in the int16_t cast, but its bits are kept and the
    // unsigned multiply reads them as the original value.
    const __m128i magnitude = _mm_mulhi_epu16(aMagnitudeTimesTwo, _mm_set1_epi16(static_cast<int16_t>(aMultiplier)));
    return _mm_sub_epi16(_mm_xor_si128(magnitude, aSign), aSign);
}

// 16 pixels from channel sums in two halves of 8: saturating to 0..255 is
// what the clamp tables do; then the top 5, 6 and 5 bits of each channel.
inline void Store565(__m128i aRedLo, __m128i aRedHi, __m128i aGreenLo, __m128i aGreenHi, __m128i aBlueLo,
                     __m128i aBlueHi, uint8_t* aOut)
{
    const __m128i red = _mm_packus_epi16(aRedLo, aRedHi);
    const __m128i green = _mm_packus_epi16(aGreenLo, aGreenHi);
    const __m128i blue = _mm_packus_epi16(aBlueLo, aBlueHi);
    // The shifts work on 16-bit lanes, so bits spill between neighbouring bytes and the masks
    // remove them. Red 200, green 100 and blue 50 give the high byte 0xC8 | 0x03 = 0xCB and the
    // low byte 0x20 | 0x06 = 0x26, the pixel 0xCB26.
    const __m128i high = _mm_or_si128(_mm_and_si128(red, _mm_set1_epi8(static_cast<char>(0xF8))),
                                      _mm_and_si128(_mm_srli_epi16(green, 5), _mm_set1_epi8(0x07)));
    const __m128i low = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(green, 3), _mm_set1_epi8(static_cast<char>(0xE0))),
                                     _mm_and_si128(_mm_srli_epi16(blue, 3), _mm_set1_epi8(0x1F)));
    // Interleaving puts the low byte first, which is right for a little-endian host only. The two
    // stores write exactly 32 bytes, the size of 16 pixels.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(aOut), _mm_unpacklo_epi8(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(aOut + 16), _mm_unpackhi_epi8(low, high));
}

// Luma is widened to 16 bits so that sums such as 255 + 225 = 480 or 0 - 226 survive until
// Store565 clamps them. Green is subtracted because its offsets hold what chroma takes away.
inline void ConvertLine16(const uint8_t* aY, __m128i aRLo, __m128i aRHi, __m128i aGLo, __m128i aGHi, __m128i aBLo,
                          __m128i aBHi, uint8_t* aOut)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aY));
    const __m128i yLo = _mm_unpacklo_epi8(y, zero);
    const __m128i yHi = _mm_unpackhi_epi8(y, zero);
    Store565(_mm_add_epi16(yLo, aRLo), _mm_add_epi16(yHi, aRHi), _mm_sub_epi16(yLo, aGLo), _mm_sub_epi16(yHi, aGHi),
             _mm_add_epi16(yLo, aBLo), _mm_add_epi16(yHi, aBHi), aOut);
}

// Converts the first columns of a line pair, a multiple of 16; returns how many.
int ConvertPairVector(const uint8_t* aY0, const uint8_t* aY1, const uint8_t* aU, const uint8_t* aV, uint8_t* aOut0,
                      uint8_t* aOut1, int aColumns)
{
    // Returning 0 leaves the whole line pair to the table loop.
    if constexpr (std::endian::native != std::endian::little)
        return 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(128);
    int x = 0;
    // Runs only while a full block remains, so loads and stores stay within aColumns. For 40
    // columns it converts 32 and leaves 8 to the caller.
    for (; x + kVectorColumns <= aColumns; x += kVectorColumns) {
        const __m128i u = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(aU + x / 2)), zero), bias);
        const __m128i v = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(aV + x / 2)), zero), bias);
        // The arithmetic shift spreads the sign bit over the lane, giving -1 for negative chroma
        // and 0 otherwise, the form SignedOffset expects.
        const __m128i uSign = _mm_srai_epi16(u, 15);
        const __m128i vSign = _mm_srai_epi16(v, 15);
        // |c| x 2, so that the high half of the product is |c| x m / 2^15.
        const __m128i uTwice = _mm_slli_epi16(_mm_sub_epi16(_mm_xor_si128(u, uSign), uSign), 1);
        const __m128i vTwice = _mm_slli_epi16(_mm_sub_epi16(_mm_xor_si128(v, vSign), vSign), 1);
        const __m128i r = SignedOffset(vTwice, vSign, kRFromVMultiplier);
        // The two green parts are truncated separately and then added, as the table loop does;
        // truncating their sum once could differ by one.
        const __m128i g = _mm_add_epi16(SignedOffset(uTwice, uSign, kGFromUMultiplier),
                                        SignedOffset(vTwice, vSign, kGFromVMultiplier));
        const __m128i b = SignedOffset(uTwice, uSign, kBFromUMultiplier);
        // Each chroma sample serves two columns.
        const __m128i rLo = _mm_unpacklo_epi16(r, r), rHi = _mm_unpackhi_epi16(r, r);
        const __m128i gLo = _mm_unpacklo_epi16(g, g), gHi = _mm_unpackhi_epi16(g, g);
        const __m128i bLo = _mm_unpacklo_epi16(b, b), bHi = _mm_unpackhi_epi16(b, b);
        ConvertLine16(aY0 + x, rLo, rHi, gLo, gHi, bLo, bHi, aOut0 + 2 * x);
        ConvertLine16(aY1 + x, rLo, rHi, gLo, gHi, bLo, bHi, aOut1 + 2 * x);
    }
    return x;
}
#else
int ConvertPairVector(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int)
{
    return 0;
}
#endif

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
        m_bFromU[i] = static_cast<int32_t>(c * kBFromU);
        m_gFromU[i] = static_cast<int32_t>(c * kGFromU);
        m_gFromV[i] = static_cast<int32_t>(c * kGFromV);
        m_rFromV[i] = static_cast<int32_t>(c * kRFromV);
    }
    // x is a channel value before clamping, from -256 to 511. Negative values keep no bits, values
    // above 255 set them all, and between them the low bits are dropped: 100 gives red 12 << 11,
    // green 25 << 5 and blue 12. The bits are already in their final position, so a pixel is three
    // lookups joined with or.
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

// aIndex is the raw chroma byte, so 128 is neutral and gives 0. An index outside 0 to 255 also
// gives 0 and reads no table.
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

// Takes the sum before clamping and adds the bias itself: CLAMP_GREEN with 300 returns 0x07E0,
// with -5 it returns 0. Sums outside -256 to 511 return 0 without a table read.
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
    // A side of zero or less gives size 0, which is refused below together with sizes over the
    // limit. The limit is tested on the 64-bit value, before it is narrowed to int.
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
    // The target width counts only when it is narrower than the source: 640 to 600 keeps 600,
    // while 640 to 800 keeps 640. The target height is logged but does not affect the result.
    m_outWidth = (aDstWidth > 0 && aDstWidth < aSrcWidth) ? aDstWidth : aSrcWidth;
    m_bFlip = aFlip != 0;
    // A buffer of the same size is kept, so going from 640 x 480 to 480 x 640 reuses the memory
    // and its old contents.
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
                                             int aChromaLine, uint8_t* aOut)
{
    // m_pBuffer is required even when aOut is given, because a null buffer also marks an Init that
    // failed.
    if (!m_pBuffer || !aY || !aU || !aV)
        return RV_ERROR_FAILURE;
    uint8_t* const output = aOut ? aOut : m_pBuffer;
    const int outWidth = OutputWidth();
    const int outLine = outWidth * 2;
    // The middle of a wider source: whole chroma samples, two luma samples each.
    const int chromaSkip = (m_width - outWidth) / 4;
    // With 640 columns in and 600 out, 40 / 4 = 10 chroma and 20 luma samples are skipped on the
    // left, which leaves 20 columns over on the right. Deriving the luma skip from the chroma skip
    // keeps the two in step.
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
    // The pointers are moved by the bias so that negative sums can index them directly; index -256
    // is the first entry.
    const uint32_t* red = m_red + kClampBias;
    const uint32_t* green = m_green + kClampBias;
    const uint32_t* blue = m_blue + kClampBias;
    const int columnPairs = outWidth / 2;
    for (int row = 0; row < pairs; ++row) {
        const uint8_t* y0 = aY + 2 * row * lumaStep + lumaSkip;
        const uint8_t* y1 = y0 + lumaStep;
        const uint8_t* u = aU + row * chromaStep + chromaSkip;
        const uint8_t* v = aV + row * chromaStep + chromaSkip;
        uint8_t* out0 = output + ptrdiff_t(2 * row) * outLine;
        uint8_t* out1 = out0 + outLine;
        const int vectorColumns = m_bVector ? ConvertPairVector(y0, y1, u, v, out0, out1, outWidth) : 0;
        // x counts chroma samples, each serving two columns, so the loop resumes at half the
        // vector columns: after 32 of 40 columns it runs from 16 to 19.
        for (int x = vectorColumns / 2; x < columnPairs; ++x) {
            const int cu = u[x];
            const int cv = v[x];
            // With Y 100, U 128 and V 228 the offsets are r 140, g 71 and b 0. The sums 240, 29
            // and 100 then give 0xF000 | 0x00E0 | 0x000C = 0xF0EC.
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
    // linesize[1] serves both chroma planes, so U and V must have the same line size; linesize[2]
    // is not read.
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

int CUcVideoColorZoom420To565::ConvertInto(const UcVideoPicture* aIn, uint8_t* aData, int aSize)
{
    if (!aIn || !aData || aSize < GetOutputLength() + kOutputSlack)
        return RV_ERROR_FAILURE;
    // The pixels go straight to aData, so a result handed out earlier from m_pBuffer stays as it
    // was.
    return ConvertPlanes(aIn->data[0], aIn->data[1], aIn->data[2], aIn->linesize[0], aIn->linesize[1], aData);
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
    // The planes follow each other without gaps. At 640 x 480 luma takes 307200 bytes, U starts at
    // 307200, V at 307200 x 5 / 4 = 384000, and the image ends at 460800, the length required
    // above.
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
