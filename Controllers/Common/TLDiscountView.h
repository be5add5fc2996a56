#pragma once

#include "Models/TLDiscountInfoData.h"
#include "os/foundation/Timer.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

#include <QPointer>

#include <memory>

// The discount banner of the course page: the campaign's name in brackets
// and a count-down to its end, one tick a second on os::clock.
//
// The count-down starts from the campaign's "endTime"
// ("yyyy-MM-dd'T'HH:mm:ssZZZZ") less the wall clock. A campaign already
// ended, or one whose end time cannot be read, shows zeros and does not
// tick; a count-down reaching zero stops there. The stopped timer stays
// held, so startTimer() does nothing until pauseTimer() drops it; taking
// the banner out of its superview pauses it.
class TLDiscountView : public os::View {
    Q_OBJECT
public:
    explicit TLDiscountView(const os::Rect& frame = {});

    const std::shared_ptr<TLDiscountInfoData>& discountData() const { return m_discountData; }
    // Shows the campaign's name and starts the count-down (a running one
    // keeps running).
    void setDiscountData(std::shared_ptr<TLDiscountInfoData> discountData);

    void startTimer();
    void pauseTimer();
    // "剩余 1 天 01 时 01 分 01 秒" for 90061 seconds.
    static QString remainTime(qint64 seconds);

    os::Label* nameLabel() const { return m_nameLabel; }
    os::Label* timeLabel() const { return m_timeLabel; }
    qint64 remain() const { return m_remain; }
    // Whether a timer is held (running or stopped at zero).
    bool hasTimer() const { return m_timer != nullptr; }
    bool isCounting() const { return m_timer && m_timer->isArmed(); }

    void layoutSubviews() override;

protected:
    void didMoveToSuperview() override;

private:
    void tick();

    std::shared_ptr<TLDiscountInfoData> m_discountData;
    QPointer<os::Label> m_nameLabel;
    QPointer<os::Label> m_timeLabel;
    std::shared_ptr<os::Timer> m_timer;
    qint64 m_remain = 0;
};
