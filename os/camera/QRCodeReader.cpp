// Finds QR codes by cropping the picture to the area of interest, turning it grey and passing the
// pixels to ZXing. The macro must precede the ZXing header, as it makes text() return UTF-8, which
// QString::fromStdString() expects.
#define ZX_USE_UTF8 1
#include "os/camera/QRCodeReader.h"

#include <ZXing/ReadBarcode.h>

namespace os {

QStringList QRCodeReader::read(const QImage& picture, const QRectF& rectOfInterest) {
    if (picture.isNull())
        return {};
    const QRectF unit = rectOfInterest.intersected(wholePicture());
    // On a 640 x 480 picture, the unit rectangle (0.25, 0.25, 0.5, 0.5) becomes (160, 120, 320,
    // 240). Fractions round outwards, hence the final clip to the picture.
    const QRect area = QRectF(unit.x() * picture.width(), unit.y() * picture.height(), unit.width() * picture.width(),
                              unit.height() * picture.height())
                           .toAlignedRect()
                           .intersected(picture.rect());
    if (area.isEmpty())
        return {};
    // Only what lies inside the area is looked at.
    const QImage grey = picture.copy(area).convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    // The view only points into grey, which must outlive it. Rows are padded to 4 bytes, so the
    // stride is passed explicitly: a width of 321 takes 324 bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.bytesPerLine()));
    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts.append(QString::fromStdString(result.text()));
    }
    return texts;
}

}  // namespace os
