#pragma once

#include "ChatKit/QVMessageModel.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

#include <QVariantMap>

// The notice card: a title above the content, the content followed by an
// orange " 点击进入" (tap to open). White, takes no touches (the cell
// handles taps). Its insides are built in code when the card is made.
class QVBubbleNoticeView : public os::View {
    Q_OBJECT
public:
    explicit QVBubbleNoticeView(const os::Rect& frame = {});

    // redirectInfo is kept by the message for the tap and unused here.
    void configureMessageTitle(const QString& title, const QString& content, const QVariantMap& redirectInfo,
                               QVBubbleMessageType bubbleMessageType);
    // The card's size for a content text at a whole-number width W:
    // (W - 28) x (the content's height at W - 44, cut to a whole number, + 100).
    static os::Size calculateViewSizeWithContent(const QString& content, qint64 arrangedWidth);
    // The content label's font, which the size is measured in.
    static QFont contentFont();
    // The same from a content height already measured.
    static os::Size sizeForContentHeight(double measuredHeight, qint64 arrangedWidth);
    QVBubbleMessageType getBubbleMessageType() const { return m_bubbleMessageType; }

    // The content view and its two labels.
    os::View* view() const { return m_view; }
    os::Label* messageTitle() const { return m_messageTitle; }
    os::Label* messageContent() const { return m_messageContent; }

    void layoutSubviews() override;

private:
    QVBubbleMessageType m_bubbleMessageType = QVBubbleMessageTypeSending;
    os::View* m_view;
    os::Label* m_messageTitle;
    os::Label* m_messageContent;
};
