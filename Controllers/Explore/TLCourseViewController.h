#pragma once

#include "Controllers/Common/TLNotificationNames.h"

#include "Controllers/Common/TLDiscountView.h"
#include "Controllers/Explore/TLCBannerView.h"
#include "Controllers/Explore/TLCoursePageContainer.h"
#include "Controllers/Explore/Lesson/TLBannerLessonPlayer.h"
#include "Models/TLCProjectData.h"
#include "Models/TLClassroomData.h"
#include "Models/TLCourseInfoData.h"
#include "Models/TLLearnProgressData.h"
#include "Models/TLMemberData.h"
#include "Models/TLPTaskData.h"
#include "os/foundation/NotificationCenter.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class TLCIntroViewController;
class TLDirectoryViewController;
class TLLessonData;

// The course, course-set and classroom page of the first screen
// generation: the detail banner over the tabs "简介", "目录" and "评价"
// (a course set has no directory). The banner shows the intro's record and
// the plan's first trial task; the user's membership is fetched when the
// page loads and again on "CourseDeleteOut"; once it came and names no
// membership, the join bar runs joinAction(). A course set's member is led
// from the bar to the page of the plan the membership names. Callers push
// it; it hides the tab bar.
class TLCourseViewController : public TLCoursePageContainer, private TLCoursePageContainer::Strategy {
    Q_OBJECT
public:
    // What the page shows: 0 a course set, 1 one plan, 3 a classroom.
    enum ViewType { CourseSet = 0, Course = 1, Classroom = 3 };
    static inline const QString kCourseDeleteOutNotification = TLNotificationNames::kCourseDeleteOutNotification;

    // The page of one plan; nothing is fetched before the page loads, and a
    // missing identifier is accepted.
    static TLCourseViewController* initWithCourseId(const QString& courseId);
    static TLCourseViewController* initWithCourseSetId(const QString& courseSetId);
    // The classroom page; the record's display fields may be filled already.
    static TLCourseViewController* initWithClassroomData(std::shared_ptr<TLClassroomData> classroomData);
    // The page of a plan with its sibling plans (for the intro tab): the
    // plan's course set, with the plan's teachers, is the page's course set.
    static TLCourseViewController* initWithCProjectData(std::shared_ptr<TLCProjectData> projectData,
                                                        QList<std::shared_ptr<TLCProjectData>> relatedCProjects);
    ~TLCourseViewController() override;

    int viewType() const { return m_viewType; }
    const QString& courseId() const { return m_courseId; }
    const QString& courseSetId() const { return m_courseSetId; }
    const std::shared_ptr<TLClassroomData>& classroomData() const { return m_classroomData; }
    const std::shared_ptr<TLCourseInfoData>& courseSetData() const { return m_courseSetData; }
    const std::shared_ptr<TLCProjectData>& projectData() const { return m_projectData; }
    const QList<std::shared_ptr<TLCProjectData>>& relatedCProjects() const { return m_relatedCProjects; }
    const std::shared_ptr<TLPTaskData>& trialTask() const { return m_trialTask; }
    const std::shared_ptr<TLLearnProgressData>& learnProgress() const { return m_learnProgress; }

    // The user's membership of what the page shows (null when none or nobody
    // is logged in), fetched again by reloadMembership().
    const std::shared_ptr<TLMemberData>& memberData() const { return m_memberData; }
    void reloadMembership();

    // The join (buy) action. A course set asks for one of its plans with
    // the plan chooser when it has several; the plan or classroom is then
    // joined, and a priced one the join leaves without membership opens
    // the order confirmation. Nobody logged in: asks first whether to buy
    // as a visitor, then goes on with the guest login's token.
    void joinAction();

    TLCBannerView* banner() const { return m_bannerView; }
    // The banner of the course set's "running" discount campaign, behind
    // the content under the detail banner (null when none); it pauses while
    // the content covers it and restarts when it comes back.
    TLDiscountView* discountView() const { return m_discountView; }
    TLCIntroViewController* introViewController() const;
    // Index of the directory tab (-1: none).
    int directoryTabIndex() const;
    // The directory tab once it loaded (null before, and for a course set).
    TLDirectoryViewController* directoryViewController() const;
    // Plays a video or audio lesson in the banner: a cached lesson from its
    // local playlist, otherwise the last quality level of its address.
    void playLessonInBanner(std::shared_ptr<TLLessonData> lesson);
    // The player over the banner (null before a lesson played).
    TLVideoPlayerView* playerView() const;

    void viewDidLoad() override;

private:
    explicit TLCourseViewController(int viewType);

    // The first generation's strategy.
    QStringList tabTitles() const override;
    os::ViewController* makeTabPage(int index, std::function<void(bool)> scrolled) override;
    os::View* makeBanner(const os::Rect& frame) override;
    bool knowsUserIsNoMember() const override;
    void joinFromBar() override;
    bool leadsMemberOn() const override;
    void enterFromBar() override;

    void setMemberData(std::shared_ptr<TLMemberData> member);
    void updateBanner();
    void requestTrialTask(const QString& courseId);
    void startLearning();
    void joinWithToken(const QString& token);
    void joinPlan(std::shared_ptr<TLCProjectData> plan, const QString& token);
    void joinClassroom(const QString& token);
    void requestDiscount();
    void discountCovered(bool covered);

    int m_viewType = Course;
    QString m_courseId;
    QString m_courseSetId;
    std::shared_ptr<TLClassroomData> m_classroomData;
    std::shared_ptr<TLCourseInfoData> m_courseSetData;
    std::shared_ptr<TLCProjectData> m_projectData;
    QList<std::shared_ptr<TLCProjectData>> m_relatedCProjects;
    std::shared_ptr<TLPTaskData> m_trialTask;
    std::shared_ptr<TLLearnProgressData> m_learnProgress;
    std::shared_ptr<TLMemberData> m_memberData;
    bool m_membershipKnown = false;  // the membership answer came (or nobody is logged in)
    QPointer<TLCBannerView> m_bannerView;
    std::unique_ptr<TLBannerLessonPlayer> m_bannerPlayer;
    os::NotificationCenter::Token m_courseDeleteObserver = 0;
    os::NotificationCenter::Token m_paySucceedObserver = 0;
    QPointer<TLDiscountView> m_discountView;
    QString m_discountRequested;  // the campaign asked for
};
