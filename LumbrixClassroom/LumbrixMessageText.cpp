/*
 * Turns chat text with bracketed emoji codes into laid-out items, views or attributed text.
 * layoutMessage() takes the pieces and breaks them into lines, and messageView() builds one view
 * per resulting item. attributedMessage() goes its own way: it splits at the brackets itself,
 * embeds pictures as attachments and estimates the size from a measuring string. The size caches
 * are static and have no lock, so layoutMessage() and measuredText() belong on the main thread.
 */
#include "LumbrixClassroom/LumbrixMessageText.h"
#include "LumbrixClassroom/LumbrixClassroomLog.h"

#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QDebug>
#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace LumbrixMessageText {

// Cuts the text so that the pieces joined give it back: "hi[aha]ok" becomes "hi", "[aha]" and
// "ok". A code runs from the first "[" to the next "]", so "[a[b]" is one piece. Without a closing
// bracket the whole rest is a single piece.
void appendPieces(const QString& text, QStringList& pieces) {
    QString rest = text;
    for (;;) {
        const qsizetype open = rest.indexOf(QLatin1Char('['));
        // Searched from the opening bracket on, so a stray "]" before it stays plain text.
        const qsizetype close = open < 0 ? -1 : rest.indexOf(QLatin1Char(']'), open);
        if (close < 0) {
            pieces.append(rest);
            return;
        }
        if (open > 0)
            pieces.append(rest.left(open));
        pieces.append(rest.mid(open, close - open + 1));
        rest = rest.mid(close + 1);
        if (rest.isEmpty())
            return;
    }
}

QStringList pieces(const QString& text) {
    QStringList list;
    // A null text gives no pieces; an empty one that is not null gives one empty piece, which lays
    // out to nothing.
    if (!text.isNull())
        appendPieces(text, list);
    return list;
}

// Looks at the brackets only: "[]" and names without a picture count as emoji too.
bool isEmojiPiece(const QString& piece) {
    return piece.size() >= 2 && piece.startsWith(QLatin1Char('[')) && piece.endsWith(QLatin1Char(']'));
}

