/*
 * Builds a cover picture with a dark strip along its lower edge, then reshapes both according to
 * the record and progress handed in. The constructor creates the parts on the strip without
 * frames, and layoutSubviews places whichever of them still exist. An update either strips the
 * banner down to its cover or goes on to pick title, caption and colour in showCourseSet. Removed
 * parts are not created again, so their pointers are tested for null before use, while hidden
 * parts can return with a later update.
 */
#include "Controllers/Explore/TLCBannerView.h"

#include "Models/TLClassroomData.h"
#include "Models/TLCourseInfoData.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"

#include <QUrl>

namespace {
constexpr double kBannerBackHeight = 50;
constexpr double kBannerButtonWidth = 90;
constexpr double kBannerButtonHeight = 30;
constexpr double kBannerMargin = 15;

// Takes a part off the banner for good; the pointer is cleared at once.
template <class V>
void removeBannerPart(QPointer<V>& view) {
    if (!view)
        return;
    // deleteLater destroys the view only once control is back in the event loop, so the pointer
    // would stay non-null until then. Clearing it first makes layoutSubviews and later updates
    // skip the part straight away, and a second call returns at the check above.
    V* gone = view;
    view = nullptr;
    gone->removeFromSuperview();
    gone->deleteLater();
}
}  // namespace

TLCBannerView::TLCBannerView(const os::Rect& frame) : os::View(frame) {
    m_view = new os::View(bounds());
    m_view->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    addSubview(m_view);

    m_bannerImage = new os::ImageView;
    m_bannerImage->setContentMode(os::ContentMode::ScaleAspectFill);
    // An aspect-fill picture can be larger than its view, so the overflow has to be cut off.
    m_bannerImage->setMasksToBounds(true);
    m_view->addSubview(m_bannerImage);

    m_bannerBackView = new os::View;
    m_bannerBackView->setBackgroundColor(os::black(0.5));
    m_view->addSubview(m_bannerBackView);

    m_lastLessonTitle = new os::Label;
    m_lastLessonTitle->setFont(os::systemFont(14));
    m_lastLessonTitle->setTextColor(os::white());
    m_lastLessonTitle->setLineBreakMode(os::LineBreakMode::TruncateTail);
    m_bannerBackView->addSubview(m_lastLessonTitle);

    m_startLearningButton = new os::Button(os::ButtonType::Custom);
    m_startLearningButton->setTitleColor(os::white());
    m_startLearningButton->titleLabel()->setFont(os::systemFont(14));
    m_startLearningButton->setCornerRadius(kBannerButtonHeight / 2);
    QPointer<os::Button> button(m_startLearningButton);
    m_startLearningButton->addTarget([this, button](os::Control&) { startLearningButtonTapped(button); },
                                     os::ControlEventTouchUpInside);
    m_bannerBackView->addSubview(m_startLearningButton);
    setNeedsLayout();
}

void TLCBannerView::layoutSubviews() {
    os::View::layoutSubviews();
    const os::Rect area = m_view->bounds();
    if (m_bannerImage)
        m_bannerImage->setFrame(area);
    if (m_bannerBackView) {
        // Title and button are placed in the strip's own coordinates, hence inside this branch. In
        // an area 375 wide the button spans 270 to 360 at y 10 and the title 15 to 255, which
        // leaves a gap of 15. Below a width of 135 the title's width would turn negative, so it is
        // held at 0.
        m_bannerBackView->setFrame(os::Rect(0, area.height() - kBannerBackHeight, area.width(), kBannerBackHeight));
        if (m_startLearningButton)
            m_startLearningButton->setFrame(os::Rect(area.width() - kBannerMargin - kBannerButtonWidth,
                                                     (kBannerBackHeight - kBannerButtonHeight) / 2, kBannerButtonWidth, kBannerButtonHeight));
        if (m_lastLessonTitle)
            m_lastLessonTitle->setFrame(
                os::Rect(kBannerMargin, 0, std::max(0.0, area.width() - 3 * kBannerMargin - kBannerButtonWidth), kBannerBackHeight));
    }
}

