#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLLearnProgressData.h"
#include "Models/TLPTaskData.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/View.h"

#include <QPointer>

#include <functional>
#include <memory>


// The course page's banner while no lesson plays in it: the cover of the
// course set or classroom and, for a course, a backdrop with the next (or
// trial) lesson's title and a button that says where the learner stands.
class TLCBannerView : public os::View {
    Q_OBJECT
public:
    explicit TLCBannerView(const os::Rect& frame = {});

    // `record` is a TLCourseInfoData or a TLClassroomData; any other record
    // changes nothing. Progress and trial task may be absent.
    void updateMediaBannerViewImage(const std::shared_ptr<TLBaseModel>& record,
                                    const std::shared_ptr<TLLearnProgressData>& learnProgress,
                                    const std::shared_ptr<TLPTaskData>& trialTask);

    // Run by the button (the page opens its directory and starts the next task).
    std::function<void()> startLearningTapped;
    // The button's action.
    void startLearningButtonTapped(os::Button* sender);

    os::View* view() const { return m_view; }
    // Null once removed from the banner.
    os::ImageView* bannerImage() const { return m_bannerImage; }
    os::View* bannerBackView() const { return m_bannerBackView; }
    os::Label* lastLessonTitle() const { return m_lastLessonTitle; }
    os::Button* startLearningButton() const { return m_startLearningButton; }

    void layoutSubviews() override;

private:
    void showCourseSet(const TLLearnProgressData* learnProgress, const TLPTaskData* trialTask);

    QPointer<os::View> m_view;
    QPointer<os::ImageView> m_bannerImage;
    QPointer<os::View> m_bannerBackView;
    QPointer<os::Label> m_lastLessonTitle;
    QPointer<os::Button> m_startLearningButton;
};
