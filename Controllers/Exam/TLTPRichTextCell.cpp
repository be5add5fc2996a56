/*
 * Shows HTML in a table cell and gives its pictures a size once that size is known. Setting the
 * HTML stores it, hands the converted text to the rich-text view and then installs the callbacks,
 * which depend on whether the HTML has pictures. A loaded picture goes from the image view through
 * fitPictureInTexts() into the attachment, and the new layout reports its height to the cell's
 * listener. Leaving the table cuts these callbacks, and setting HTML again restores them.
 */
#include "Controllers/Exam/TLTPRichTextCell.h"

#include "Helpers/NSString+Extensions.h"

#include <cmath>

bool fitPictureInTexts(const QList<os::RichTextView*>& texts, const QUrl& url, os::Size pictureSize,
                       double maxWidth) {
    if (pictureSize.isEmpty())
        return false;
    os::Size shown = pictureSize;
    // Rounded down to whole points: with a maxWidth of 345.5 an 800 x 600 picture becomes 345 x
    // 258.75. A limit of zero or less means no scaling.
    const double limit = std::floor(maxWidth);
    if (limit > 0 && shown.width > limit)
        shown = {limit, pictureSize.height * limit / pictureSize.width};
    bool changed = false;
    for (os::RichTextView* text : texts) {
        if (!text)
            continue;
        for (const auto& attachment : text->attributedString().attachments()) {
            if (attachment->contentURL != url || !text->originalSizeOfAttachment(attachment).isEmpty())
                continue;
            attachment->displaySize = shown;
            changed = true;
        }
    }
    return changed;
}

os::View* fittedPictureView(os::RichTextView& text, const std::shared_ptr<os::TextAttachment>& attachment,
                            const os::Rect& frame, std::function<double()> maxWidth) {
    auto* view = new os::LazyImageView(frame);
    view->setImage(attachment->image);
    QPointer<os::RichTextView> shown(&text);
    // The text is held weakly because the picture may arrive after the text has gone.
    view->onImageSizeKnown = [shown, maxWidth = std::move(maxWidth)](os::LazyImageView& image, os::Size size) {
        if (!shown || !fitPictureInTexts({shown.data()}, image.url(), size, maxWidth()))
            return;
        // Clearing the block ends this lambda's captures: keep the text first.
        const QPointer<os::RichTextView> text = shown;
        image.onImageSizeKnown = nullptr;
        text->relayoutText();
    };
    // The URL is set after the handler, so a size reported at once is still heard.
    view->setUrl(attachment->contentURL);
    return view;
}

TLTPRichTextCell::TLTPRichTextCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_richText = new os::RichTextView(contentView()->bounds());
    m_richText->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_richText->setBackgroundColor(os::clearColor());
    contentView()->addSubview(m_richText);
}

void TLTPRichTextCell::setHTML(const QString& html, const os::RichTextOptions& options) {
    setHTML(html, os::attributedStringFromHTML(html.toUtf8(), options));
}

void TLTPRichTextCell::setHTML(const QString& html, const os::AttributedString& text) {
    m_html = html;
    m_richText->setAttributedString(text);
    // Must follow the assignment of m_html, which decides whether pictures need views.
    listenToText();
}

void TLTPRichTextCell::setContentInsets(const os::EdgeInsets& insets) { m_richText->setEdgeInsets(insets); }

void TLTPRichTextCell::listenToText() {
    QPointer<TLTPRichTextCell> self(this);
    m_richText->onLayoutDone = [self](os::RichTextView&, double height) {
        if (self && self->onLayoutDone)
            self->onLayoutDone(*self, height);
    };
    // Pictures load through image views of the cell's own, which size them.
    if (NSStringExtensions::imageURLsInHtmlTag(m_html, false).isEmpty()) {
        // Clears what an earlier HTML with pictures may have installed.
        m_richText->viewForAttachment = nullptr;
        return;
    }
    m_richText->viewForAttachment = [self](os::RichTextView&, const std::shared_ptr<os::TextAttachment>& attachment,
                                           const os::Rect& frame) -> os::View* {
        if (!self)
            return nullptr;
        // The width is asked for when the picture's size arrives, so it follows the cell's bounds
        // at that moment and not those at the time the view was made.
        return fittedPictureView(*self->m_richText, attachment, frame, [self] {
            return self ? self->bounds().width() - self->pictureMargin() : 0.0;
        });
    };
}

double TLTPRichTextCell::heightForWidth(double width) const { return m_richText->contentHeightForWidth(width); }

os::Size TLTPRichTextCell::sizeThatFits(os::Size size) const {
    // A proposed width of zero or less falls back to the cell's present width.
    const double width = size.width > 0 ? size.width : bounds().width();
    return {width, heightForWidth(width)};
}

void TLTPRichTextCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    m_richText->setFrame(contentView()->bounds());
}

void TLTPRichTextCell::didMoveToSuperview() {
    if (superview())
        return;
    // Off the table: the text reports to nobody.
    m_richText->onLayoutDone = nullptr;
    m_richText->viewForAttachment = nullptr;
}