namespace {

constexpr double kEmojiSide = 18;
constexpr double kLineStep = 18;
// The width a layout reports once it has wrapped, whatever wrap width was asked for.
constexpr double kWrappedWidth = 150;

// The grapheme clusters of a text: what a reader sees as one character.
QStringList clusters(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        if (end > start)
            out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

// A character's box in the 14-point font, measured once: a room's chat
// repeats the same few hundred characters in every row it lays out.
os::Rect measuredCharacter(const QString& cluster) {
    static QHash<QString, os::Rect> sizes;
    if (const auto known = sizes.constFind(cluster); known != sizes.cend())
        return *known;
    // A full cache is emptied as a whole, which bounds its memory; the sizes are simply measured
    // again.
    if (sizes.size() >= 8192)
        sizes.clear();
    return *sizes.insert(cluster, os::boundingRectOfText(cluster, {150, 40}, os::systemFont(14)));
}

}  // namespace

// Places items from left to right and breaks before an item once x has reached wrapWidth - 40, so
// the last item of a line may run past that limit. With wrapWidth 190 the limit is 150: the ninth
// emoji starts at 144 and ends at 162, and the tenth goes to x 0, y 18.
MessageLayout layoutMessage(const QString& text, double wrapWidth) {
    MessageLayout layout;
    double x = 0, y = 0, width = 0;
    const double wrapAt = wrapWidth - 40;
    auto breakLineIfFull = [&] {
        if (x >= wrapAt) {
            y += kLineStep;
            x = 0;
            width = kWrappedWidth;
        }
    };
    // After a wrap the width stays at 150, and the shorter lines that follow no longer change it.
    auto afterItem = [&] {
        if (width < kWrappedWidth)
            width = x;
    };
    double bottom = 0;
    auto place = [&](const os::Rect& frame, const QString& itemText, bool emoji) {
        layout.items.append({frame, itemText, emoji});
        bottom = std::max(bottom, frame.maxY());
    };
    for (const QString& piece : pieces(text)) {
        if (isEmojiPiece(piece)) {
            breakLineIfFull();
            // Drops the brackets: "[aha]" is stored as "aha", the form LumbrixEmoji::image() looks
            // up.
            place(os::Rect(x, y, kEmojiSide, kEmojiSide), piece.mid(1, piece.size() - 2), true);
            x += kEmojiSide;
            afterItem();
            continue;
        }
        for (const QString& cluster : clusters(piece)) {
            breakLineIfFull();
            const os::Rect measured = measuredCharacter(cluster);
            place(os::Rect(x, y, measured.width(), measured.height()), cluster, false);
            x += measured.width();
            afterItem();
        }
    }
    // The height reaches the bottom of the last line: views here clip what
    // lies outside them, so a frame only as high as the wrapped lines would
    // hide the last one.
    layout.size = {width, std::max(bottom, y)};
    return layout;
}

// Builds a container in the layout's size, with item frames relative to it. It is returned without
// a parent view, so the caller has to place it.
os::View* messageView(const QString& text, const ViewOptions& options) {
    if (options.consoleLines) {
        for (const QString& piece : pieces(text)) {
            qCDebug(lcClassroom).noquote() << QStringLiteral("str--->%1").arg(piece);
            if (isEmojiPiece(piece))
                qCDebug(lcClassroom).noquote() << QStringLiteral("str(image)---->%1").arg(piece);
        }
    }
    const MessageLayout layout = layoutMessage(text, options.wrapWidth);
    auto* container = new os::View();
    // One size below the 14-point font the boxes are measured in, which leaves the characters a
    // little room.
    const QFont textFont = os::systemFont(13);
    for (const LaidOutItem& item : layout.items) {
        if (item.emoji) {
            auto* picture = new os::ImageView(item.frame);
            // An unknown name leaves an empty picture view in its place, so the items after it do
            // not move.
            picture->setImage(LumbrixEmoji::image(item.text, options.images));
            container->addSubview(picture);
            continue;
        }
        auto* label = new os::Label(item.frame);
        label->setText(item.text);
        label->setFont(textFont);
        label->setTextAlignment(options.alignment);
        label->setBackgroundColor(os::clearColor());
        label->setTextColor(options.color);
        container->addSubview(label);
    }
    if (options.consoleLines) {
        const double lastLine = layout.items.isEmpty() ? 0 : layout.items.last().frame.y();
        qCDebug(lcClassroom).noquote()
            << QStringLiteral("%1 %2").arg(layout.size.width, 0, 'f', 1).arg(lastLine, 0, 'f', 1);
    }
    container->setFrame(os::Rect(options.origin.x, options.origin.y, layout.size.width, layout.size.height));
    container->setClipsToBounds(false);
    return container;
}

// Measures like rectWithString() does for a string, but remembers the result per text, box and
// font size. The numbers are compared exactly, so a box even slightly wider is a separate entry.
os::Rect measuredText(const QString& text, os::Size box, double fontSize) {
    struct Key {
        QString text;
        double width, height, fontSize;
        bool operator==(const Key& other) const {
            return width == other.width && height == other.height && fontSize == other.fontSize &&
                   text == other.text;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const noexcept {
            // Has to cover the same fields as operator==, so that equal keys hash alike.
            return qHashMulti(0, key.text, key.width, key.height, key.fontSize);
        }
    };
    // Main thread only, as the views that ask.
    static std::unordered_map<Key, os::Rect, KeyHash> sizes;
    Key key{text, box.width, box.height, fontSize};
    if (const auto known = sizes.find(key); known != sizes.end())
        return known->second;
    if (sizes.size() >= 8192)
        sizes.clear();
    const os::Rect measured = os::boundingRectOfText(text, box, os::systemFont(fontSize));
    sizes.emplace(std::move(key), measured);
    return measured;
}

os::Rect rectWithString(const QVariant& text, os::Size size, double fontSize) {
    // Nothing is converted: a number or an invalid value gives an empty rectangle.
    if (text.typeId() != QMetaType::QString)
        return {};
    return os::boundingRectOfText(text.toString(), size, os::systemFont(fontSize));
}

os::Rect rectWithString(const QVariant& text, os::Size size, const os::TextAttributes& attributes) {
    if (text.typeId() != QMetaType::QString)
        return {};
    os::AttributedString::DrawingDefaults defaults;
    // The font for text whose attributes name none.
    defaults.font = os::systemFont(17);
    return os::AttributedString(text.toString(), attributes).boundingRect(size, defaults);
}

// A 120.5 x 18 rectangle at the origin reads "{{0, 0}, {120.5, 18}}".
QString AttributedMessage::textRectString() const {
    auto number = [](double v) { return QString::number(v, 'g', 15); };
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(textRect.x()), number(textRect.y()), number(textRect.width()), number(textRect.height()));
}

// Builds a row's text after its ": " prefix. "hi[lg]!" first becomes "hi[aha]!", then splits at
// "[" into "hi" and "aha]!"; the result is ": hi", the picture and "!". A value that is no string
// gives nothing.
std::optional<AttributedMessage> attributedMessage(const QVariant& text, os::Size boundingSize, double fontSize,
                                                   bool shadow) {
    if (text.typeId() != QMetaType::QString)
        return std::nullopt;
    static std::mutex buildLock;
    // Held until the return, so calls from several threads build one after another.
    const std::lock_guard<std::mutex> hold(buildLock);

    const QString replaced = LumbrixEmoji::replacingAliases(text.toString());
    os::TextShadow textShadow;
    if (shadow) {
        textShadow.offset = {0.5, 0.5};
        textShadow.color = os::black(0.3);
    }
    os::TextAttributes shadowed;
    shadowed.shadow = textShadow;

    const QStringList parts = replaced.split(QLatin1Char('['));
    AttributedMessage result;
    result.attributeStr.append(QStringLiteral(": %1").arg(parts.first()), shadowed);
    int letters = 0;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // For "aha]!" this gives the name "aha" and the tail "!".
        const QStringList elements = parts.at(i).split(QLatin1Char(']'));
        if (elements.size() < 2) {
            // An unmatched "[": the rest stays as it was written.
            result.attributeStr.append(QLatin1Char('[') + parts.at(i), shadowed);
            continue;
        }
        const QString& name = elements.first();
        const os::Image picture = LumbrixEmoji::image(name, LumbrixEmoji::ImageSet::Classroom);
        if (!picture.isNull()) {
            auto attachment = std::make_shared<os::TextAttachment>();
            attachment->image = picture;
            attachment->displaySize = {24, 24};
            os::TextAttributes below;
            // Lowers the 24-point picture by 5 points against the text's baseline.
            below.baselineOffset = -5;
            result.attributeStr.append(os::AttributedString::withAttachment(attachment, below));
            letters += 3;
        } else {
            // A name without a picture goes back in as it was written, brackets included.
            result.attributeStr.append(QStringLiteral("[%1]").arg(name));
        }
        if (elements.size() < 3)
            result.attributeStr.append(elements.last(), shadowed);
        else
            result.attributeStr.append(elements.mid(1).join(QLatin1Char(']')));
    }
    // Each picture reserves room as three letters, so two pictures add "aaaaaa" to the measured
    // string. The rectangle is therefore an estimate at `fontSize`.
    const QString measuring = result.attributeStr.string() + QString(letters, QLatin1Char('a'));
    result.textRect = rectWithString(QVariant(measuring), boundingSize, fontSize);
    return result;
}

}  // namespace LumbrixMessageText
