/*
 * Converts HTML to attributed text and shows such text, with its images, in a view. A
 * QTextDocument parses the markup; the converter then walks its blocks and fragments and appends
 * styled runs and attachment characters. The view fits the attachments to its width, fetches their
 * images or asks a callback for views, and places those views in the frames the text layout
 * reports. Fitting writes sizes into the shared attachment objects, so measuring for another width
 * is followed by a refit to the current one. Setting a new text cancels the loads and drops what
 * was derived from the old one.
 */
#include "os/ui/RichText.h"

#include "os/net/HttpErrors.h"
#include "os/ui/Font.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace os {
namespace {

// Qt's HTML reader marks <h1>..<h6>, <big> and <small> by a size step.
double sizeForAdjustment(double base, int adjustment) { return base * std::pow(1.2, adjustment); }

// The text's face at `size`: the named one, else the system font.
QFont baseFont(const RichTextOptions& options, double size, FontWeight weight = FontWeight::Regular) {
    // The weight is dropped for a named face; fontOf() puts it back when the HTML sets one.
    return options.fontName.isEmpty() ? systemFont(size, weight) : fontWithName(options.fontName, size);
}

// The faces of one conversion, from the converter's faces: naming a face
// searches the list of installed families, which a conversion would
// otherwise do for every block and run (and a converter for every text).
class BaseFonts {
public:
    BaseFonts(const RichTextOptions& options, HTMLConverter::Faces& faces) : m_options(options), m_faces(faces) {}
    const RichTextOptions& options() const { return m_options; }
    const QFont& font(double size, FontWeight weight = FontWeight::Regular) {
        // The name is part of the key because the faces are kept from one conversion to the next,
        // whose options may name another font.
        auto key = std::make_tuple(m_options.fontName, size, int(weight));
        auto found = m_faces.find(key);
        if (found == m_faces.end())
            found = m_faces.emplace(std::move(key), baseFont(m_options, size, weight)).first;
        return found->second;
    }

private:
    const RichTextOptions& m_options;
    HTMLConverter::Faces& m_faces;
};

QFont fontOf(const QTextCharFormat& format, BaseFonts& fonts) {
    const RichTextOptions& options = fonts.options();
    // A pixel size wins over a point size, and that over a size step. 12 points become 16 pixels
    // at 96 to the inch, and a step of 2 on a base of 10 gives 14.4.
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
        // Tested from heavy to light, so from Medium up a weight between two named ones takes the
        // lower: one between Medium and DemiBold gives Medium.
        weight = w >= QFont::Bold ? FontWeight::Bold : w >= QFont::DemiBold ? FontWeight::Semibold
               : w >= QFont::Medium ? FontWeight::Medium : w <= QFont::Light ? FontWeight::Light
                                                                            : FontWeight::Regular;
    }
    // A copy, so the weight and slant set below do not reach the cached face.
    QFont font = fonts.font(size, weight);
    // A named face keeps its own weight unless the HTML sets one.
    if (!options.fontName.isEmpty() && format.hasProperty(QTextFormat::FontWeight))
        font.setWeight(QFont::Weight(format.intProperty(QTextFormat::FontWeight)));
    if (format.hasProperty(QTextFormat::FontItalic))
        font.setItalic(format.fontItalic());
    return font;
}

// `naturalHeight` is the tallest font line of the block, for the line-height multiple.
ParagraphStyle styleOf(const QTextBlockFormat& format, const RichTextOptions& options, double naturalHeight,
                       bool hasImages) {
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
    } else if (options.lineHeightMultiple > 0 && naturalHeight > 0) {
        // A natural height of 20 with a multiple of 1.5 gives lines of at least 30, which may
        // still grow. With 0.8 a minimum of 16 alone would not tighten anything, so the maximum is
        // set to 16 as well.
        const double height = naturalHeight * options.lineHeightMultiple;
        style.minimumLineHeight = height;
        // Images keep their own height.
        if (options.lineHeightMultiple < 1 && !hasImages)
            style.maximumLineHeight = height;
    }
    style.paragraphSpacing = std::max(0.0, format.bottomMargin());
    // Each indent level is 40 wide. Without a margin, one level and a text indent of 20 start the
    // first line at 60 and the others at 40.
    style.firstLineHeadIndent = format.leftMargin() + format.indent() * 40 + format.textIndent();
    style.headIndent = format.leftMargin() + format.indent() * 40;
    return style;
}

