#pragma once

// Scanning with the fake camera: QR codes made by qrencode (checked with
// zbarimg) shown to the scanner inside its crop frame or elsewhere.

#include "Controllers/Login/TLQRCodeViewController.h"
#include "os/camera/FakeCameraCapture.h"
#include "tests/support/EventLoop.h"
#include "tests/support/QRCodes.h"

#include <QTemporaryDir>

namespace qrtest {

// Frames are drawn at twice the screen's points, as the camera picture the
// preview shows aspect-filled over the whole screen.
constexpr int kFrameScale = 2;

// A frame with the code of `text` centred in the scanner's crop frame, or
// (inside = false) in the screen's top-left corner, outside it.
inline QImage scannerFrame(TLQRCodeViewController* scanner, const QString& text, const QString& folder,
                           bool inside = true) {
    const QImage code = tltest::makeQRCode(text, folder, 4);
    if (code.isNull())
        return {};
    const os::Rect screen = scanner->view()->bounds();
    const os::Rect crop = scanner->scanCropView()->frame();
    const QSize size(int(screen.width()) * kFrameScale, int(screen.height()) * kFrameScale);
    const QPoint at = inside ? QPoint(int((crop.x() + crop.width() / 2) * kFrameScale) - code.width() / 2,
                                      int((crop.y() + crop.height() / 2) * kFrameScale) - code.height() / 2)
                             : QPoint(0, 0);
    return tltest::frameWithCode(code, size, at);
}

// Shows the frame to the scanner's running camera; false when it is not running.
inline bool show(os::FakeCameraDevices& cameras, const QImage& frame) {
    os::FakeCameraCapture* capture = cameras.lastCapture();
    if (!capture || frame.isNull())
        return false;
    capture->setFrames({frame});
    if (!capture->playNextFrame())
        return false;
    tltest::drainEvents();
    return true;
}

}  // namespace qrtest
