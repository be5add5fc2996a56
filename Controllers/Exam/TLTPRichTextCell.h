#pragma once

#include "os/ui/RichText.h"
#include "os/ui/TableViewCell.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

// Gives the attachments of `texts` that show the picture at `url` and have
// no size yet the picture's size, scaled down (keeping its aspect) to
// `maxWidth` when wider; the question view and its cells share this rule.
// True when an attachment changed.
bool fitPictureInTexts(const QList<os::RichTextView*>& texts, const QUrl& url, os::Size pictureSize,
                       double maxWidth);

// A lazily loading view for a picture of `text` at `frame`: once the
// picture's size is known it is fitted into `text` (fitPictureInTexts, no
// wider than `maxWidth()`), the text lays out again and the view stops
// listening. The cells of the question view supply these.
os::View* fittedPictureView(os::RichTextView& text, const std::shared_ptr<os::TextAttachment>& attachment,
                            const os::Rect& frame, std::function<double()> maxWidth);

// A table cell laid out from HTML: one rich-text view filling the content,
// with its insets, that reports each finished layout and tells the height it
// needs for a width. Pictures come through lazily loading image views that
// the cell supplies; a picture wider than the cell's width less
// pictureMargin() is shown that wide. The answer cell of the question view
// is made of it.
class TLTPRichTextCell : public os::TableViewCell {
    Q_OBJECT
public:
    explicit TLTPRichTextCell(os::TableViewCellStyle style = os::TableViewCellStyle::Default,
                              const QString& reuseIdentifier = {});

    os::RichTextView* richTextView() const { return m_richText; }
    QString html() const { return m_html; }
    void setHTML(const QString& html, const os::RichTextOptions& options);
    // The same with the HTML already converted (`text` is what setHTML would make of it).
    void setHTML(const QString& html, const os::AttributedString& text);
    void setContentInsets(const os::EdgeInsets& insets);

    // The height the cell needs `width` wide (the whole text's, by default).
    virtual double heightForWidth(double width) const;
    // Called after each layout of the text with its height.
    std::function<void(TLTPRichTextCell&, double height)> onLayoutDone;

    os::Size sizeThatFits(os::Size size) const override;
    void layoutSubviews() override;
    void didMoveToSuperview() override;

protected:
    // How much narrower than the cell a picture is shown at most.
    virtual double pictureMargin() const = 0;

private:
    void listenToText();

    QPointer<os::RichTextView> m_richText;
    QString m_html;
};