// The document keeps a marker as a property of the list and not in the fragments, so convert() has
// to write it out. itemNumber() counts from 0, hence the 1 added; a block outside a list gives an
// empty string.
QString listMarker(const QTextBlock& block) {
    QTextList* list = block.textList();
    if (!list)
        return {};
    const QTextListFormat::Style style = list->format().style();
    if (style == QTextListFormat::ListDecimal)
        return QString::number(list->itemNumber(block) + 1) + QStringLiteral(". ");
    return QStringLiteral("\u2022 ");
}

// The tallest line height of the fonts in `block`, and whether it holds images.
std::pair<double, bool> naturalLineHeight(const QTextBlock& block, BaseFonts& fonts) {
    // Starting from the default font gives an empty block, or one with only images, a height too.
    double height = QFontMetricsF(fonts.font(fonts.options().defaultFontSize)).lineSpacing();
    bool images = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        if (fragment.charFormat().isImageFormat())
            images = true;
        else
            height = std::max(height, QFontMetricsF(fontOf(fragment.charFormat(), fonts)).lineSpacing());
    }
    return {height, images};
}

// The error of an image address a rich text does not load; logged too, as
// the owner may not listen for it.
Error refusedImageURL(const QUrl& url) {
    qWarning("os::RichText: not loading the image at %s: only http(s) and app resources load",
             qPrintable(url.toDisplayString()));
    return net::urlError(net::kURLErrorUnsupportedURL, url);
}

}  // namespace

