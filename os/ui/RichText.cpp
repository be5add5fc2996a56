#include "os/ui/RichText.h"

#include "os/ui/Font.h"

#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <cmath>

namespace os {
namespace {

// Qt's HTML reader marks <h1>..<h6>, <big> and <small> by a size step.
double sizeForAdjustment(double base, int adjustment) { return base * std::pow(1.2, adjustment); }

QFont fontOf(const QTextCharFormat& format, const RichTextOptions& options) {
    double size = options.defaultFontSize;
    if (format.hasProperty(QTextFormat::FontPixelSize))
        size = format.intProperty(QTextFormat::FontPixelSize);
    else if (format.hasProperty(QTextFormat::FontPointSize))
        size = format.doubleProperty(QTextFormat::FontPointSize) * 96.0 / 72.0;
    else if (format.hasProperty(QTextFormat::FontSizeAdjustment))
        size = sizeForAdjustment(size, format.intProperty(QTextFormat::FontSizeAdjustment));
    FontWeight weight = FontWeight::Regular;
    if (format.hasProperty(QTextFormat::FontWeight)) {
        const int w = format.intProperty(QTextFormat::FontWeight);
        weight = w >= QFont::Bold ? FontWeight::Bold : w >= QFont::DemiBold ? FontWeight::Semibold
               : w >= QFont::Medium ? FontWeight::Medium : w <= QFont::Light ? FontWeight::Light
                                                                            : FontWeight::Regular;
    }
    QFont font = systemFont(size, weight);
    if (format.hasProperty(QTextFormat::FontItalic))
        font.setItalic(format.fontItalic());
    return font;
}

ParagraphStyle styleOf(const QTextBlockFormat& format) {
    ParagraphStyle style;
    const Qt::Alignment a = format.alignment();
    if (a & Qt::AlignHCenter)
        style.alignment = TextAlignment::Center;
    else if (a & Qt::AlignRight)
        style.alignment = TextAlignment::Right;
    else if (a & Qt::AlignJustify)
        style.alignment = TextAlignment::Justified;
    else
        style.alignment = TextAlignment::Left;
    if (format.lineHeightType() == QTextBlockFormat::FixedHeight) {
        style.minimumLineHeight = format.lineHeight();
        style.maximumLineHeight = format.lineHeight();
    } else if (format.lineHeightType() == QTextBlockFormat::MinimumHeight) {
        style.minimumLineHeight = format.lineHeight();
    }
    style.paragraphSpacing = std::max(0.0, format.bottomMargin());
    style.firstLineHeadIndent = format.leftMargin() + format.indent() * 40 + format.textIndent();
    style.headIndent = format.leftMargin() + format.indent() * 40;
    return style;
}

QString listMarker(const QTextBlock& block) {
    QTextList* list = block.textList();
    if (!list)
        return {};
    const QTextListFormat::Style style = list->format().style();
    if (style == QTextListFormat::ListDecimal)
        return QString::number(list->itemNumber(block) + 1) + QStringLiteral(". ");
    return QStringLiteral("\u2022 ");
}

}  // namespace

AttributedString attributedStringFromHTML(const QByteArray& utf8HTML, const RichTextOptions& options) {
    QTextDocument document;
    document.setDefaultFont(systemFont(options.defaultFontSize));
    document.setHtml(QString::fromUtf8(utf8HTML));

    AttributedString result;
    bool firstBlock = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const ParagraphStyle style = styleOf(block.blockFormat());
        TextAttributes blockAttributes;
        blockAttributes.paragraphStyle = style;
        blockAttributes.font = systemFont(options.defaultFontSize);
        blockAttributes.foregroundColor = options.defaultTextColor;
        if (!firstBlock)
            result.append(QStringLiteral("\n"), blockAttributes);
        firstBlock = false;
        if (const QString marker = listMarker(block); !marker.isEmpty())
            result.append(marker, blockAttributes);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            TextAttributes attrs;
            attrs.paragraphStyle = style;
            attrs.font = fontOf(format, options);
            attrs.foregroundColor = format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush
                                        ? format.foreground().color()
                                        : options.defaultTextColor;
            if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
                attrs.backgroundColor = format.background().color();
            if (format.fontStrikeOut())
                attrs.strikethroughStyle = UnderlineStyle::Single;
            if (format.fontUnderline())
                attrs.underlineStyle = UnderlineStyle::Single;
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                attrs.link = options.baseURL.resolved(QUrl(format.anchorHref()));
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                auto attachment = std::make_shared<TextAttachment>();
                const QUrl src(image.name());
                attachment->contentURL = options.baseURL.isEmpty() ? src : options.baseURL.resolved(src);
                attachment->attributes.insert(QStringLiteral("src"), image.name());
                double width = image.hasProperty(QTextFormat::ImageWidth) ? image.width() : 0;
                double height = image.hasProperty(QTextFormat::ImageHeight) ? image.height() : 0;
                if (width > 0)
                    attachment->attributes.insert(QStringLiteral("width"), width);
                if (height > 0)
                    attachment->attributes.insert(QStringLiteral("height"), height);
                if (options.maxImageWidth > 0 && width > options.maxImageWidth) {
                    height = height * options.maxImageWidth / width;
                    width = options.maxImageWidth;
                }
                attachment->displaySize = width > 0 && height > 0 ? Size{width, height} : Size{};
                // One attachment character per image in the fragment.
                for (int i = 0; i < fragment.length(); ++i)
                    result.append(AttributedString::withAttachment(attachment, attrs));
                continue;
            }
            QString text = fragment.text();
            text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            text.replace(QChar(0x00A0), QLatin1Char(' '));
            result.append(text, attrs);
        }
    }
    return result;
}

