#pragma once

#include "LumbrixClassroom/LumbrixMessageText.h"
#include "os/ui/Geometry.h"
#include "os/ui/Image.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace os {
class View;
}

// How a photo's stored pixels are turned to show it upright (the eight
// orientations of a camera picture).
enum class LumbrixImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

// A picture as a camera stores it: its pixels and how they are turned.
struct LumbrixOrientedImage {
    os::Image image;
    LumbrixImageOrientation orientation = LumbrixImageOrientation::Up;
};

// The classroom screens' toolbox: hashing, time stamps, the device id, URL
// and JSON encoding, the classroom's folders, size texts, frames and photo
// helpers, and the text builders of the message-text engine.
class LumbrixUtils {
public:
    // 32 lower-case hexadecimal digits of the MD5 of the text's UTF-8 bytes, or of the bytes.
    static QString md5(const QString& text);
    static QString getMd5_32Bit_Data(const QByteArray& data);
    // Whole seconds since 1970.
    static qint64 getTimestamp();
    // The device's identifier for this vendor; also stands in for a hardware
    // address, which the platform gives no app.
    static QString UUID();
    static QString getMacAddress();
    // Percent-escaped as UTF-8: only letters, digits and "-._~" stay.
    static QString urlencode(const QString& text);
    // Compact JSON text of a dictionary or a list; nothing for any other value.
    static std::optional<QByteArray> jsonEncode(const QVariant& object);
    // The folder of a kind (0 documents, 1 the classroom's caches, 2 the
    // temporary folder), created when missing; another kind gives an empty path.
    static QString stringWithDirectory(qint64 kind);
    // "1023B", "1K", "1.0M", "1.0G": whole units of 1024.
    static QString fileSizeWithInterge(qint64 bytes);
    // A 4:3 frame filling the second rectangle's width or height, centred,
    // relative to that rectangle (the first is not used).
    static os::Rect estimateFrame(const os::Rect& unused, const os::Rect& imageViewFrame);
    // The picture redrawn upright; an upright picture comes back unchanged.
    static os::Image fixOrientation(const LumbrixOrientedImage& picture);
    // The picture limited to 1280 points on its longer side.
    static os::Image imageWithImage(const os::Image& image);
    // The decoded pixels' size in mebibytes, one byte per component.
    static double getSize(const os::Image& image);
    // The one provider host ("host" or "host:port") a classroom's room page
    // may reach beside the SDK's own list: the first entry of the
    // deployment's "LumbrixDomainWhitelist" setting, none when it names none
    // (no host is written into the app).
    static QStringList roomDomainWhitelist();

    // The message-text engine with the toolbox's options: the emoji pieces
    // of a text, the rich view at (2, 2) in black wrapping at the screen's
    // width with the classroom's pictures, the attributed string, measuring.
    static void getImageRange(const QString& text, QStringList& pieces);
    static os::View* assembleMessageAtIndex(const QString& text);
    static std::optional<LumbrixMessageText::AttributedMessage> assembleAttributeString(
        const QVariant& text, os::Size boundingSize, double fontSize, bool shadow);
    static os::Rect getRectWithString(const QVariant& text, os::Size size, double fontSize);
    static os::Rect getRectWithString(const QVariant& text, os::Size size, double fontSize,
                                      const os::TextAttributes& attributes);
    // The header of a recorded-class entry: "nickname:(HH:MM:SS)" from its
    // "starttime" in whole seconds (hours not limited to 24).
    static QString getUserNameAndTimeWith(const QJsonObject& row);
};
