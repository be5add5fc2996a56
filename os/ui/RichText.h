#pragma once

#include "os/ui/AttributedString.h"
#include "os/ui/ImageView.h"
#include "os/ui/View.h"

#include <QByteArray>
#include <QColor>

#include <functional>
#include <memory>
#include <vector>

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
};
AttributedString attributedStringFromHTML(const QByteArray& utf8HTML, const RichTextOptions& options = {});

// An image view that loads its address on demand and reports the size of
// the image it got (the rich-text view then lays out again).
class LazyImageView : public ImageView {
    Q_OBJECT
public:
    explicit LazyImageView(const Rect& frame = {});
    QUrl url() const { return m_lazyURL; }
    void setUrl(const QUrl& url);
    std::function<void(LazyImageView&, Size imageSize)> onImageSizeKnown;

private:
    QUrl m_lazyURL;
};

// Shows attributed text (with attachments) in its bounds. For each
// attachment it asks `viewForAttachment` for a view, which it places over
// the attachment's box and owns; without one, attachment images are drawn
// in place. Its natural size is the text's size at a width.
class RichTextView : public View {
    Q_OBJECT
public:
    explicit RichTextView(const Rect& frame = {});

    AttributedString attributedString() const { return m_text; }
    void setAttributedString(const AttributedString& text);
    EdgeInsets edgeInsets() const { return m_insets; }
    void setEdgeInsets(const EdgeInsets& insets);

    std::function<View*(RichTextView&, const std::shared_ptr<TextAttachment>&, const Rect& frame)> viewForAttachment;

    // The size that shows all of the text at `width` (insets included).
    Size suggestedFrameSizeToFitEntireStringConstrainedToWidth(double width) const;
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
    AttributedString m_text;
    EdgeInsets m_insets;
    std::vector<Rect> m_attachmentFrames;
    std::vector<View*> m_attachmentViews;
    bool m_viewsMade = false;
};

}  // namespace os
