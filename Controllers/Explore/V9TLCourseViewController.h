#pragma once

#include "Controllers/Explore/TLCoursePageContainer.h"
#include "Controllers/Explore/Lesson/TLBannerLessonPlayer.h"
#include "Controllers/Explore/V9TLCIntroViewController.h"
#include "Models/TLCourseData.h"
#include "Models/V9TLClassroomAllData.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseAllData.h"
#include "Models/V9TLCourseData.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/ImageView.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class TLBaseModel;
class V9TLDirectoryViewController;

// The course and classroom page of the second screen generation: the
// course's picture over the tabs "简介" and "问答". The page loads the
// course or classroom bundle with the user's token when it loads, and again
// on every "CourseDeleteOut" while it lives; the intro tab shows the bundle.
// It keeps the status-bar style that was current when it was made. A user the
// bundle names no member gets the join bar; its join is the school's REST
// join of the course or classroom. Callers push it.
class V9TLCourseViewController : public TLCoursePageContainer, private TLCoursePageContainer::Strategy {
    Q_OBJECT
public:
    // Only the course's identifier is read (callers hold either record kind).
    explicit V9TLCourseViewController(std::shared_ptr<TLCourseData> courseData);
    explicit V9TLCourseViewController(std::shared_ptr<V9TLCourseData> courseData);
    // Only the classroom's identifier is read.
    explicit V9TLCourseViewController(std::shared_ptr<V9TLClassroomData> classroomData);
    ~V9TLCourseViewController() override;

    const QString& courseId() const { return m_courseId; }
    // The course the page was opened with (its identifier is what counts).
    const std::shared_ptr<V9TLCourseData>& courseData() const { return m_courseData; }
    const std::shared_ptr<V9TLClassroomData>& classroomData() const { return m_classroomData; }
    const std::shared_ptr<V9TLCourseAllData>& courseAllData() const { return m_courseAllData; }
    const std::shared_ptr<V9TLClassroomAllData>& classroomAllData() const { return m_classroomAllData; }

    // The title of the classroom the course belongs to.
    const QString& classroomTitle() const { return m_classroomTitle; }
    void setClassroomTitle(const QString& classroomTitle) { m_classroomTitle = classroomTitle; }

    // Loads the bundle again (the course page's content).
    void reloadContent();
    // The questions tab for the page's course or classroom (the threads
    // screens make it through their routes; an empty page without them).
    os::ViewController* setupDetailView();
    V9TLCIntroViewController* introViewController() const;
    // The directory tab once it loaded.
    V9TLDirectoryViewController* directoryViewController() const;
    // The player over the picture (null before a lesson played).
    TLVideoPlayerView* playerView() const;

    // Loads the lesson's homework and exercise descriptions (the exams
    // feature's records, asked through its routes), keeps them for the
    // lesson's action popover and sets the red dots of its two entries: on
    // when the lesson has the task, off when the school answers without one;
    // a failed request leaves its dot as it was. `callBack` runs once both
    // replies came, with the first error (none when both succeeded); replies
    // for a lesson asked before the latest one are dropped.
    void homeworkAndexerciseWithLessonId(const QString& lessonId,
                                         std::function<void(std::optional<os::Error> error)> callBack);
    // The kept descriptions (none when the lesson has none).
    const std::shared_ptr<TLBaseModel>& homeworkDescription() const { return m_homeworkDescription; }
    const std::shared_ptr<TLBaseModel>& exerciseDescription() const { return m_exerciseDescription; }
    // Why a description is missing when its reply did not map (none when
    // the lesson simply has none).
    const std::optional<os::Error>& homeworkDescriptionError() const { return m_homeworkDescriptionError; }
    const std::optional<os::Error>& exerciseDescriptionError() const { return m_exerciseDescriptionError; }
    // The red dot of a lesson's homework or exercise entry, as stored in the
    // school's data cache ("homeworkMaskRed<host>", "exerciseMaskRed<host>").
    static bool homeworkMaskRed(const QString& lessonId);
    static bool exerciseMaskRed(const QString& lessonId);
    // The user opened the lesson's homework (0) or exercise (1) description:
    // its dot goes, and stays off when the lesson loads again.
    static void markDescriptionOpened(unsigned type, const QString& lessonId);

    os::StatusBarStyle preferredStatusBarStyle() const override { return m_statusBarStyle; }
    void viewDidLoad() override;

private:
    QStringList tabTitles() const override;
    os::ViewController* makeTabPage(int index, std::function<void(bool)> scrolled) override;
    os::View* makeBanner(const os::Rect& frame) override;
    bool knowsUserIsNoMember() const override;
    void joinFromBar() override;

    // The bundle names the user's membership, or the user joined here.
    bool hasMember() const;
    void bundleArrived();
    os::ViewController* makeDirectory(std::function<void(bool)> scrolled);
    void observeCourseDeleteOut();

    QString m_courseId;
    std::shared_ptr<V9TLCourseData> m_courseData;
    std::shared_ptr<V9TLClassroomData> m_classroomData;
    std::shared_ptr<V9TLCourseAllData> m_courseAllData;
    std::shared_ptr<V9TLClassroomAllData> m_classroomAllData;
    QString m_classroomTitle;
    os::StatusBarStyle m_statusBarStyle;
    QPointer<os::ImageView> m_banner;
    std::unique_ptr<TLBannerLessonPlayer> m_bannerPlayer;
    os::NotificationCenter::Token m_courseDeleteObserver = 0;
    quint64 m_requestSerial = 0;
    bool m_joined = false;  // joined from the page's bar
    std::shared_ptr<TLBaseModel> m_homeworkDescription;
    std::shared_ptr<TLBaseModel> m_exerciseDescription;
    std::optional<os::Error> m_homeworkDescriptionError;
    std::optional<os::Error> m_exerciseDescriptionError;
    quint64 m_descriptionSerial = 0;
};
