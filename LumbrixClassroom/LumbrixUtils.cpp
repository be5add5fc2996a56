/*
 * Gathers independent static helpers that keep no state between calls, so they can be called in
 * any order. Some do their work here: text and size formatting, JSON, frame arithmetic and
 * redrawing of pictures. The others pass their arguments on to the message-text engine, the
 * configuration or the platform layer, adding a fixed option or a guard. Bad input mostly gives an
 * empty result or a default instead of an error.
 */
#include "LumbrixClassroom/LumbrixUtils.h"

#include "Lumbrix/LumbrixConfig.h"

#include "os/foundation/Clock.h"
#include "os/foundation/DeviceIdentity.h"
#include "os/foundation/Paths.h"
#include "os/net/PercentEncoding.h"
#include "os/ui/Screen.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include <cmath>

QString LumbrixUtils::md5(const QString& text) { return getMd5_32Bit_Data(text.toUtf8()); }

QString LumbrixUtils::getMd5_32Bit_Data(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

qint64 LumbrixUtils::getTimestamp() { return QDateTime::currentSecsSinceEpoch(); }

QString LumbrixUtils::UUID() { return os::DeviceIdentity::shared().identifierForVendor(); }

QString LumbrixUtils::getMacAddress() { return UUID(); }

QString LumbrixUtils::urlencode(const QString& text) {
    // Separators such as "/" and "&" are escaped too, so this suits a single value and not a whole
    // address.
    return QString::fromLatin1(os::net::percentEscape(text, "-._~"));
}

std::optional<QByteArray> LumbrixUtils::jsonEncode(const QVariant& object) {
    // Maps become objects and lists become arrays; a string, a number or an invalid variant
    // matches neither test below. An empty map still gives "{}".
    const QJsonValue value = QJsonValue::fromVariant(object);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return std::nullopt;
}

QString LumbrixUtils::stringWithDirectory(qint64 kind) {
    QString path;
    switch (kind) {
    case 0: path = os::paths::documentsDir(); break;
    case 1: path = os::paths::cachesDir() + QStringLiteral("/LumbrixCloudLive"); break;
    case 2: path = os::paths::temporaryDir(); break;
    // Returns before the folder step, so an unknown kind creates nothing on disk.
    default: return {};
    }
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

// The shifts drop the remainder before formatting: 1536 gives "1K", 1048575 gives "1023K" and
// 1572864 gives "1.0M", so the decimal is 0 for every size.
QString LumbrixUtils::fileSizeWithInterge(qint64 bytes) {
    if (bytes <= 1023)
        return QStringLiteral("%1B").arg(bytes);
    if (bytes < 1048576)
        return QStringLiteral("%1K").arg(double(bytes >> 10), 0, 'f', 0);
    if (bytes <= 1073741823)
        return QStringLiteral("%1M").arg(double(bytes >> 20), 0, 'f', 1);
    return QStringLiteral("%1G").arg(double(bytes >> 30), 0, 'f', 1);
}

os::Rect LumbrixUtils::estimateFrame(const os::Rect&, const os::Rect& imageViewFrame) {
    const double w = imageViewFrame.width(), h = imageViewFrame.height();
    // The frame fits inside the rectangle. For 320 by 180 the width is 240 and x is 40; for 300 by
    // 400 the height is 225 and y is 87.5.
    if (h * 4 / 3 <= w)
        return {-(h * 4 / 3 - w) / 2, 0, h * 4 / 3, h};
    return {0, -(w * 3 / 4 - h) / 2, w, w * 3 / 4};
}

os::Image LumbrixUtils::fixOrientation(const LumbrixOrientedImage& picture) {
    using O = LumbrixImageOrientation;
    if (picture.orientation == O::Up || picture.image.isNull())
        return picture.image;
    QImage pixels = picture.image.pixels();
    // Mirrored forms are flipped across first, then turned like their plain form.
    switch (picture.orientation) {
    case O::UpMirrored:
    case O::DownMirrored:
    case O::LeftMirrored:
    // The flip has to come before a quarter turn: in the other order the result would be upside
    // down.
    case O::RightMirrored: pixels = pixels.mirrored(true, false); break;
    default: break;
    }
    // Positive degrees turn the picture clockwise. A quarter turn swaps the sides, so 400 by 300
    // becomes 300 by 400.
    auto turned = [&pixels](double degrees) { return pixels.transformed(QTransform().rotate(degrees)); };
    switch (picture.orientation) {
    case O::Down: pixels = turned(180); break;
    case O::DownMirrored: pixels = turned(180); break;
    case O::Left: pixels = turned(-90); break;
    case O::LeftMirrored: pixels = turned(-90); break;
    case O::Right: pixels = turned(90); break;
    case O::RightMirrored: pixels = turned(90); break;
    default: break;
    }
    return os::Image(pixels, 1.0);
}

os::Image LumbrixUtils::imageWithImage(const os::Image& image) {
    const os::Size size = image.size();
    // Small pictures are returned as they are and never enlarged.
    if (size.width <= 1280 && size.height <= 1280)
        return image;
    // The longer side becomes 1280 and the other shrinks by the same factor: 4000 by 3000 is
    // divided by 3.125 and gives 1280 by 960. A square takes the second branch.
    const os::Size limited = size.width < size.height
                                 ? os::Size{size.width / (size.height / 1280), 1280}
                                 : os::Size{1280, size.height / (size.width / 1280)};
    QImage bitmap(int(std::round(limited.width)), int(std::round(limited.height)),
                  QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill they would show through transparent
    // parts of the picture.
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, limited.width, limited.height), image.pixels());
    // Painting must be finished before the bitmap is handed on.
    painter.end();
    return os::Image(bitmap, 1.0);
}

double LumbrixUtils::getSize(const os::Image& image) {
    const QImage& pixels = image.pixels();
    // A format that reports no red bits counts as 8 bits per component, which also avoids a
    // division by zero.
    const int bitsPerComponent = pixels.pixelFormat().redSize() > 0 ? pixels.pixelFormat().redSize() : 8;
    const int components = std::max(1, pixels.depth() / bitsPerComponent);
    // For 32-bit pixels with 8-bit red there are 4 components, so 1024 by 1024 pixels give 4.0. A
    // null picture gives 0.
    return double(pixels.width()) * pixels.height() / double(1048576 / components);
}

void LumbrixUtils::getImageRange(const QString& text, QStringList& pieces) {
    // A null text leaves the list untouched; an empty but non-null text is still passed on.
    if (!text.isNull())
        LumbrixMessageText::appendPieces(text, pieces);
}

os::View* LumbrixUtils::assembleMessageAtIndex(const QString& text) {
    LumbrixMessageText::ViewOptions options;
    options.origin = {2, 2};
    options.wrapWidth = os::Screen::main().bounds().width();
    options.images = LumbrixEmoji::ImageSet::Classroom;
    return LumbrixMessageText::messageView(text, options);
}

std::optional<LumbrixMessageText::AttributedMessage> LumbrixUtils::assembleAttributeString(
    const QVariant& text, os::Size boundingSize, double fontSize, bool shadow) {
    return LumbrixMessageText::attributedMessage(text, boundingSize, fontSize, shadow);
}

os::Rect LumbrixUtils::getRectWithString(const QVariant& text, os::Size size, double fontSize) {
    return LumbrixMessageText::rectWithString(text, size, fontSize);
}

// The font size is ignored here: the attributes are passed to the engine in its place.
os::Rect LumbrixUtils::getRectWithString(const QVariant& text, os::Size size, double,
                                         const os::TextAttributes& attributes) {
    return LumbrixMessageText::rectWithString(text, size, attributes);
}

QString LumbrixUtils::getUserNameAndTimeWith(const QJsonObject& row) {
    const QJsonValue start = row.value(QLatin1String("starttime"));
    // The start time may be a number or a text. A fraction is cut off, and a missing or unreadable
    // value counts as 0.
    const qint64 s = start.isDouble() ? qint64(start.toDouble()) : start.toString().toLongLong();
    return QStringLiteral("%1:(%2:%3:%4)")
        .arg(row.value(QLatin1String("nickname")).toString())
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QStringList LumbrixUtils::roomDomainWhitelist() {
    const QStringList configured = LumbrixConfig::domainWhitelist();
    // The empty check must come first, because first() needs at least one entry.
    return configured.isEmpty() ? QStringList{} : QStringList{configured.first()};
}
