// The table-driven converter from planar YUV 4:2:0 (I420) to 16-bit RGB 5-6-5
// at the same size: no floating point and no FFmpeg in the conversion, seven
// lookup tables, two pixels per 32-bit store. The pixels come out in the
// host's byte order.
#ifndef HALVIC_APP_UNVIDEOCODEC_FFMPEGAPI_UCVIDEOCOLORZOOM420TO565_H
#define HALVIC_APP_UNVIDEOCODEC_FFMPEGAPI_UCVIDEOCOLORZOOM420TO565_H

#include <cstdint>

#include "UcVideoColorSpace.h"

class CUcVideoColorZoom420To565 : public IColorSpaceZoom {
public:
    // Bytes of output buffer above which a picture is refused (width x height x 5).
    static constexpr int64_t kMaxBufferSize = 27000000;
    static constexpr int kBytesPerPixelBuffered = 5;

    enum ChromaTable { TABLE_B_FROM_U = 0, TABLE_G_FROM_U = 1, TABLE_G_FROM_V = 2, TABLE_R_FROM_V = 3 };
    enum ClampTable { CLAMP_RED = 0, CLAMP_GREEN = 1, CLAMP_BLUE = 2 };

    CUcVideoColorZoom420To565();
    ~CUcVideoColorZoom420To565() override;
    CUcVideoColorZoom420To565(const CUcVideoColorZoom420To565&) = delete;
    CUcVideoColorZoom420To565& operator=(const CUcVideoColorZoom420To565&) = delete;

    // The source size is kept. A narrower destination takes the middle of
    // each line. Empty pictures, and pictures above kMaxBufferSize, give
    // 10001 and leave nothing to convert.
    int Init(int aSrcWidth, int aSrcHeight, int aInColor, int aDstWidth, int aDstHeight, int aOutColor,
             int aFlip) override;
    // Planes 0 to 2; plane 2 walks with the line size of plane 1.
    int Convert(const UcVideoPicture* aIn, UcVideoPicture* aOut) override;
    int ConvertToBuffer(const UcVideoPicture* aIn, uint8_t** aData, int* aSize) override;
    // One contiguous I420 image of at least width x height x 3 / 2 bytes.
    int ConvertBuffer(const uint8_t* aIn, int aLength, uint8_t** aData, int* aSize) override;
    // Not offered by this converter: 10001.
    int ConvertFrame(const UcVideoPicture* aIn, UcVideoPicture* aOut) override;
    int GetOutputLength() const override { return m_pBuffer ? OutputWidth() * m_height * 2 : 0; }
    int ConvertInto(const UcVideoPicture* aIn, uint8_t* aData, int aSize) override;

    // Entry i (0..255) of a chroma table.
    int32_t ChromaEntry(ChromaTable aTable, int aIndex) const;
    // Entry x (-256..511) of a clamp table.
    uint32_t ClampEntry(ClampTable aTable, int aIndex) const;
    bool IsTableReady() const { return m_bTableReady; }
    // Whole groups of 16 columns go through the processor's vector unit with
    // the same results as the tables (on by default; off converts with the
    // tables alone).
    void SetVectorPath(bool aOn) { m_bVector = aOn; }
    int GetBufferSize() const { return m_iBufferSize; }

private:
    void BuildTables();
    // Into aOut, the own buffer when none.
    int ConvertPlanes(const uint8_t* aY, const uint8_t* aU, const uint8_t* aV, int aLumaLine, int aChromaLine,
                      uint8_t* aOut = nullptr);
    int OutputWidth() const { return m_outWidth; }

    bool m_bTableReady = false;
    int32_t m_bFromU[256];
    int32_t m_gFromU[256];
    int32_t m_gFromV[256];
    int32_t m_rFromV[256];
    uint32_t m_red[768];
    uint32_t m_green[768];
    uint32_t m_blue[768];
    uint8_t* m_pBuffer = nullptr;
    int m_iBufferSize = 0;
    int m_width = 0;
    int m_height = 0;
    // The destination width (at most m_width) and whether to walk the source upwards.
    int m_outWidth = 0;
    bool m_bFlip = false;
    bool m_bVector = true;
};

#endif
