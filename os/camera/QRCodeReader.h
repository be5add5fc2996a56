#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace os {

// Reads the QR codes of a picture (zxing-cpp), only those inside a
// rectangle of interest given in the picture's unit coordinates (0..1 on
// both axes; the default is the whole picture). Other symbologies are not
// read. Thread-safe: it keeps no state.
class QRCodeReader {
public:
    static QRectF wholePicture() { return QRectF(0, 0, 1, 1); }

    // The texts of the codes found, in the order found; empty when none.
    // A code found whose content is empty gives an empty text.
    static QStringList read(const QImage& picture, const QRectF& rectOfInterest = wholePicture());
};

}  // namespace os