// A relative address has no scheme and fails, so it must be resolved against a base first. http
// and https also need a host, while qrc resources are named by their path.
bool isLoadableImageURL(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() &&
           (((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()) ||
            scheme == QLatin1String("qrc"));
}

AttributedString attributedStringFromHTML(const QByteArray& utf8HTML, const RichTextOptions& options) {
    return HTMLConverter().convert(utf8HTML, options);
}

HTMLConverter::HTMLConverter() : m_document(std::make_unique<QTextDocument>()) {}

HTMLConverter::~HTMLConverter() = default;

AttributedString HTMLConverter::convert(const QByteArray& utf8HTML, const RichTextOptions& options) {
    // m_faces outlives this call, so a later text with the same font, size and weight finds its
    // face ready.
    BaseFonts fonts(options, m_faces);
    // Setting HTML clears the document of the text before.
    QTextDocument& document = *m_document;
    document.setDefaultFont(fonts.font(options.defaultFontSize));
    document.setHtml(QString::fromUtf8(utf8HTML));

    AttributedString result;
    bool firstBlock = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const auto [naturalHeight, hasImages] = naturalLineHeight(block, fonts);
        const ParagraphStyle style = styleOf(block.blockFormat(), options, naturalHeight, hasImages);
        TextAttributes blockAttributes;
        blockAttributes.paragraphStyle = style;
        blockAttributes.font = fonts.font(options.defaultFontSize);
        blockAttributes.foregroundColor = options.defaultTextColor;
        // The break goes before each block but the first, so three blocks give two breaks and no
        // trailing one. It carries the style of the block it opens.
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
            attrs.font = fontOf(format, fonts);
            attrs.foregroundColor = format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush
                                        ? format.foreground().color()
                                        : options.defaultTextColor;
            if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
                attrs.backgroundColor = format.background().color();
            if (format.fontStrikeOut())
                attrs.strikethroughStyle = UnderlineStyle::Single;
            if (format.fontUnderline())
                attrs.underlineStyle = UnderlineStyle::Single;
            if (format.isAnchor() && !format.anchorHref().isEmpty()) {
                attrs.link = options.baseURL.resolved(QUrl(format.anchorHref()));
                // Set after the HTML's own colour, so a link colour in the options replaces it.
                if (options.linkColor)
                    attrs.foregroundColor = *options.linkColor;
            }
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                auto attachment = std::make_shared<TextAttachment>();
                const QUrl src(image.name());
                attachment->contentURL = options.baseURL.isEmpty() ? src : options.baseURL.resolved(src);
                attachment->attributes.insert(QStringLiteral("src"), image.name());
                double width = image.hasProperty(QTextFormat::ImageWidth) ? image.width() : 0;
                double height = image.hasProperty(QTextFormat::ImageHeight) ? image.height() : 0;
                // The sides are recorded before the cap below, so originalSizeOf() sees the HTML's
                // values.
                if (width > 0)
                    attachment->attributes.insert(QStringLiteral("width"), width);
                if (height > 0)
                    attachment->attributes.insert(QStringLiteral("height"), height);
                // With a maximum of 300, 600 by 400 becomes 300 by 200. The height is worked out
                // first, while width still has its old value.
                if (options.maxImageWidth > 0 && width > options.maxImageWidth) {
                    height = height * options.maxImageWidth / width;
                    width = options.maxImageWidth;
                }
                // One side alone leaves the size empty, to be settled by the view once the image
                // and its aspect are known.
                attachment->displaySize = width > 0 && height > 0 ? Size{width, height} : Size{};
                // One attachment character per image in the fragment.
                for (int i = 0; i < fragment.length(); ++i)
                    result.append(AttributedString::withAttachment(attachment, attrs));
                continue;
            }
            QString text = fragment.text();
            // A line break inside a paragraph is stored as a separator character and becomes a
            // plain newline. No-break spaces turn into ordinary ones, at which a line may wrap.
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
    if (!isLoadableImageURL(url)) {
        // A reused view must neither keep the old picture nor receive one still on its way.
        cancelImageLoad();
        setImage({});
        const Error error = refusedImageURL(url);
        if (onImageLoadFailed)
            onImageLoadFailed(*this, error);
        return;
    }
    // The reply can come after the view is gone; the pointer is then null.
    QPointer<LazyImageView> self(this);
    setImageWithURL(url, {}, [self](const Image& image, std::optional<Error> error, const QUrl&) {
        if (!self)
            return;
        if (!image.isNull() && self->onImageSizeKnown)
            self->onImageSizeKnown(*self, image.size());
        else if (error && self->onImageLoadFailed)
            self->onImageLoadFailed(*self, *error);
    });
}

// ---- rich text view ----

namespace {

// `size` scaled down, keeping its aspect, to at most `width` (0: no limit).
Size scaledToWidth(Size size, double width) {
    // Only ever shrinks: 600 by 400 becomes 300 by 200 at a width of 300, while 200 by 100 stays
    // as it is.
    if (width <= 0 || size.width <= width || size.width <= 0)
        return size;
    return {width, size.height * width / size.width};
}

// The size an image is shown at by default: the HTML's width and height,
// the loaded image's size, or one of the HTML's sides with the image's aspect.
Size originalSizeOf(const TextAttachment& attachment) {
    // A missing attribute reads as 0. A width of 200 with a loaded image of 400 by 300 gives 200
    // by 150; with no image yet the result is empty, and fitAttachments() asks again at its next
    // pass.
    const double width = attachment.attributes.value(QStringLiteral("width")).toDouble();
    const double height = attachment.attributes.value(QStringLiteral("height")).toDouble();
    if (width > 0 && height > 0)
        return {width, height};
    if (attachment.image.isNull())
        return {};
    const Size image = attachment.image.size();
    if (width > 0 && image.width > 0)
        return {width, image.height * width / image.width};
    if (height > 0 && image.height > 0)
        return {image.width * height / image.height, height};
    return image;
}

}  // namespace

RichTextView::RichTextView(const Rect& frame) : View(frame) {}

RichTextView::~RichTextView() { cancelImageLoads(); }

void RichTextView::cancelImageLoads() {
    for (ImageCache::Token token : m_loads)
        ImageCache::shared().cancel(token);
    m_loads.clear();
}

