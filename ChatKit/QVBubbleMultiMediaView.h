#pragma once

#include "ChatKit/QVMessageModel.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

// The link card: a two-line title, a 46-point picture and a four-line
// summary, shifted 8 points right on a received card (past the bubble's
// tail). Clear, takes no touches (the cell handles taps).
class QVBubbleMultiMediaView : public os::View {
    Q_OBJECT
public:
    explicit QVBubbleMultiMediaView(const os::Rect& frame = {});

    // sourceUrl is kept by the message for the tap and unused here.
    void configureMessageTitle(const QString& title, const QString& summary, const QString& imageUrl,
                               const QString& sourceUrl, QVBubbleMessageType bubbleMessageType);

    // Lays the card out.
    void setFrame(const os::Rect& frame) override;
    QVBubbleMessageType getBubbleMessageType() const { return m_bubbleMessageType; }

    os::ImageView* messageImage() const { return m_messageImage; }
    os::Label* messageTitle() const { return m_messageTitle; }
    os::Label* messageSummary() const { return m_messageSummary; }

private:
    void layoutCard();

    QVBubbleMessageType m_bubbleMessageType = QVBubbleMessageTypeSending;
    os::ImageView* m_messageImage;
    os::Label* m_messageTitle;
    os::Label* m_messageSummary;
};

// The picture shown until a card's or photo's picture arrives: the
// appearance store's placeholder name, "placeholderImage" by default.
os::Image bubblePlaceholderImage();