void TLCBannerView::updateMediaBannerViewImage(const std::shared_ptr<TLBaseModel>& record,
                                               const std::shared_ptr<TLLearnProgressData>& learnProgress,
                                               const std::shared_ptr<TLPTaskData>& trialTask) {
    // A classroom ignores progress and trial task. If a course record follows later, only the
    // cover changes, as the other pointers are null by then.
    if (auto classroom = std::dynamic_pointer_cast<TLClassroomData>(record)) {
        if (m_bannerImage) {
            m_bannerImage->setFadesInImages(true);
            m_bannerImage->setImageWithURL(QUrl(classroom->coverLarge),
                                           os::Image::named(QStringLiteral("classroomDefault")));
        }
        // A classroom's banner is a bare cover for good.
        // The button and the title live on the backdrop and go with it.
        m_startLearningButton = nullptr;
        m_lastLessonTitle = nullptr;
        removeBannerPart(m_bannerBackView);
        return;
    }
    // The cast also yields null for a null record, which therefore leaves the banner as it was.
    auto courseSet = std::dynamic_pointer_cast<TLCourseInfoData>(record);
    if (!courseSet)
        return;
    if (m_bannerImage) {
        m_bannerImage->setFadesInImages(true);
        m_bannerImage->setImageWithURL(QUrl(courseSet->coverLarge), os::Image::named(QStringLiteral("courseDefault")));
    }
    showCourseSet(learnProgress.get(), trialTask.get());
}

void TLCBannerView::showCourseSet(const TLLearnProgressData* learnProgress, const TLPTaskData* trialTask) {
    // An earlier call with neither progress nor trial task may have hidden these.
    for (os::View* view : {static_cast<os::View*>(m_bannerBackView), static_cast<os::View*>(m_startLearningButton),
                           static_cast<os::View*>(m_lastLessonTitle)}) {
        if (view)
            view->setHidden(false);
    }
    QString caption;
    if (learnProgress) {
        // The test for more than zero keeps a course with 0 of 0 tasks from counting as finished.
        // 5 of 5 gives the finished caption, 3 of 5 the continuing one and 0 of 5 the starting
        // one.
        const int learned = learnProgress->taskResultCount.toInt();
        if (learned > 0 && learned == learnProgress->taskCount.toInt()) {
            // Finished: no next lesson to name, for good.
            removeBannerPart(m_lastLessonTitle);
            caption = QStringLiteral("学习完成");
        } else if (learned > 0) {
            caption = QStringLiteral("继续学习");
        } else {
            caption = QStringLiteral("开始学习");
        }
        // Without a next task the text is emptied, so a title from a previous update does not
        // linger.
        if (m_lastLessonTitle)
            m_lastLessonTitle->setText(learnProgress->nextTask ? learnProgress->nextTask->title : QString());
        if (m_startLearningButton)
            m_startLearningButton->setBackgroundColor(os::rgb(255, 114, 0));
    } else if (trialTask) {
        // When progress and a trial task are both given, progress decides and this branch is not
        // reached.
        if (m_lastLessonTitle)
            m_lastLessonTitle->setText(trialTask->title);
        caption = QStringLiteral("开始试学");
        if (m_startLearningButton)
            m_startLearningButton->setBackgroundColor(os::rgb(255, 170, 0));
    } else {
        // Hidden rather than removed, so an update that brings progress or a trial task can show
        // them again.
        for (os::View* view : {static_cast<os::View*>(m_lastLessonTitle), static_cast<os::View*>(m_bannerBackView),
                               static_cast<os::View*>(m_startLearningButton)}) {
            if (view)
                view->setHidden(true);
        }
    }
    if (m_startLearningButton)
        m_startLearningButton->setTitle(caption, os::ControlStateNormal);
}

// With no callback set, the tap is not counted either. The event is recorded before the callback
// runs, so it does not depend on what the callback does.
void TLCBannerView::startLearningButtonTapped(os::Button*) {
    if (!startLearningTapped)
        return;
    os::UsageStatistics::current().event(QStringLiteral("courseDetailsPage_tryItOut"));
    startLearningTapped();
}
