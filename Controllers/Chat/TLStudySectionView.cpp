/*
 * Builds a header with a state picture, a title and a start time in a grey label. The texts come
 * from setMessageData and the picture from setIsLessonFinish; neither touches what the other
 * shows, so a caller filling the header uses both. Layout runs after the texts are set, because
 * the time label is sized to its text.
 */
#include "Controllers/Chat/TLStudySectionView.h"

#include "Controllers/Chat/TLStudyViewsSupport.h"
#include "TolvaneIM/TLMessageData.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

TLStudySectionView::TLStudySectionView(const os::Rect& frame) : os::View(frame) {
    setBackgroundColor(os::white());
    m_imageView = new os::ImageView();
    addSubview(m_imageView);
    m_titleLabel = new os::Label();
    m_titleLabel->setFont(os::systemFont(15));
    m_titleLabel->setTextColor(os::rgb(43, 51, 59));
    addSubview(m_titleLabel);
    m_creatTimeLabel = new os::Label();
    m_creatTimeLabel->setFont(os::systemFont(11));
    m_creatTimeLabel->setTextColor(os::rgb(113, 119, 125));
    m_creatTimeLabel->setBackgroundColor(os::rgb(238, 240, 242));
    m_creatTimeLabel->setCornerRadius(5);
    m_creatTimeLabel->setMasksToBounds(true);
    addSubview(m_creatTimeLabel);
    // Before any record the tap already reads the block of its moment.
    tl_study::onTap(this, [this] {
        if (m_messageData && m_courseSectionTap)
            m_courseSectionTap();
    });
}

void TLStudySectionView::setMessageData(std::shared_ptr<TLMessageData> messageData) {
    m_messageData = std::move(messageData);
    // Null keeps the old texts on display but disables the tap, whose closure tests the record
    // first.
    if (!m_messageData)
        return;
    m_titleLabel->setText(m_messageData->content);
    m_creatTimeLabel->setText(QStringLiteral("  开始时间:%1  ")
                                  .arg(tl_study::dateText(m_messageData->createdTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    setNeedsLayout();
}

void TLStudySectionView::setIsLessonFinish(bool finished) {
    m_isLessonFinish = finished;
    // The picture is chosen nowhere else, so the header has none until this has been called once,
    // even for an unfinished lesson.
    m_imageView->setImage(os::Image::named(finished ? QStringLiteral("LessonFinish") : QStringLiteral("UnLessonFinish")));
}

void TLStudySectionView::layoutSubviews() {
    os::View::layoutSubviews();
    const double width = bounds().width();
    m_imageView->setFrame(os::Rect(15, (bounds().height() - 24) / 2, 24, 24));
    m_titleLabel->setFrame(os::Rect(49, 8, width - 64, 22));
    // sizeToFit comes first because the next line reads the width it produced. That width is
    // capped at width - 64, the same limit as the title: 311 for a header 375 wide.
    m_creatTimeLabel->sizeToFit();
    m_creatTimeLabel->setFrame(os::Rect(49, 34, std::min(m_creatTimeLabel->frame().width(), width - 64), 18));
}
