/*
 * Shows a course message's learning time in a rounded label: setMessageData turns its two times
 * into text and asks for a layout, which then fits the label to that text.
 */
#include "Controllers/Chat/TLStudyFooterView.h"

#include "TolvaneIM/TLMessageData.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"

TLStudyFooterView::TLStudyFooterView(const os::Rect& frame) : os::View(frame) {
    m_consumeLabel = new os::Label();
    m_consumeLabel->setFont(os::systemFont(12));
    m_consumeLabel->setTextColor(os::rgb(113, 119, 125));
    m_consumeLabel->setBackgroundColor(os::rgb(246, 246, 246));
    m_consumeLabel->setTextAlignment(os::TextAlignment::Center);
    m_consumeLabel->setCornerRadius(5);
    m_consumeLabel->setMasksToBounds(true);
    addSubview(m_consumeLabel);
}

// A span of 93784 seconds gives 1 day, 7384 / 3600 = 2 hours and 184 / 60 = 3 minutes.
QString TLStudyFooterView::spanText(qint64 start, qint64 end) {
    const qint64 span = end - start;
    return QStringLiteral("耗时：%1天%2小时%3分钟").arg(span / 86400).arg(span % 86400 / 3600).arg(span % 3600 / 60);
}

void TLStudyFooterView::setMessageData(std::shared_ptr<TLCourseMessage> messageData) {
    m_messageData = std::move(messageData);
    // Null is stored, but the label keeps its last text.
    if (!m_messageData)
        return;
    m_consumeLabel->setText(spanText(m_messageData->learnStartTime, m_messageData->createdTime));
    setNeedsLayout();
}

void TLStudyFooterView::layoutSubviews() {
    os::View::layoutSubviews();
    // Fitted first, as the frame below adds 16 to the text's own width, capped to leave 15 on each
    // side.
    m_consumeLabel->sizeToFit();
    m_consumeLabel->setFrame(os::Rect(15, 8, std::min(m_consumeLabel->frame().width() + 16, bounds().width() - 30), 22));
}
