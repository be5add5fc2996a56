#pragma once

#include "os/ui/View.h"

#include <memory>

class TLCourseMessage;

namespace os {
class Label;
}

// A section footer: the time spent from the start of learning to the
// notification, in whole days, hours and minutes.
class TLStudyFooterView : public os::View {
    Q_OBJECT
public:
    explicit TLStudyFooterView(const os::Rect& frame = os::Rect(0, 0, 375, 38));

    const std::shared_ptr<TLCourseMessage>& messageData() const { return m_messageData; }
    void setMessageData(std::shared_ptr<TLCourseMessage> messageData);
    os::Label* consumeLabel() const { return m_consumeLabel; }

    // "耗时：%ld天%ld小时%ld分钟" for the span from `start` to `end` (seconds
    // since 1970): every whole day counts, months included; seconds drop.
    static QString spanText(qint64 start, qint64 end);

    void layoutSubviews() override;

private:
    std::shared_ptr<TLCourseMessage> m_messageData;
    os::Label* m_consumeLabel = nullptr;
};
