#pragma once

#include "LumbrixClassroom/LumbrixEmoji.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Geometry.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace os {
class View;
}

// The classroom's one message-text engine: cutting emoji codes out of a
// text, laying a text out as a view of characters and emoji pictures, an
// attributed string with emoji attachments, and measuring. The chat cell,
// LumbrixUtils and the list pages use it with their own options.
namespace LumbrixMessageText {

// Appends the pieces of `text` to `pieces`: text before a code, the code
// from "[" to the first "]" after it, and so on over the rest; a text
// without a complete code is one piece (an empty text one empty piece).
void appendPieces(const QString& text, QStringList& pieces);
QStringList pieces(const QString& text);
// A piece that begins with "[" and ends with "]" is an emoji code.
bool isEmojiPiece(const QString& piece);

struct ViewOptions {
    os::Point origin;           // where the returned view sits in its owner
    double wrapWidth = 375;     // a line breaks once it reaches wrapWidth - 40
    os::TextAlignment alignment = os::TextAlignment::Center;  // of each character label
    QColor color = Qt::black;   // of the characters
    LumbrixEmoji::ImageSet images = LumbrixEmoji::ImageSet::Emoji;
    bool consoleLines = false;  // log each piece and the final size
};

// Where the rich message view puts each item: an emoji picture (`text` is
// its image name) or one character (one grapheme cluster), in the view's
// coordinates; `size` reaches the bottom of the last line.
struct LaidOutItem {
    os::Rect frame;
    QString text;
    bool emoji = false;
};
struct MessageLayout {
    QList<LaidOutItem> items;
    os::Size size;
};
MessageLayout layoutMessage(const QString& text, double wrapWidth);

// The rich message view: every emoji an 18-point picture, every other
// character (one grapheme cluster: an emoji outside the basic plane or a
// family emoji stays whole) a label measured in the 14-point system font
// and shown in the 13-point one. Lines are 18 points apart; once a line
// wrapped the width stays 150. The frame reaches down to the bottom of the
// last line (owners size their rows by their own rules, not by it). The
// caller owns the view.
os::View* messageView(const QString& text, const ViewOptions& options);

// The size of a text in the system font of `fontSize` within `box`, as
// os::boundingRectOfText measures it, kept for the texts measured lately: a
// chat list measures each row's texts for its height and again for its cell.
os::Rect measuredText(const QString& text, os::Size box, double fontSize);

// The text's rectangle in `size` with the system font of `fontSize`,
// wrapped at words; width and height rounded up. A value that is not a
// text gives the zero rectangle.
os::Rect rectWithString(const QVariant& text, os::Size size, double fontSize);
os::Rect rectWithString(const QVariant& text, os::Size size, const os::TextAttributes& attributes);

struct AttributedMessage {
    os::AttributedString attributeStr;
    os::Rect textRect;
    // textRect in the platform's text form, "{{x, y}, {w, h}}".
    QString textRectString() const;
};

// A text with the alias codes replaced, ": " in front and every code that
// names a picture as a 24-point attachment; other codes stay text. The
// rectangle measures the text with three letters per picture. Nothing for a
// value that is not a text. One build at a time, process-wide.
std::optional<AttributedMessage> attributedMessage(const QVariant& text, os::Size boundingSize, double fontSize,
                                                   bool shadow);

}  // namespace LumbrixMessageText
