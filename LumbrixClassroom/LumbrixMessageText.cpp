#include "LumbrixClassroom/LumbrixMessageText.h"

#include "os/ui/Font.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QDebug>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>
#include <mutex>

namespace LumbrixMessageText {

void appendPieces(const QString& text, QStringList& pieces) {
    QString rest = text;
    for (;;) {
        const qsizetype open = rest.indexOf(QLatin1Char('['));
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
    if (!text.isNull())
        appendPieces(text, list);
    return list;
}

bool isEmojiPiece(const QString& piece) {
    return piece.size() >= 2 && piece.startsWith(QLatin1Char('[')) && piece.endsWith(QLatin1Char(']'));
}

namespace {

constexpr double kEmojiSide = 18;
constexpr double kLineStep = 18;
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

}  // namespace

os::View* messageView(const QString& text, const ViewOptions& options) {
    auto* container = new os::View();
    double x = 0, y = 0, width = 0;
    const double wrapAt = options.wrapWidth - 40;
    auto breakLineIfFull = [&] {
        if (x >= wrapAt) {
            y += kLineStep;
            x = 0;
            width = kWrappedWidth;
        }
    };
    auto afterItem = [&] {
        if (width < kWrappedWidth)
            width = x;
    };
    const QFont measureFont = os::systemFont(14);
    const QFont textFont = os::systemFont(13);
    for (const QString& piece : pieces(text)) {
        if (options.consoleLines)
            qDebug().noquote() << QStringLiteral("str--->%1").arg(piece);
        if (isEmojiPiece(piece)) {
            if (options.consoleLines)
                qDebug().noquote() << QStringLiteral("str(image)---->%1").arg(piece);
            breakLineIfFull();
            auto* picture = new os::ImageView(os::Rect(x, y, kEmojiSide, kEmojiSide));
            picture->setImage(LumbrixEmoji::image(piece.mid(1, piece.size() - 2), options.images));
            container->addSubview(picture);
            x += kEmojiSide;
            afterItem();
            continue;
        }
        for (const QString& cluster : clusters(piece)) {
            breakLineIfFull();
            const os::Rect measured = os::boundingRectOfText(cluster, {150, 40}, measureFont);
            auto* label = new os::Label(os::Rect(x, y, measured.width(), measured.height()));
            label->setText(cluster);
            label->setFont(textFont);
            label->setTextAlignment(options.alignment);
            label->setBackgroundColor(os::clearColor());
            label->setTextColor(options.color);
            container->addSubview(label);
            x += measured.width();
            afterItem();
        }
    }
    if (options.consoleLines)
        qDebug().noquote() << QStringLiteral("%1 %2").arg(width, 0, 'f', 1).arg(y, 0, 'f', 1);
    // The height reaches the bottom of the last line: views here clip what
    // lies outside them, so a frame only as high as the wrapped lines would
    // hide the last one.
    double bottom = y;
    for (const os::View* item : container->subviews())
        bottom = std::max(bottom, item->frame().maxY());
    container->setFrame(os::Rect(options.origin.x, options.origin.y, width, bottom));
    container->setClipsToBounds(false);
    return container;
}

os::Rect rectWithString(const QVariant& text, os::Size size, double fontSize) {
    if (text.typeId() != QMetaType::QString)
        return {};
    return os::boundingRectOfText(text.toString(), size, os::systemFont(fontSize));
}

os::Rect rectWithString(const QVariant& text, os::Size size, const os::TextAttributes& attributes) {
    if (text.typeId() != QMetaType::QString)
        return {};
    os::AttributedString::DrawingDefaults defaults;
    defaults.font = os::systemFont(17);
    return os::AttributedString(text.toString(), attributes).boundingRect(size, defaults);
}

QString AttributedMessage::textRectString() const {
    auto number = [](double v) { return QString::number(v, 'g', 15); };
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(textRect.x()), number(textRect.y()), number(textRect.width()), number(textRect.height()));
}

std::optional<AttributedMessage> attributedMessage(const QVariant& text, os::Size boundingSize, double fontSize,
                                                   bool shadow) {
    if (text.typeId() != QMetaType::QString)
        return std::nullopt;
    static std::mutex buildLock;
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
            below.baselineOffset = -5;
            result.attributeStr.append(os::AttributedString::withAttachment(attachment, below));
            letters += 3;
        } else {
            result.attributeStr.append(QStringLiteral("[%1]").arg(name));
        }
        if (elements.size() < 3)
            result.attributeStr.append(elements.last(), shadowed);
        else
            result.attributeStr.append(elements.mid(1).join(QLatin1Char(']')));
    }
    const QString measuring = result.attributeStr.string() + QString(letters, QLatin1Char('a'));
    result.textRect = rectWithString(QVariant(measuring), boundingSize, fontSize);
    return result;
}

}  // namespace LumbrixMessageText
