#pragma once

#include "os/foundation/Error.h"
#include "os/ui/AttributedString.h"
#include "os/ui/ImageCache.h"
#include "os/ui/ImageView.h"
#include "os/ui/View.h"

#include <QByteArray>
#include <QColor>
#include <QFont>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class QTextDocument;

namespace os {

// HTML to attributed text, through Qt's text document (which reads the
// HTML subset the school's descriptions use: paragraphs, breaks, bold,
// italics, colours, sizes, links, lists, images). Text without a font
// size of its own gets the default size; text without a colour the default
// colour. Each <img> becomes an attachment carrying its address, its
// attributes and a display size: the width and height the element gives,
// else unknown (0 x 0) until the image is known; a display size wider
// than maxImageWidth (when set) is scaled down to it.
struct RichTextOptions {
    double defaultFontSize = 13;
    QColor defaultTextColor = QColor(113, 119, 125);
    double maxImageWidth = 0;
    QUrl baseURL;  // relative image addresses resolve against it
    // The face of the text, by its platform name, mapped as fontWithName
    // does ("PingFangSC-Regular" ...); bold and italics in the HTML still
    // apply. Empty: the system font.
    QString fontName;
    // Each line's height as a multiple of its font's own line height
    // (0: the font's own). Lines given a height by the HTML keep it.
    double lineHeightMultiple = 0;
    // The colour of links; unset: the colour the HTML gives them.
    std::optional<QColor> linkColor;
};
AttributedString attributedStringFromHTML(const QByteArray& utf8HTML, const RichTextOptions& options = {});

// Converts several HTML texts in turn, as attributedStringFromHTML does
// each, with one text document and the faces it resolved kept between them:
// for a screen that shows a few small rich texts at once (a question and its
// choices), where making the document and naming the faces cost more than
// the texts. One thread at a time.
class HTMLConverter {
public:
    HTMLConverter();
    ~HTMLConverter();
    HTMLConverter(const HTMLConverter&) = delete;
    HTMLConverter& operator=(const HTMLConverter&) = delete;

    AttributedString convert(const QByteArray& utf8HTML, const RichTextOptions& options = {});

    // Faces by name, size and weight.
    using Faces = std::map<std::tuple<QString, double, int>, QFont>;

private:
    std::unique_ptr<QTextDocument> m_document;
    Faces m_faces;
};

// Whether a rich text may load an image from `url`: only web addresses
// (http, https) and the app's own resources ("qrc:"). Anything else, a
// "file:" address above all, would let outside HTML read local files.
bool isLoadableImageURL(const QUrl& url);

// An image view that loads its address on demand and reports the size of
// the image it got (the rich-text view then lays out again). An address
// that isLoadableImageURL refuses is not loaded: onImageLoadFailed gets an
// unsupported-URL error (-1002) at once, and the refusal is logged.
class LazyImageView : public ImageView {
    Q_OBJECT
public:
    explicit LazyImageView(const Rect& frame = {});
    QUrl url() const { return m_lazyURL; }
    void setUrl(const QUrl& url);
    std::function<void(LazyImageView&, Size imageSize)> onImageSizeKnown;
    std::function<void(LazyImageView&, const Error& error)> onImageLoadFailed;

private:
    QUrl m_lazyURL;
};

// Shows attributed text (with attachments) in its bounds. For each
// attachment it asks `viewForAttachment` for a view, which it places over
// the attachment's box and owns; without one, attachment images are drawn
// in place, and those not loaded yet are loaded from their address (only
// addresses isLoadableImageURL allows; a refused or failed load is reported
// through onAttachmentLoadFailed, a refusal is logged too, and the box
// stays empty).
//
// Each attachment keeps its original size (the display size it came with,
// set again whenever someone else changes it, or the loaded image's size
// when it came without one) and is shown at that size scaled down, keeping
// its aspect, to the width of the text. When a layout is done (after a
// change of text, width or insets, or when an image arrives) onLayoutDone
// reports the height that shows all of the text at the view's width, so a
// screen can size the view or its cell. Its natural size is the text's size
// at a width. Main thread.
class RichTextView : public View {
    Q_OBJECT
public:
    explicit RichTextView(const Rect& frame = {});
    ~RichTextView() override;

    AttributedString attributedString() const { return m_text; }
    void setAttributedString(const AttributedString& text);
    EdgeInsets edgeInsets() const { return m_insets; }
    void setEdgeInsets(const EdgeInsets& insets);

    std::function<View*(RichTextView&, const std::shared_ptr<TextAttachment>&, const Rect& frame)> viewForAttachment;
    std::function<void(RichTextView&, double contentHeight)> onLayoutDone;
    std::function<void(RichTextView&, const std::shared_ptr<TextAttachment>&, const Error& error)>
        onAttachmentLoadFailed;

    // The height that shows all of the text at `width` (insets included),
    // with the attachments scaled down to that width.
    double contentHeightForWidth(double width) const;
    // The size an attachment is shown at before scaling (empty when unknown).
    Size originalSizeOfAttachment(const std::shared_ptr<TextAttachment>& attachment) const;

    // The size that shows all of the text at `width` (insets included).
    Size suggestedFrameSizeToFitEntireStringConstrainedToWidth(double width) const;
    // The height a view with `insets` needs to show all of a text without
    // attachments at `width`, without a view: the layout made for it is the
    // one such a view then draws from.
    static double heightOfPlainText(const AttributedString& text, const EdgeInsets& insets, double width);
    // What a rich text is measured and drawn with: when every run names its
    // face (a converted text), the leading face as the layout's own, so the
    // runs in that face (all but its bold, sized or picture runs) are shaped
    // without a format each; an empty line then takes that face's height.
    static AttributedString::DrawingDefaults drawingDefaultsOf(const AttributedString& text);
    Size intrinsicContentSize() const;
    // Lays the text and attachment views out again (after an attachment's
    // display size changed).
    void relayoutText();
    // Where each attachment is, in this view's coordinates, in text order.
    const std::vector<Rect>& attachmentFrames() const { return m_attachmentFrames; }
    const std::vector<View*>& attachmentViews() const { return m_attachmentViews; }

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void draw(QPainter& painter, const Rect& rect) override;

private:
    struct AttachmentSizing {
        Size original;
        Size shown;
    };
    // The width of the text in a view `width` wide (0: unlimited).
    double textWidthFor(double width) const;
    // Sets each attachment's display size for a text `textWidth` wide.
    void fitAttachments(double textWidth) const;
    void loadAttachmentImages();
    void cancelImageLoads();

    AttributedString m_text;
    EdgeInsets m_insets;
    std::vector<Rect> m_attachmentFrames;
    std::vector<View*> m_attachmentViews;
    // A text without attachments keeps its height for the last width
    // asked: a screen asks it again and again while it lays out.
    bool m_hasAttachments = false;
    mutable std::optional<std::pair<double, double>> m_heightForWidth;
    bool m_viewsMade = false;
    bool m_imagesRequested = false;
    bool m_inLayout = false;
    mutable std::map<const TextAttachment*, AttachmentSizing> m_sizing;
    std::vector<ImageCache::Token> m_loads;
};

}  // namespace os
