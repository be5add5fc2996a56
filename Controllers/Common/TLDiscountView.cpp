/*
 * Shows a name and the time left until an end date, counted down by a repeating timer.
 * setDiscountData() stores the record and calls startTimer(), which turns the end time into whole
 * seconds once; from then on tick() lowers that number and posts the new text to the main queue.
 * m_timer decides whether a start has any effect, and pauseTimer() clears it.
 */
#include "Controllers/Common/TLDiscountView.h"

#include "os/foundation/Dispatch.h"
#include "os/foundation/Locale.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace {

// "2027-01-31T23:59:59+08:00", "...+0800", "...GMT+08:00" or "...Z"; an
// invalid date for anything else.
QDateTime parseEndTime(QString text) {
    text = text.trimmed();
    // This goes before the check for a "T" below, which the one in "GMT" would otherwise satisfy.
    text.replace(QLatin1String("GMT"), QString());
    // Turns a final "+0800" into "+08:00"; an offset that already has its colon does not match and
    // stays as it is.
    static const QRegularExpression compactOffset(QStringLiteral("([+-]\\d{2})(\\d{2})$"));
    text.replace(compactOffset, QStringLiteral("\\1:\\2"));
    // A date with no time would otherwise be read as the start of that day.
    if (text.endsWith(QLatin1String("T")) || !text.contains(u'T'))
        return {};
    return QDateTime::fromString(text, Qt::ISODate);
}

}  // namespace

TLDiscountView::TLDiscountView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::rgb(255, 114, 0));
    m_nameLabel = new os::Label(os::Rect(15, 11, 150, 18));
    m_nameLabel->setFont(os::systemFont(14, os::FontWeight::Medium));
    m_nameLabel->setTextColor(os::white());
    addSubview(m_nameLabel);
    m_timeLabel = new os::Label(os::Rect(170, 10, 200, 18));
    m_timeLabel->setFont(os::systemFont(13));
    m_timeLabel->setTextColor(os::white());
    addSubview(m_timeLabel);
}

void TLDiscountView::setDiscountData(std::shared_ptr<TLDiscountInfoData> discountData) {
    // The record has to be stored first, since startTimer() reads the end time from it.
    m_discountData = std::move(discountData);
    m_nameLabel->setText(QStringLiteral("【%1】").arg(m_discountData ? m_discountData->name : QString()));
    setNeedsLayout();
    startTimer();
}

void TLDiscountView::layoutSubviews() {
    os::View::layoutSubviews();
    // The count-down follows the bracketed name on one line.
    const os::Rect name = m_nameLabel->frame();
    // Rounded up so that a fraction of a point does not cut the name. With a width of 80 the time
    // starts at 15 + 80 + 5 = 100.
    const double width = std::ceil(QFontMetricsF(m_nameLabel->font()).horizontalAdvance(m_nameLabel->text()));
    m_nameLabel->setFrame(os::Rect(name.x(), name.y(), width, name.height()));
    m_timeLabel->setFrame(os::Rect(name.x() + width + 5, name.y() - 1, 200, 18));
}

void TLDiscountView::startTimer() {
    if (m_timer)
        return;
    const QDateTime end = m_discountData ? parseEndTime(m_discountData->endTime) : QDateTime();
    // The division drops part seconds: 1500 ms left count as 1, and 999 ms as already ended. A
    // past end gives a negative number, which the next line raises to 0.
    const qint64 seconds = end.isValid() ? (end.toMSecsSinceEpoch() - os::locale::wallDateTime().toMSecsSinceEpoch()) / 1000 : 0;
    m_remain = std::max<qint64>(0, seconds);
    m_timeLabel->setText(remainTime(m_remain));
    if (m_remain == 0)
        return;  // ended: zeros, nothing to count
    // The pointer turns null when the view is destroyed, so a late tick does nothing.
    QPointer<TLDiscountView> self(this);
    m_timer = os::Timer::schedule(os::seconds(1), os::seconds(1), true, [self] {
        if (self)
            self->tick();
    });
}

void TLDiscountView::tick() {
    // Counts from the number taken at the start; the wall clock is not read again here.
    m_remain = std::max<qint64>(0, m_remain - 1);
    QPointer<TLDiscountView> self(this);
    // Copied so that the queued block shows this tick's value even if m_remain has changed by the
    // time it runs.
    const qint64 shown = m_remain;
    os::dispatchMain([self, shown] {
        if (self)
            self->m_timeLabel->setText(remainTime(shown));
    });
    if (m_remain == 0 && m_timer)
        m_timer->cancel();
}

void TLDiscountView::pauseTimer() {
    if (m_timer)
        m_timer->cancel();
    // m_remain keeps its last value, but the next startTimer() works it out anew from the clock,
    // so the time spent paused is taken off too.
    m_timer.reset();
}

// Adding the banner to a superview again does not resume the count; that takes startTimer() or
// setDiscountData().
void TLDiscountView::didMoveToSuperview() {
    if (!superview())
        pauseTimer();
}

// Each unit is taken from the remainder of the larger one: 200000 seconds give 2 days, 27200 /
// 3600 = 7 hours, 2000 / 60 = 33 minutes and 20 seconds. The days are not padded, the rest have
// two digits.
QString TLDiscountView::remainTime(qint64 seconds) {
    return QStringLiteral("剩余 %1 天 %2 时 %3 分 %4 秒")
        .arg(seconds / 86400)
        .arg((seconds % 86400) / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
