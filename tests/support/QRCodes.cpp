/*
 * Makes QR test pictures with two command-line programs and paints them into larger frames.
 * makeQRCode() draws a code into a PNG file, decodes that same file again, and loads it only when
 * the text came back. frameWithCode() works in memory and needs neither program.
 */
#include "tests/support/QRCodes.h"

#include "tests/support/Programs.h"

#include <QPainter>
#include <QUuid>

namespace tltest {

QImage makeQRCode(const QString& text, const QString& folder, int moduleSize) {
    // A fresh UUID in each name keeps codes made in one folder from overwriting each other.
    const QString file = folder + QStringLiteral("/qr-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                         QStringLiteral(".png");
    // The "--" ends the options, so a text that begins with a dash is encoded, not parsed.
    const ProgramOutput made = runProgram(
        QStringLiteral("qrencode"), {QStringLiteral("-s"), QString::number(moduleSize), QStringLiteral("-m"),
                                     QStringLiteral("4"), QStringLiteral("-o"), file, QStringLiteral("--"), text});
    if (made.exitCode != 0)
        return {};
    const ProgramOutput read = runProgram(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), file});
    // zbarimg ends its output with a newline, hence the trimming; white space around the text is
    // therefore not compared.
    if (read.exitCode != 0 || QString::fromUtf8(read.out).trimmed() != text.trimmed())
        return {};
    return QImage(file);
}

QImage frameWithCode(const QImage& code, QSize frameSize, QPoint at) {
    QImage frame(frameSize, QImage::Format_RGB32);
    frame.fill(QColor(128, 128, 128));
    QPainter painter(&frame);
    painter.drawImage(at, code);
    painter.end();
    return frame;
}

}  // namespace tltest
