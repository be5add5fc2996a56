/*
 * Builds a label's attributed text in two passes: first emoticon codes become image attachments,
 * then mentions and topics are coloured in the result. setEmojiText keeps the typed text and hands
 * the built form to the label.
 */
#include "halvic/sdk/kit/EmojiLabel.h"

#include "halvic/sdk/kit/HalvicKitBundle.h"

#include <QFontMetricsF>

#include <memory>

namespace hvkit {

EmojiLabel::EmojiLabel(const os::Rect& frame) : os::Label(frame)
{
    setEmojiPattern(QStringLiteral("\\【[a-zA-Z0-9\\x{4e00}-\\x{9fa5}]+\\】"));
}

void EmojiLabel::setEmojiPattern(const QString& pattern)
{
    pattern_ = QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption |
                                               QRegularExpression::CaseInsensitiveOption);
}

os::AttributedString EmojiLabel::emojiString(const QString& text) const
{
    os::AttributedString out;
    const double side = QFontMetricsF(font()).height();
    int at = 0;
    auto matches = pattern_.globalMatch(text);
    while (drawsEmoji_ && matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // The pattern ignores case, but the table lookup needs the code exactly as typed.
        const QString file = table_.value(match.captured());
        const QImage image = file.isEmpty() ? QImage() : bundle::image(QString(file).remove(QStringLiteral(".png")));
        if (image.isNull())
            continue;  // stays as typed
        // The position at marks the end of the last replaced code, so skipped codes are carried
        // along. If only 【y】 has an image, a【x】b【y】 appends a【x】b here.
        out.append(text.mid(at, match.capturedStart() - at));
        auto attachment = std::make_shared<os::TextAttachment>();
        attachment->image = os::Image(image, 2.0);
        attachment->displaySize = {side, side};
        attachment->attributes.insert(QStringLiteral("alt"), match.captured());
        out.append(os::AttributedString::withAttachment(attachment));
        at = int(match.capturedEnd());
    }
    out.append(text.mid(at));
    if (highlights_) {
        static const QRegularExpression mentionsAndTopics(QStringLiteral("@[^\\s@#]+|#[^#\\n]+#"));
        // Searches the built string, not the typed text: the ranges must fit the string they
        // colour, and replaced codes shift the positions.
        auto found = mentionsAndTopics.globalMatch(out.string());
        while (found.hasNext()) {
            const QRegularExpressionMatch m = found.next();
            os::TextAttributes colour;
            colour.foregroundColor = highlightColor_;
            out.addAttributes(colour, {int(m.capturedStart()), int(m.capturedLength())});
        }
    }
    return out;
}

void EmojiLabel::setEmojiText(const QString& text)
{
    emojiText_ = text;
    setAttributedText(emojiString(text));
}

}  // namespace hvkit
