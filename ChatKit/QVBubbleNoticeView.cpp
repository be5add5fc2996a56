/*
 * Draws a notice as a title over wrapped text that ends in coloured words inviting a tap. The
 * static size functions work without a card, so a table can ask for the height first;
 * layoutSubviews then divides up whatever size the view was given. The two must agree on the text
 * width and font, or the measured height no longer fits the text shown.
 */
#include "ChatKit/QVBubbleNoticeView.h"

#include "ChatKit/QVMessageBubbleHelper.h"
#include "os/ui/AttributedString.h"
#include "os/ui/Font.h"

#include <cmath>

namespace {

const QString kOpenText = QStringLiteral("点击进入");
const QColor kOpenColor = QColor::fromRgbF(1.0, 114 / 255.0, 0);

}  // namespace

QVBubbleNoticeView::QVBubbleNoticeView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::white());
    setUserInteractionEnabled(false);
    setCornerRadius(6);
    setMasksToBounds(true);

    // The card's insides: a bold title line above the wrapped content.
    m_view = new os::View();
    m_view->setBackgroundColor(os::clearColor());
    addSubview(m_view);

    m_messageTitle = new os::Label();
    m_messageTitle->setFont(os::boldSystemFont(16));
    m_messageTitle->setTextColor(os::rgb(43, 51, 59));
    m_view->addSubview(m_messageTitle);

    m_messageContent = new os::Label();
    m_messageContent->setFont(contentFont());
    m_messageContent->setTextColor(os::rgb(113, 119, 125));
    m_messageContent->setNumberOfLines(0);
    m_view->addSubview(m_messageContent);
}

QFont QVBubbleNoticeView::contentFont() { return os::systemFont(14); }

void QVBubbleNoticeView::configureMessageTitle(const QString& title, const QString& content, const QVariantMap&,
                                               QVBubbleMessageType bubbleMessageType) {
    m_bubbleMessageType = bubbleMessageType;
    m_messageTitle->setText(title);
    // The whole text gets the label's own font and colour first; the second set of attributes
    // changes the colour of the appended words.
    os::TextAttributes plain;
    plain.font = m_messageContent->font();
    plain.foregroundColor = m_messageContent->textColor();
    os::AttributedString text(content + QStringLiteral(" ") + kOpenText, plain);
    // Only the appended words, not the same words inside the content.
    os::TextAttributes open;
    open.foregroundColor = kOpenColor;
    // If the content is itself "点击进入", the whole string has the words at 0 and 5, and the last
    // index picks 5 with length 4.
    text.addAttributes(open, {int(text.string().lastIndexOf(kOpenText)), int(kOpenText.size())});
    m_messageContent->setAttributedText(text);
    // The content label's height depends on its text, so new text needs a new layout.
    setNeedsLayout();
}

os::Size QVBubbleNoticeView::calculateViewSizeWithContent(const QString& content, qint64 arrangedWidth) {
    const double width = double(arrangedWidth);
    // The card is 28 narrower than the given width and its text is inset by 8 on both sides, which
    // makes 44. At width 320 the text is measured at 276, the same width the label gets in a
    // 292-point card.
    const double measured =
        QVMessageBubbleHelper::sharedMessageBubbleHelper().measuredSize(content, contentFont(), width - 44).height;
    return sizeForContentHeight(measured, arrangedWidth);
}

os::Size QVBubbleNoticeView::sizeForContentHeight(double measuredHeight, qint64 arrangedWidth) {
    // A measured height of 50.6 at width 320 gives 292 x 150. Layout then has 150 - 38 - 6 = 106
    // points for the content, which leaves room for the appended words that were not measured.
    return {double(arrangedWidth) - 28, std::floor(measuredHeight) + 100};
}

void QVBubbleNoticeView::layoutSubviews() {
    const os::Rect area = bounds();
    if (area.width() <= 0 || area.height() <= 0)
        return;
    m_view->setFrame(area);
    const double inset = 8;
    // The content starts high enough to leave room for the appended words
    // on a line of their own.
    m_messageTitle->setFrame(os::Rect(inset, 10, area.width() - 2 * inset, 22));
    const double top = 38;
    const double width = area.width() - 2 * inset;
    // From the top, as the card's own layout places it.
    const double height = std::min(m_messageContent->sizeThatFits({width, 0}).height, std::max(0.0, area.height() - top - 6));
    m_messageContent->setFrame(os::Rect(inset, top, width, height));
}