void RichTextView::setAttributedString(const AttributedString& text) {
    cancelImageLoads();
    m_text = text;
    m_hasAttachments = std::any_of(text.runs().begin(), text.runs().end(),
                                   [](const AttributedString::Run& run) { return bool(run.attributes.attachment); });
    m_heightForWidth.reset();
    for (View* view : m_attachmentViews)
        delete view;
    m_attachmentViews.clear();
    m_attachmentFrames.clear();
    // Keyed by attachment address, which a new attachment can take over once the old one is freed,
    // so stale entries must go.
    m_sizing.clear();
    m_viewsMade = false;
    m_imagesRequested = false;
    setNeedsLayout();
    update();
}

void RichTextView::setEdgeInsets(const EdgeInsets& insets) {
    // A reused cell sets the same insets again: nothing to lay out.
    if (insets == m_insets)
        return;
    m_insets = insets;
    m_heightForWidth.reset();
    // At the next layout pass, with the text and width it will have then
    // (a cell sets its insets before its text).
    setNeedsLayout();
    update();
}

// Zero means no limit to scaledToWidth(). A view with a width therefore gets at least 1, even if
// the insets use it all up: with 10 on each side, 320 gives 300, but 15 gives 1 and not -5.
double RichTextView::textWidthFor(double width) const {
    return width > 0 ? std::max(1.0, width - m_insets.left - m_insets.right) : 0;
}

// Writes to the attachment objects even though the method is const; whoever shares them sees the
// new size.
void RichTextView::fitAttachments(double textWidth) const {
    for (const auto& attachment : m_text.attachments()) {
        auto found = m_sizing.find(attachment.get());
        if (found == m_sizing.end() || attachment->displaySize != found->second.shown) {
            // The size it came with, or one someone else gave it since (an
            // image view that got its picture).
            found = m_sizing.insert_or_assign(attachment.get(), AttachmentSizing{attachment->displaySize, {}}).first;
        }
        AttachmentSizing& sizing = found->second;
        // Stays empty while neither the HTML nor an image gives a size, and is tried again at each
        // pass until one does.
        if (sizing.original.isEmpty())
            sizing.original = originalSizeOf(*attachment);
        // Scaled from the original and not from the last shown size, so a view that narrows and
        // widens again loses nothing: 600 by 400 shows as 300 by 200 at 300, then as 450 by 300 at
        // 450.
        sizing.shown = scaledToWidth(sizing.original, textWidth);
        attachment->displaySize = sizing.shown;
    }
}

Size RichTextView::originalSizeOfAttachment(const std::shared_ptr<TextAttachment>& attachment) const {
    if (!attachment)
        return {};
    // Fitting fills m_sizing, so this works before the first layout. An attachment that is not
    // part of the text gets an empty size.
    fitAttachments(textWidthFor(bounds().width()));
    const auto found = m_sizing.find(attachment.get());
    return found == m_sizing.end() ? Size{} : found->second.original;
}

Size RichTextView::suggestedFrameSizeToFitEntireStringConstrainedToWidth(double width) const {
    // Only a text without attachments keeps its height, as an image that loads later can change
    // it.
    if (!m_hasAttachments && m_heightForWidth && m_heightForWidth->first == width)
        return {width, m_heightForWidth->second};
    if (!m_hasAttachments) {
        const double height = heightOfPlainText(m_text, m_insets, width);
        m_heightForWidth = std::make_pair(width, height);
        return {width, height};
    }
    const double textWidth = std::max(1.0, width - m_insets.left - m_insets.right);
    fitAttachments(textWidthFor(width));
    const Rect used = m_text.boundingRect({textWidth, 0}, drawingDefaultsOf(m_text));
    // The attachments go back to the size this view shows them at.
    fitAttachments(textWidthFor(bounds().width()));
    return {width, std::ceil(used.height() + m_insets.top + m_insets.bottom)};
}

double RichTextView::heightOfPlainText(const AttributedString& text, const EdgeInsets& insets, double width) {
    const double textWidth = std::max(1.0, width - insets.left - insets.right);
    return std::ceil(text.boundingRect({textWidth, 0}, drawingDefaultsOf(text)).height() + insets.top + insets.bottom);
}

