// The general converter and scaler over libswscale: any input layout of the
// colour codes to any output layout at any size, optionally upside down.
#ifndef HALVIC_APP_UNVIDEOCODEC_FFMPEGAPI_UCVIDEOCOLORZOOM_H
#define HALVIC_APP_UNVIDEOCODEC_FFMPEGAPI_UCVIDEOCOLORZOOM_H

#include <cstdint>

#include "UcVideoColorSpace.h"

struct SwsContext;

class CUcVideoColorZoom : public IColorSpaceZoom {
public:
    // FFmpeg's "no pixel format".
    static constexpr int kFormatNotSet = -1;

    CUcVideoColorZoom();
    ~CUcVideoColorZoom() override;
    CUcVideoColorZoom(const CUcVideoColorZoom&) = delete;
    CUcVideoColorZoom& operator=(const CUcVideoColorZoom&) = delete;

    // Sizes run from 1 to 65535; larger pictures, and pictures whose buffers
    // would not fit an int, are refused (10001) and leave no context.
    int Init(int aSrcWidth, int aSrcHeight, int aInColor, int aDstWidth, int aDstHeight, int aOutColor,
             int aFlip) override;
    int Convert(const UcVideoPicture* aIn, UcVideoPicture* aOut) override;
    int ConvertToBuffer(const UcVideoPicture* aIn, uint8_t** aData, int* aSize) override;
    // aLength must hold the whole source picture.
    int ConvertBuffer(const uint8_t* aIn, int aLength, uint8_t** aData, int* aSize) override;
    int ConvertFrame(const UcVideoPicture* aIn, UcVideoPicture* aOut) override;
    int GetOutputLength() const override { return m_pSwscale ? m_iOutSize : 0; }
    int ConvertInto(const UcVideoPicture* aIn, uint8_t* aData, int aSize) override;

    // FFmpeg pixel formats in use (kFormatNotSet before a known code).
    int GetSrcPixelFormat() const { return m_srcPixelFormat; }
    int GetDstPixelFormat() const { return m_dstPixelFormat; }
    int GetOutputSize() const { return m_iOutSize; }
    int GetChromaHeight() const { return m_iChromaHeight; }
    bool HasScratchBuffer() const { return m_pScratch != nullptr; }

private:
    // Turns aPicture upside down when the flip flag is set.
    void ApplyFlip(UcVideoPicture& aPicture) const;
    // Scales the whole source height into aOut (the output picture when
    // none); sws_scale's answer.
    int Scale(const UcVideoPicture& aIn, const UcVideoPicture* aOut = nullptr);
    int ConvertPicture(const UcVideoPicture* aIn, UcVideoPicture* aOut);
    bool AllocateScratch();
    void Release();

    SwsContext* m_pSwscale = nullptr;
    int m_dstPixelFormat = kFormatNotSet;
    int m_srcPixelFormat = kFormatNotSet;
    uint16_t m_wSrcWidth = 0;
    uint16_t m_wSrcHeight = 0;
    uint16_t m_wDstWidth = 0;
    uint16_t m_wDstHeight = 0;
    uint8_t* m_pOutBuffer = nullptr;
    int m_iOutSize = 0;
    UcVideoPicture m_outPicture = {};
    uint8_t m_bFlip = 0;
    int m_iFlipWidth = 0;
    int m_iChromaHeight = 0;
    uint8_t* m_pScratch = nullptr;
    int m_iScratchSize = 0;
};

#endif
