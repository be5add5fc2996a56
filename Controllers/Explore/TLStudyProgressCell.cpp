/*
 * Builds a white card with an orange header and fills it from one learning record. Setting a
 * record writes the texts at once, stores both percentages as fractions and leaves the bars to a
 * one-shot timer. The plan bar and its line may be deleted on the way; their null pointers then
 * tell the timer, the layout and the height measurement to skip them. Layout and measurement
 * repeat the same spacings, so a change in one must be matched in the other.
 */
#include "Controllers/Explore/TLStudyProgressCell.h"

#include "Controllers/Common/UIImage+color.h"
#include "Controllers/Explore/TLReviewsTime.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"

namespace {
constexpr double kCardMargin = 15;
constexpr double kCardHeaderHeight = 60;
constexpr double kCardLineHeight = 20;

os::Label* cardLabel(double size, const QColor& color) {
    auto* label = new os::Label;
    label->setFont(os::systemFont(size));
    label->setTextColor(color);
    return label;
}
}  // namespace

TLStudyProgressCell::TLStudyProgressCell(os::TableViewCellStyle style, const QString& reuseIdentifier)
    : os::TableViewCell(style, reuseIdentifier) {
    m_bgView = new os::View;
    m_bgView->setBackgroundColor(os::white());
    m_bgView->setCornerRadius(4);
    m_studyProgressBack = new os::ImageView;
    m_studyProgressBack->setImage(
        UIImageColor::imageWithColor(os::Image::named(QStringLiteral("studyProgressBack")), os::rgb(255, 114, 0)));
    // The header picture is a tinted mask; the accent shows where it leaves gaps.
    m_studyProgressBack->setBackgroundColor(os::rgb(255, 114, 0));
    m_learnValidity = cardLabel(13, os::white());
    m_myProgress = new os::ProgressView;
    m_myProgress->setProgressTintColor(os::rgb(255, 114, 0));
    m_planProgress = new os::ProgressView;
    m_planProgress->setProgressTintColor(os::rgb(113, 119, 125));
    m_myProgressLabel = cardLabel(12, os::rgb(43, 51, 59));
    m_planProgressLabel = cardLabel(12, os::rgb(113, 119, 125));
    contentView()->addSubview(m_bgView);
    // The header picture goes in first so that the validity text, which lies within its 60 points,
    // is drawn over it.
    for (os::View* view : std::initializer_list<os::View*>{m_studyProgressBack, m_learnValidity, m_myProgress,
                                                          m_myProgressLabel, m_planProgress, m_planProgressLabel})
        m_bgView->addSubview(view);
}

TLStudyProgressCell::~TLStudyProgressCell() {
    if (m_barTimer)
        m_barTimer->cancel();
}

void TLStudyProgressCell::setLearnProgress(std::shared_ptr<TLLearnProgressData> learnProgress) {
    m_learnProgress = std::move(learnProgress);
    // Without a record the card keeps the texts it had.
    if (!m_learnProgress)
        return;
    const TLLearnProgressData& record = *m_learnProgress;
    // A record without a member passes an empty string, and whatever gives no valid date reads as
    // unlimited. The day shown is the device's: 20:00 UTC is already the next day at UTC+8.
    const QDateTime deadline =
        NSDateReviews::dateFromServerTime(record.member ? record.member->deadline : QString());
    m_learnValidity->setText(deadline.isValid()
                                 ? QStringLiteral("学习有效期：%1").arg(deadline.toLocalTime().toString(
                                       QStringLiteral("yyyy-MM-dd")))
                                 : QStringLiteral("学习有效期：永久有效"));
    // Percentages become fractions for the bars: 45 gives 0.45, and text that is no number gives
    // 0.
    m_myProgressNumber = record.progress.toDouble() / 100;
    m_planProgressNumber = record.planProgressProgress.toDouble() / 100;
    // A record set again within the delay must not leave two timers running.
    if (m_barTimer)
        m_barTimer->cancel();
    QPointer<TLStudyProgressCell> self(this);
    m_barTimer = os::Timer::schedule(os::seconds(kBarDelay), os::Duration::zero(), false, [self] {
        if (!self)
            return;
        self->m_myProgress->setProgress(self->m_myProgressNumber, true);
        // The plan bar may be removed further down before the timer fires, so it is checked here
        // and not at scheduling.
        if (self->m_planProgress)
            self->m_planProgress->setProgress(self->m_planProgressNumber, true);
    });
    m_myProgressLabel->setText(QStringLiteral("已完成任务：%1/%2").arg(record.taskResultCount, record.taskCount));
    if (m_planProgressLabel)
        m_planProgressLabel->setText(
            QStringLiteral("计划完成任务：%1/%2").arg(record.planStudyTaskCount, record.taskCount));
    if (record.planProgressProgress.toDouble() <= 0) {
        for (os::View* view : std::initializer_list<os::View*>{m_planProgress, m_planProgressLabel}) {
            if (view) {
                view->removeFromSuperview();
                view->deleteLater();
            }
        }
        // deleteLater() destroys the views only once the event loop gets to it; clearing the
        // pointers now makes the next layout and sizeThatFits() count one row.
        m_planProgress = nullptr;
        m_planProgressLabel = nullptr;
    }
    setNeedsLayout();
}

void TLStudyProgressCell::layoutSubviews() {
    os::TableViewCell::layoutSubviews();
    const double width = contentView()->bounds().width() - 2 * kCardMargin;
    // The card leaves 10 points free above and below, hence 20 less than the row's height.
    m_bgView->setFrame(os::Rect(kCardMargin, 10, width, sizeThatFits(contentView()->bounds().size).height - 20));
    m_studyProgressBack->setFrame(os::Rect(0, 0, width, kCardHeaderHeight));
    m_learnValidity->setFrame(os::Rect(kCardMargin, 20, width - 2 * kCardMargin, kCardLineHeight));
    double y = kCardHeaderHeight + 15;
    m_myProgressLabel->setFrame(os::Rect(kCardMargin, y, width - 2 * kCardMargin, kCardLineHeight));
    m_myProgress->setFrame(os::Rect(kCardMargin, y + kCardLineHeight + 5, width - 2 * kCardMargin, 4));
    y += kCardLineHeight + 20;
    if (m_planProgressLabel)
        m_planProgressLabel->setFrame(os::Rect(kCardMargin, y, width - 2 * kCardMargin, kCardLineHeight));
    if (m_planProgress)
        m_planProgress->setFrame(os::Rect(kCardMargin, y + kCardLineHeight + 5, width - 2 * kCardMargin, 4));
}

os::Size TLStudyProgressCell::sizeThatFits(os::Size size) const {
    // Two rows give 10 + 60 + 15 + 2 * 40 + 10 + 10 = 185 points, one row gives 145.
    const double rows = m_planProgress ? 2 : 1;
    return os::Size(size.width, 10 + kCardHeaderHeight + 15 + rows * (kCardLineHeight + 20) + 10 + 10);
}
