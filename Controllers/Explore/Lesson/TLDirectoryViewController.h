#pragma once

#include "Controllers/Explore/Lesson/TLDirectorySections.h"
#include "Models/TLCProjectData.h"
#include "Models/TLLessonData.h"
#include "Models/TLLearnProgressData.h"
#include "Models/TLMemberData.h"
#include "Models/TLPTaskData.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/Button.h"
#include "os/ui/TableView.h"
#include "os/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TLStudyProgressCell;

// The lesson directory of the first screen generation, the directory tab of
// the course page. For a plan: the learning-progress card of a member over
// the plan's items in sections by chapter, units and tasks as rows; a task
// opens by its lesson type (requestLessonDataByTask); the "more" button
// opens the plan's Q&A, share panel and reviews. For a classroom: the
// classroom's plans, each opening its course page.
//
// A tap opens one thing: while a tap is being answered further taps open
// nothing, and a reply for an earlier tap, or after the page went, does
// nothing.
class TLDirectoryViewController : public os::ViewController,
                                  private os::TableViewDataSource,
                                  private os::TableViewDelegate {
    Q_OBJECT
public:
    static inline const QString kTrialOnlyMessage = QStringLiteral("请先加入学习");
    static inline const QString kUnsupportedMessage = QStringLiteral("暂不支持该类型课时");

    static TLDirectoryViewController* initWithCourseId(const QString& courseId);
    static TLDirectoryViewController* initWithClassroomId(const QString& classroomId);
    ~TLDirectoryViewController() override;

    const QString& courseId() const { return m_courseId; }
    const QString& classroomId() const { return m_classroomId; }
    bool isClassroom() const { return !m_classroomId.isEmpty(); }

    // Called with a flag as the user scrolls (the course page folds its banner).
    std::function<void(bool)> scrollToTopOffset;
    // Plays a video or audio lesson in the course page's banner.
    std::function<void(std::shared_ptr<TLLessonData> lesson)> playLesson;
    // Runs whenever the member's learning progress changes (none: not a member).
    std::function<void(std::shared_ptr<TLLearnProgressData> progress)> learnProgressChanged;

    // The plan record (the Q&A list and the share panel read it).
    void setProjectData(std::shared_ptr<TLCProjectData> projectData) { m_projectData = std::move(projectData); }
    const std::shared_ptr<TLCProjectData>& projectData() const { return m_projectData; }
    // The plan's trial task, which the banner's start opens without progress.
    void setTrialTask(std::shared_ptr<TLPTaskData> trialTask) { m_trialTask = std::move(trialTask); }

    // Loads the items (or the classroom's plans) and the user's membership.
    void reloadDirectory();
    // The banner's start: the next task of the progress, else the trial task.
    void startNextTask();

    // Opens a task by its lesson type (login, membership, then the type's screen).
    void requestLessonDataByTask(std::shared_ptr<TLPTaskData> task);
    // "ExamFinished": the task being learned loads again.
    void examDidFinish(const os::Notification& notification);

    // The "more" menu: 0 the plan's Q&A, 1 the share panel, 2 the reviews.
    void moreButtonClick();
    void moreMenuItemTapped(int index);
    os::Button* moreButton() const { return m_moreButton; }

    const QList<TLDirectorySection>& sections() const { return m_sections; }
    const QList<std::shared_ptr<TLCProjectData>>& classroomProjects() const { return m_classroomProjects; }
    const std::shared_ptr<TLMemberData>& memberData() const { return m_memberData; }
    const std::shared_ptr<TLLearnProgressData>& learnProgress() const { return m_learnProgress; }
    // The task last opened, which "ExamFinished" reloads.
    const std::shared_ptr<TLPTaskData>& learningTask() const { return m_learningTask; }
    // Whether a tap is being answered.
    bool isOpeningTask() const { return m_openingTask; }
    os::TableView* tableView() const { return m_tableView; }
    // The table index of a task's row (section 0 is the progress card).
    std::optional<os::IndexPath> indexPathOfTask(const QString& taskId) const;

    void loadView() override;
    void viewDidLoad() override;

private:
    TLDirectoryViewController() = default;

    int numberOfSectionsInTableView(os::TableView*) override;
    int numberOfRowsInSection(os::TableView*, int section) override;
    os::TableViewCell* cellForRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    os::View* viewForHeaderInSection(os::TableView* tableView, int section) override;
    std::optional<double> heightForHeaderInSection(os::TableView*, int section) override;
    bool shouldHighlightRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) override;
    void scrollViewDidScroll(os::ScrollView* scrollView) override;

    void requestMembership();
    void itemsArrived(QList<std::shared_ptr<TLChapterData>> items);
    void updateProgress();
    bool passesMembership(const TLPTaskData& task);
    // Starts answering a tap: false when one is being answered already.
    bool beginTap(const std::shared_ptr<TLPTaskData>& task);
    void endTap() { m_openingTask = false; }
    bool isCurrentTap(quint64 tap) const { return tap == m_tapSerial && m_openingTask; }
    void openHomework(const std::shared_ptr<TLPTaskData>& task, quint64 tap);
    void openDescription(const std::shared_ptr<TLPTaskData>& task, quint64 tap);
    void openLesson(const std::shared_ptr<TLLessonData>& lesson, const std::shared_ptr<TLPTaskData>& task);
    void observeExamFinished();
    void reloadLearningTask();
    void replaceTask(const std::shared_ptr<TLPTaskData>& task);
    std::shared_ptr<TLPTaskData> taskAt(const os::IndexPath& indexPath) const;

    QString m_courseId;
    QString m_classroomId;
    std::shared_ptr<TLCProjectData> m_projectData;
    std::shared_ptr<TLPTaskData> m_trialTask;
    std::shared_ptr<TLMemberData> m_memberData;
    bool m_membershipKnown = false;
    std::shared_ptr<TLLearnProgressData> m_learnProgress;
    QList<TLDirectorySection> m_sections;
    QList<std::shared_ptr<TLCProjectData>> m_classroomProjects;
    std::shared_ptr<TLPTaskData> m_learningTask;
    // Every tap and every reload counts; replies of an earlier one are dropped.
    quint64 m_tapSerial = 0;
    quint64 m_loadSerial = 0;
    bool m_openingTask = false;
    os::NotificationCenter::Token m_examObserver = 0;
    QPointer<os::TableView> m_tableView;
    QPointer<os::Button> m_moreButton;
    QPointer<TLStudyProgressCell> m_progressCell;
};
