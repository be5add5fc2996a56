/*
 * Puts one IColorSpaceZoom in front of two converters, so that callers hold a single object while
 * the implementation behind it changes. Init discards the current converter, chooses and
 * initialises a new one, and the conversion calls are then forwarded to it unchanged. Until the
 * first Init the pointer is null, and the forwards answer with failure or, for the length, zero.
 */
#include "UcVideoColorSpace.h"

#include "UcVideoColorZoom.h"
#include "UcVideoColorZoom420To565.h"
#include "logwrapper.h"
#include "resultcode.h"

CUcVideoColorZoomWrapper::CUcVideoColorZoomWrapper()
{
    UC_INFO_TRACE("CUcVideoColorZoomWrapper::CUcVideoColorZoomWrapper()" << " this=" << static_cast<const void*>(this));
}

CUcVideoColorZoomWrapper::~CUcVideoColorZoomWrapper()
{
    delete m_pColorSpace;
}

int CUcVideoColorZoomWrapper::Init(int aSrcWidth, int aSrcHeight, int aInColor, int aDstWidth, int aDstHeight,
                                   int aOutColor, int aFlip)
{
    delete m_pColorSpace;
    // Nulling before the allocation matters: if new throws, the destructor would otherwise delete
    // the old converter a second time.
    m_pColorSpace = nullptr;
    // The table converter is taken for equal sizes with I420 in and RGB565 out; aFlip plays no
    // part because both converters handle it. For example 640x480 I420 to 640x480 RGB565 takes
    // this branch, while YV12 input or a 320x240 target goes to libswscale.
    if (aSrcWidth == aDstWidth && aSrcHeight == aDstHeight && aInColor == UC_COLOR_I420 &&
        aOutColor == UC_COLOR_RGB565) {
        UC_INFO_TRACE("CUcVideoColorZoomWrapper create 565" << " this=" << static_cast<const void*>(this));
        m_pColorSpace = new CUcVideoColorZoom420To565();
        m_kind = KIND_420_TO_565;
    } else {
        m_pColorSpace = new CUcVideoColorZoom();
        m_kind = KIND_SWSCALE;
        UC_INFO_TRACE("CUcVideoColorZoomWrapper create normal srcw " << aSrcWidth << " srch " << aSrcHeight << " neww "
                      << aDstWidth << " newh " << aDstHeight << " inColor " << aInColor << " outColur " << aOutColor
                      << ",m_pColorSpace=" << static_cast<const void*>(m_pColorSpace)
                      << " this=" << static_cast<const void*>(this));
    }
    // A failed Init leaves the new converter in place, so later calls still reach it and depend on
    // its own checks.
    return m_pColorSpace->Init(aSrcWidth, aSrcHeight, aInColor, aDstWidth, aDstHeight, aOutColor, aFlip);
}

int CUcVideoColorZoomWrapper::Convert(const UcVideoPicture* aIn, UcVideoPicture* aOut)
{
    return m_pColorSpace ? m_pColorSpace->Convert(aIn, aOut) : RV_ERROR_FAILURE;
}

int CUcVideoColorZoomWrapper::ConvertToBuffer(const UcVideoPicture* aIn, uint8_t** aData, int* aSize)
{
    return m_pColorSpace ? m_pColorSpace->ConvertToBuffer(aIn, aData, aSize) : RV_ERROR_FAILURE;
}

int CUcVideoColorZoomWrapper::ConvertBuffer(const uint8_t* aIn, int aLength, uint8_t** aData, int* aSize)
{
    return m_pColorSpace ? m_pColorSpace->ConvertBuffer(aIn, aLength, aData, aSize) : RV_ERROR_FAILURE;
}

int CUcVideoColorZoomWrapper::ConvertFrame(const UcVideoPicture* aIn, UcVideoPicture* aOut)
{
    return m_pColorSpace ? m_pColorSpace->ConvertFrame(aIn, aOut) : RV_ERROR_FAILURE;
}

int CUcVideoColorZoomWrapper::GetOutputLength() const
{
    return m_pColorSpace ? m_pColorSpace->GetOutputLength() : 0;
}

int CUcVideoColorZoomWrapper::ConvertInto(const UcVideoPicture* aIn, uint8_t* aData, int aSize)
{
    return m_pColorSpace ? m_pColorSpace->ConvertInto(aIn, aData, aSize) : RV_ERROR_FAILURE;
}

IColorSpaceZoom* CreateColorSpaceZoom()
{
    return new CUcVideoColorZoomWrapper();
}

int DestroyColorSpaceZoom(IColorSpaceZoom* aZoom)
{
    delete aZoom;
    return RV_OK;
}
