/*
 * Lays out a picture with a title and a summary to its right, the summary following the title's
 * actual height. The side given to configureMessageTitle turns into a left inset only in setFrame,
 * so a card is configured first and framed afterwards.
 */
#include "ChatKit/QVBubbleQuestionView.h"

#include "os/ui/Font.h"

namespace {

constexpr double kTypeSide = 40;
constexpr double kTop = 12;
// The title and summary start this far right of the content's left edge,
// and end 90 points short of the card's width in all.
constexpr double kTextLeft = kTypeSide + 10;
// The room covers the inset, the picture and its gap, plus a right margin: 20 + 50 leaves 20 on a
// received card, 15 + 50 leaves 25 on a sent one.
constexpr double kTextRoom = 90;

}  // namespace

QVBubbleQuestionView* QVBubbleQuestionView::createQVBubbleQuestionView() { return new QVBubbleQuestionView(); }

QVBubbleQuestionView::QVBubbleQuestionView() {
    setBackgroundColor(os::clearColor());
    setUserInteractionEnabled(false);

    m_typeImageView = new os::ImageView();
    addSubview(m_typeImageView);

    m_titleLabel = new os::Label();
    m_titleLabel->setFont(os::systemFont(15));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    m_titleLabel->setNumberOfLines(2);
    addSubview(m_titleLabel);

    m_summaryLabel = new os::Label();
    m_summaryLabel->setFont(os::systemFont(13));
    m_summaryLabel->setTextColor(os::rgb(113, 119, 125));
    addSubview(m_summaryLabel);
}

void QVBubbleQuestionView::configureMessageTitle(const QString& title, const QString& summary, quint64 questionType,
                                                 QVBubbleMessageType bubbleMessageType) {
    m_bubbleMessageType = bubbleMessageType;
    m_typeImageView->setImage(
        os::Image::named(questionType == 0 ? QStringLiteral("ChatViewQuestion") : QStringLiteral("ChatViewTopic")));
    m_titleLabel->setText(title);
    m_summaryLabel->setText(summary);
    setNeedsLayout();
}

void QVBubbleQuestionView::setFrame(const os::Rect& frame) {
    // Past the tail on a received card.
    m_leftLayout = m_bubbleMessageType == QVBubbleMessageTypeReceiving ? 20 : 15;
    os::View::setFrame(frame);
    layoutSubviews();
}

void QVBubbleQuestionView::layoutSubviews() {
    const double width = frame().width();
    m_typeImageView->setFrame(os::Rect(m_leftLayout, kTop, kTypeSide, kTypeSide));
    // A card narrower than 90 points gets a text width of zero instead of a negative one.
    const double textWidth = std::max(0.0, width - kTextRoom);
    // The cap bounds the title and so the summary's position: a title 20 high puts the summary at
    // y 38, one at the cap of 42 puts it at 60, ending at 78.
    const double titleHeight = std::min(m_titleLabel->sizeThatFits({textWidth, 0}).height, 42.0);
    m_titleLabel->setFrame(os::Rect(m_leftLayout + kTextLeft, kTop, textWidth, titleHeight));
    m_summaryLabel->setFrame(os::Rect(m_leftLayout + kTextLeft, kTop + titleHeight + 6, textWidth, 18));
}
