#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

namespace tltest {

// A QR code of `text` as qrencode draws it (modules of `moduleSize`
// pixels, a quiet zone of 4 modules), written into `folder` and read back
// with zbarimg to prove it holds the text. A null picture when either tool
// failed (the test reports it).
QImage makeQRCode(const QString& text, const QString& folder, int moduleSize = 6);

// A camera frame: a grey picture of `frameSize` with `code` drawn at `at`.
QImage frameWithCode(const QImage& code, QSize frameSize, QPoint at);

}  // namespace tltest
