#pragma once

#include "ChatKit/QVMessageModel.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

// The question or topic card: a type picture ("ChatViewQuestion" for a
// question, "ChatViewTopic" for a topic) beside a title and a summary. Its
// content starts 20 points in on a received card (past the bubble's tail)
// and 15 on a sent one. Built in code when the card is made.
class QVBubbleQuestionView : public os::View {
    Q_OBJECT
public:
    // A new card; the caller owns it.
    static QVBubbleQuestionView* createQVBubbleQuestionView();

    // questionType: 0 question, anything else topic.
    void configureMessageTitle(const QString& title, const QString& summary, quint64 questionType,
                               QVBubbleMessageType bubbleMessageType);
    // Sets the left inset by side, then lays the card out at once.
    void setFrame(const os::Rect& frame) override;
    QVBubbleMessageType getBubbleMessageType() const { return m_bubbleMessageType; }

    os::ImageView* typeImageView() const { return m_typeImageView; }
    os::Label* titleLabel() const { return m_titleLabel; }
    os::Label* summaryLabel() const { return m_summaryLabel; }
    // The content's left inset that the layout reads.
    double leftLayout() const { return m_leftLayout; }

    void layoutSubviews() override;

private:
    QVBubbleQuestionView();

    os::ImageView* m_typeImageView;
    os::Label* m_titleLabel;
    os::Label* m_summaryLabel;
    QVBubbleMessageType m_bubbleMessageType = QVBubbleMessageTypeSending;
    double m_leftLayout = 15;
};