// Measuring, placing and drawing all take their defaults from here; a different set in one of them
// could move the text away from the measured layout.
AttributedString::DrawingDefaults RichTextView::drawingDefaultsOf(const AttributedString& text) {
    AttributedString::DrawingDefaults defaults;
    // Only a text whose every run names its face: no run changes face.
    const auto& runs = text.runs();
    if (!runs.empty() && std::all_of(runs.begin(), runs.end(),
                                     [](const AttributedString::Run& run) { return bool(run.attributes.font); }))
        defaults.font = *runs.front().attributes.font;
    return defaults;
}

double RichTextView::contentHeightForWidth(double width) const {
    return suggestedFrameSizeToFitEntireStringConstrainedToWidth(width).height;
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

void RichTextView::loadAttachmentImages() {
    // Set before the requests, so a refused or failed image is not asked for again until the text
    // changes.
    m_imagesRequested = true;
    QPointer<RichTextView> self(this);
    for (const auto& attachment : m_text.attachments()) {
        if (!attachment->image.isNull() || attachment->contentURL.isEmpty())
            continue;
        if (!isLoadableImageURL(attachment->contentURL)) {
            const Error error = refusedImageURL(attachment->contentURL);
            if (onAttachmentLoadFailed)
                onAttachmentLoadFailed(*this, attachment, error);
            continue;
        }
        const ImageCache::Token token = ImageCache::shared().loadImage(
            attachment->contentURL,
            [self, attachment](const Image& image, std::optional<Error> error, ImageCache::Source) {
                if (!self)
                    return;
                if (error) {
                    if (self->onAttachmentLoadFailed)
                        self->onAttachmentLoadFailed(*self, attachment, *error);
                    return;
                }
                attachment->image = image;
                // An image from memory arrives inside the layout under way.
                if (!self->m_inLayout)
                    self->relayoutText();
            });
        if (token)
            m_loads.push_back(token);
    }
}

void RichTextView::layoutSubviews() {
    m_inLayout = true;
    // With a view callback the pictures are left to the owner's views, and nothing is loaded here.
    // Loading comes before the fitting, so an image delivered from memory is sized in this same
    // pass.
    if (!viewForAttachment && !m_imagesRequested)
        loadAttachmentImages();
    fitAttachments(textWidthFor(bounds().width()));
    const Rect textRect = Rect(0, 0, bounds().width(), 0).inset({m_insets.top, m_insets.left, 0, m_insets.right});
    // Without attachments there is nothing to place.
    if (m_hasAttachments)
        m_attachmentFrames =
            m_text.attachmentFrames({textRect.x(), textRect.y(), textRect.width(), 0}, drawingDefaultsOf(m_text));
    else
        m_attachmentFrames.clear();
    const auto attachments = m_text.attachments();
    if (!m_viewsMade && viewForAttachment) {
        // Set before the callback, so a layout it sets off does not make the views twice.
        m_viewsMade = true;
        for (size_t i = 0; i < attachments.size() && i < m_attachmentFrames.size(); ++i) {
            View* view = viewForAttachment(*this, attachments[i], m_attachmentFrames[i]);
            if (view)
                addSubview(view);
            // A null is kept too: views and frames are matched by index.
            m_attachmentViews.push_back(view);
        }
    }
    for (size_t i = 0; i < m_attachmentViews.size() && i < m_attachmentFrames.size(); ++i) {
        if (m_attachmentViews[i])
            m_attachmentViews[i]->setFrame(m_attachmentFrames[i]);
    }
    // Cleared before the callback, so an image that arrives from there on lays out the text again.
    m_inLayout = false;
    if (onLayoutDone)
        onLayoutDone(*this, contentHeightForWidth(bounds().width()));
}

void RichTextView::draw(QPainter& painter, const Rect& rect) {
    // Insets and defaults must agree with those in layoutSubviews(), or the text would part from
    // the attachment views.
    const Rect textRect = rect.inset(m_insets);
    m_text.draw(painter, {textRect.x(), textRect.y(), textRect.width(), 0}, drawingDefaultsOf(m_text));
}

}  // namespace os
