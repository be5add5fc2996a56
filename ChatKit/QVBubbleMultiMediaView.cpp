#include "ChatKit/QVBubbleMultiMediaView.h"

#include "ChatKit/QVConfigurationHelper.h"
#include "ChatKit/QVRemoteImage.h"
#include "os/ui/Font.h"

os::Image bubblePlaceholderImage() {
    return os::Image::named(QVConfigurationHelper::appearance()
                                ->inputViewStyleValue(QVConfigurationHelper::kMessageTablePlaceholderImageNameKey)
                                .toString());
}

QVBubbleMultiMediaView::QVBubbleMultiMediaView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::clearColor());
    setUserInteractionEnabled(false);

    m_messageImage = new os::ImageView();
    m_messageImage->setContentMode(os::ContentMode::ScaleAspectFill);
    m_messageImage->setClipsToBounds(true);
    addSubview(m_messageImage);

    m_messageTitle = new os::Label();
    m_messageTitle->setNumberOfLines(2);
    m_messageTitle->setFont(os::systemFont(14));
    addSubview(m_messageTitle);

    m_messageSummary = new os::Label();
    m_messageSummary->setNumberOfLines(4);
    m_messageSummary->setFont(os::systemFont(12));
    m_messageSummary->setTextColor(os::rgbF(0.151, 0.151, 0.151));
    addSubview(m_messageSummary);
    // The base constructor took the frame without reaching this class's setFrame, so the first
    // layout is asked for here.
    layoutCard();
}

void QVBubbleMultiMediaView::configureMessageTitle(const QString& title, const QString& summary,
                                                   const QString& imageUrl, const QString&,
                                                   QVBubbleMessageType bubbleMessageType) {
    // Stored before layoutCard runs, which reads it for the shift.
    m_bubbleMessageType = bubbleMessageType;
    const os::Image placeholder = bubblePlaceholderImage();
    if (imageUrl.isEmpty()) {
        // Drops the answer of an earlier card's address too.
        QVRemoteImage::of(m_messageImage)->setUrl({});
        m_messageImage->setImage(placeholder);
    } else {
        QVRemoteImage::of(m_messageImage)->setImageWithURL(QUrl(imageUrl), placeholder);
    }
    m_messageTitle->setText(title);
    m_messageSummary->setText(summary);
    layoutCard();
}

void QVBubbleMultiMediaView::setFrame(const os::Rect& frame) {
    os::View::setFrame(frame);
    layoutCard();
}

void QVBubbleMultiMediaView::layoutCard() {
    // Past the tail on a received card.
    const double f = m_bubbleMessageType == QVBubbleMessageTypeReceiving ? 8 : 0;
    const double width = frame().width();
    const os::Rect title(f + 15, 15, width - 20 - 15, 46);
    m_messageTitle->setFrame(title);
    const os::Rect picture(f + 15, title.height() + 15, 46, 46);
    m_messageImage->setFrame(picture);
    // The shift is added to the left edge and taken from the width, so the summary ends 15 points
    // before the right edge on both sides. At width 200 a received card has it at x 84 and 101
    // wide, a sent one at x 76 and 109 wide; both end at 185.
    m_messageSummary->setFrame(
        os::Rect(f + 30 + picture.width(), title.height() + 15, width - picture.width() - 45 - f, 46));
}
