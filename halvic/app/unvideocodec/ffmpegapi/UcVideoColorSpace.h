// Colour conversion and scaling between the layouts the codecs and the host
// exchange: decoded planar YUV 4:2:0 to the renderer's RGB, camera frames to
// the encoder's planar layout. The codecs create a CUcVideoColorZoomWrapper
// through CreateColorSpaceZoom; it picks the table-driven I420 to RGB 5-6-5
// converter when that is all a picture needs, the libswscale one otherwise.
#ifndef HALVIC_APP_UNVIDEOCODEC_FFMPEGAPI_UCVIDEOCOLORSPACE_H
#define HALVIC_APP_UNVIDEOCODEC_FFMPEGAPI_UCVIDEOCOLORSPACE_H

#include <cstdint>

// The core's colour codes (codecs and host use these numbers).
enum UcColorCode : int {
    UC_COLOR_BGR24 = 0,      // 3 bytes per pixel; in and out
    UC_COLOR_RGBA = 1,       // in and out
    UC_COLOR_BGRA = 2,       // in only
    UC_COLOR_RGB565 = 3,     // 2 bytes per pixel in the host's byte order; out only
    UC_COLOR_BGR555LE = 4,   // in only
    UC_COLOR_YUYV = 6,       // packed 4:2:2; in and out
    UC_COLOR_UYVY = 10,      // packed 4:2:2; in only
    UC_COLOR_YUV411P = 11,   // planar 4:1:1; in only
    UC_COLOR_I420 = 12,      // planar 4:2:0, Y then U then V; in and out
    UC_COLOR_YV12 = 16,      // planar 4:2:0, the planes taken as they come; in and out
    UC_COLOR_NV21 = 21,      // in only
    UC_COLOR_NV12 = 22,      // in only
    UC_COLOR_RGB24 = 23,     // in and out
};

// A picture as FFmpeg lays one out: four plane pointers, then four line
// sizes in bytes. A negative line size walks its plane upwards.
struct UcVideoPicture {
    uint8_t* data[4];
    int32_t linesize[4];
};

// Results: 0 success, 10001 failure (no converter, a refused picture size or
// layout, nothing produced). Returned data belongs to the converter and stays
// valid until its next conversion or Init.
class IColorSpaceZoom {
public:
    // Source size and colour code, destination size and colour code, and
    // whether the picture is turned upside down on the way.
    virtual int Init(int aSrcWidth, int aSrcHeight, int aInColor, int aDstWidth, int aDstHeight,
                     int aOutColor, int aFlip) = 0;
    // Kept so that the operations below stay in their slots; does nothing.
    virtual void Reserved() {}
    // Converts aIn and fills aOut with the output planes and line sizes.
    virtual int Convert(const UcVideoPicture* aIn, UcVideoPicture* aOut) = 0;
    // Converts aIn into the output buffer and hands it out with its size.
    virtual int ConvertToBuffer(const UcVideoPicture* aIn, uint8_t** aData, int* aSize) = 0;
    // aIn is one contiguous image of aLength bytes in the source layout.
    virtual int ConvertBuffer(const uint8_t* aIn, int aLength, uint8_t** aData, int* aSize) = 0;
    // A second entry to Convert.
    virtual int ConvertFrame(const UcVideoPicture* aIn, UcVideoPicture* aOut) = 0;
    virtual ~IColorSpaceZoom() = default;
    // Bytes of one converted picture (0 while Init has not succeeded).
    virtual int GetOutputLength() const = 0;
    // Converts aIn straight into aData, aSize bytes of the caller's memory
    // holding at least GetOutputLength() + kOutputSlack: the picture is
    // written once, where its reader takes it.
    virtual int ConvertInto(const UcVideoPicture* aIn, uint8_t* aData, int aSize) = 0;

    // Vector code may store a few bytes past the end of a picture.
    static constexpr int kOutputSlack = 64;
};

// What the codecs hold: Init replaces the implementation each time, the
// conversions go to it (10001 while there is none).
class CUcVideoColorZoomWrapper : public IColorSpaceZoom {
public:
    enum Kind { KIND_420_TO_565 = 0, KIND_SWSCALE = 1 };

    CUcVideoColorZoomWrapper();
    ~CUcVideoColorZoomWrapper() override;
    CUcVideoColorZoomWrapper(const CUcVideoColorZoomWrapper&) = delete;
    CUcVideoColorZoomWrapper& operator=(const CUcVideoColorZoomWrapper&) = delete;

    int Init(int aSrcWidth, int aSrcHeight, int aInColor, int aDstWidth, int aDstHeight, int aOutColor,
             int aFlip) override;
    int Convert(const UcVideoPicture* aIn, UcVideoPicture* aOut) override;
    int ConvertToBuffer(const UcVideoPicture* aIn, uint8_t** aData, int* aSize) override;
    int ConvertBuffer(const uint8_t* aIn, int aLength, uint8_t** aData, int* aSize) override;
    int ConvertFrame(const UcVideoPicture* aIn, UcVideoPicture* aOut) override;
    int GetOutputLength() const override;
    int ConvertInto(const UcVideoPicture* aIn, uint8_t* aData, int aSize) override;

    // The chosen implementation (none before Init) and its kind.
    IColorSpaceZoom* GetImplementation() const { return m_pColorSpace; }
    int GetKind() const { return m_kind; }

private:
    IColorSpaceZoom* m_pColorSpace = nullptr;
    int m_kind = KIND_SWSCALE;
};

// A new wrapper without an implementation.
IColorSpaceZoom* CreateColorSpaceZoom();
// Deletes a converter made by CreateColorSpaceZoom (none is fine); 0.
int DestroyColorSpaceZoom(IColorSpaceZoom* aZoom);

#endif