// ---- lazy image view ----

LazyImageView::LazyImageView(const Rect& frame) : ImageView(frame) {
    setContentMode(ContentMode::ScaleAspectFit);
}

void LazyImageView::setUrl(const QUrl& url) {
    m_lazyURL = url;
    QPointer<LazyImageView> self(this);
    setImageWithURL(url, {}, [self](const Image& image, std::optional<Error>, const QUrl&) {
        if (self && !image.isNull() && self->onImageSizeKnown)
            self->onImageSizeKnown(*self, image.size());
    });
}

// ---- rich text view ----

RichTextView::RichTextView(const Rect& frame) : View(frame) {}

void RichTextView::setAttributedString(const AttributedString& text) {
    m_text = text;
    for (View* view : m_attachmentViews)
        delete view;
    m_attachmentViews.clear();
    m_attachmentFrames.clear();
    m_viewsMade = false;
    setNeedsLayout();
    update();
}

void RichTextView::setEdgeInsets(const EdgeInsets& insets) {
    m_insets = insets;
    relayoutText();
}

Size RichTextView::suggestedFrameSizeToFitEntireStringConstrainedToWidth(double width) const {
    const double textWidth = std::max(1.0, width - m_insets.left - m_insets.right);
    const Rect used = m_text.boundingRect({textWidth, 0});
    return {width, std::ceil(used.height() + m_insets.top + m_insets.bottom)};
}

Size RichTextView::intrinsicContentSize() const { return suggestedFrameSizeToFitEntireStringConstrainedToWidth(bounds().width()); }

Size RichTextView::sizeThatFits(Size size) const {
    return suggestedFrameSizeToFitEntireStringConstrainedToWidth(size.width > 0 ? size.width : bounds().width());
}

void RichTextView::relayoutText() {
    setNeedsLayout();
    layoutIfNeeded();
    update();
}

void RichTextView::layoutSubviews() {
    const Rect textRect = Rect(0, 0, bounds().width(), 0).inset({m_insets.top, m_insets.left, 0, m_insets.right});
    m_attachmentFrames = m_text.attachmentFrames({textRect.x(), textRect.y(), textRect.width(), 0}, {});
    const auto attachments = m_text.attachments();
    if (!m_viewsMade && viewForAttachment) {
        m_viewsMade = true;
        for (size_t i = 0; i < attachments.size() && i < m_attachmentFrames.size(); ++i) {
            View* view = viewForAttachment(*this, attachments[i], m_attachmentFrames[i]);
            if (view)
                addSubview(view);
            m_attachmentViews.push_back(view);
        }
    }
    for (size_t i = 0; i < m_attachmentViews.size() && i < m_attachmentFrames.size(); ++i) {
        if (m_attachmentViews[i])
            m_attachmentViews[i]->setFrame(m_attachmentFrames[i]);
    }
}

void RichTextView::draw(QPainter& painter, const Rect& rect) {
    const Rect textRect = rect.inset(m_insets);
    m_text.draw(painter, {textRect.x(), textRect.y(), textRect.width(), 0}, {});
}

}  // namespace os
