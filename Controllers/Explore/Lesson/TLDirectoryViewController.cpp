/*
 * Shows the directory of a course plan, or the plans of a classroom, and opens the task that is
 * tapped. Items and membership load side by side and may arrive in either order; each arrival runs
 * updateProgress, which derives the progress again and reloads the table. A tap passes the login
 * and membership checks, then takes the one opening slot until its request is answered. Two serial
 * numbers, one for loads and one for taps, let late answers be recognised and dropped. A finished
 * exam or live lesson has the learning task fetched again and swapped into the sections.
 */
#include "Controllers/Explore/Lesson/TLDirectoryViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Common/TLSchoolPageAddress.h"
#include "Controllers/Common/routes/ExamRoutes.h"
#include "Controllers/Common/routes/LiveRoutes.h"
#include "Controllers/Common/routes/LoginRoutes.h"
#include "Controllers/Common/routes/ThreadRoutes.h"
#include "Controllers/Explore/Lesson/TLDirectoryChapterHeader.h"
#include "Controllers/Explore/Lesson/TLDirectoryTaskCell.h"
#include "Controllers/Explore/TLCourseListViewCell.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/TLPlanIntroViewController.h"
#include "Controllers/Explore/TLReviewsViewController.h"
#include "Controllers/Explore/TLStudyProgressCell.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLCourseInfoData.h"
#include "os/ui/Color.h"
#include "os/ui/Image.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"

namespace {

constexpr double kMoreButtonSize = 50;
const QString kHeaderIdentifier = QStringLiteral("TLDirectoryHeader");

QString userToken() { return TLConfig::sharedConfig()->userToken(); }

// Takes over the page: without a navigation controller it is deleted here, so the caller must not
// use it afterwards. A null page is ignored.
void push(os::ViewController* from, os::ViewController* page) {
    if (!page)
        return;
    if (os::NavigationController* navigation = from->navigationController())
        navigation->pushViewController(page, true);
    else
        delete page;
}

}  // namespace

TLDirectoryViewController* TLDirectoryViewController::initWithCourseId(const QString& courseId) {
    auto* page = new TLDirectoryViewController;
    page->m_courseId = courseId;
    return page;
}

TLDirectoryViewController* TLDirectoryViewController::initWithClassroomId(const QString& classroomId) {
    auto* page = new TLDirectoryViewController;
    page->m_classroomId = classroomId;
    return page;
}

TLDirectoryViewController::~TLDirectoryViewController() {
    // The observation ends with the page.
    if (m_examObserver)
        os::NotificationCenter::defaultCenter().removeObserver(m_examObserver);
}

void TLDirectoryViewController::loadView() {
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::white());
    m_tableView = new os::TableView(root->bounds(), os::TableViewStyle::Plain);
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    root->addSubview(m_tableView);
    // A classroom lists several plans, so the menu about a single course is left out there, and
    // m_moreButton stays null.
    if (!isClassroom()) {
        const os::Rect bounds = root->bounds();
        // Placed 15 from the right edge and 80 from the bottom: on a view of 375 by 667 its corner
        // is at 310, 537. The flexible left and top margins set below keep those distances when
        // the view is resized.
        m_moreButton = new os::Button(os::Rect(bounds.width() - 15 - kMoreButtonSize,
                                               bounds.height() - 80 - kMoreButtonSize, kMoreButtonSize,
                                               kMoreButtonSize));
        m_moreButton->setImage(os::Image::named(QStringLiteral("moreIcon")));
        m_moreButton->setTitle(QStringLiteral("更多"));
        m_moreButton->setBackgroundColor(os::rgb(255, 114, 0));
        m_moreButton->setCornerRadius(kMoreButtonSize / 2);
        m_moreButton->setAutoresizingMask(os::AutoresizingFlexibleLeftMargin | os::AutoresizingFlexibleTopMargin);
        QPointer<TLDirectoryViewController> self(this);
        m_moreButton->addTarget(
            [self](os::Control&) {
                if (self)
                    self->moreButtonClick();
            },
            os::ControlEventTouchUpInside);
        root->addSubview(m_moreButton);
    }
    setView(root);
}

void TLDirectoryViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    m_tableView->setEstimatedRowHeight(TLDirectoryTaskCell::kRowHeight);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    // All three cell classes are registered before the data source is set, because
    // cellForRowAtIndexPath dequeues by these identifiers.
    m_tableView->registerClass(os::cellFactory<TLDirectoryTaskCell>(), TLDirectoryTaskCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<TLStudyProgressCell>(), TLStudyProgressCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<TLCourseListViewCell>(), TLCourseListViewCell::kReuseIdentifier);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    reloadDirectory();
}

// ---- Loading ----------------------------------------------------------------------------

void TLDirectoryViewController::reloadDirectory() {
    // Starting a load outdates the ones before it: callbacks compare the number they captured and
    // drop an answer that belongs to an earlier load.
    const quint64 load = ++m_loadSerial;
    QPointer<TLDirectoryViewController> self(this);
    if (isClassroom()) {
        TLCProjectData::requestClassroomProjectsById(
            m_classroomId, userToken(),
            [self, load](std::optional<QList<std::shared_ptr<TLCProjectData>>> plans, std::optional<os::Error>) {
                if (!self || self->m_loadSerial != load)
                    return;
                // A missing list counts as an empty one, so the table then shows no plans and no
                // error message appears.
                self->m_classroomProjects = plans.value_or(QList<std::shared_ptr<TLCProjectData>>());
                self->m_tableView->reloadData();
            });
    } else {
        TLChapterData::requestProjectItems(
            m_courseId, userToken(),
            [self, load](QList<std::shared_ptr<TLChapterData>> items, std::optional<os::Error> error) {
                if (!self || self->m_loadSerial != load)
                    return;
                // Returns before the sections are touched, so a failed reload leaves the directory
                // as it was.
                if (error) {
                    TLHUDView::sharedInstance()->showError(*error);
                    return;
                }
                self->itemsArrived(std::move(items));
            });
    }
    // Has to follow the increment above, since it captures m_loadSerial and both requests must
    // belong to the same load.
    requestMembership();
}

// "Not a member" and "not known yet" both leave m_memberData null; m_membershipKnown tells them
// apart.
void TLDirectoryViewController::requestMembership() {
    const QString token = userToken();
    const quint64 load = m_loadSerial;
    // Without a token nobody is logged in, so the answer is known to be "no member" and no request
    // is sent.
    if (token.isEmpty()) {
        m_memberData.reset();
        m_membershipKnown = true;
        updateProgress();
        return;
    }
    QPointer<TLDirectoryViewController> self(this);
    // Shared by the classroom and the course request. A null member is kept as well and also ends
    // the unknown state; the error that comes along is not looked at.
    auto keep = [self, load](std::shared_ptr<TLMemberData> member) {
        if (!self || self->m_loadSerial != load)
            return;
        self->m_memberData = std::move(member);
        self->m_membershipKnown = true;
        self->updateProgress();
    };
    if (isClassroom())
        TLMemberData::requestUserMemberInClassroom(m_classroomId, token,
                                                   [keep](std::shared_ptr<TLMemberData> member, auto) { keep(member); });
    else
        TLMemberData::requestUserMemberInCourse(m_courseId, token,
                                                [keep](std::shared_ptr<TLMemberData> member, auto) { keep(member); });
}

// The sections are replaced before updateProgress runs, because it counts the tasks in m_sections.
void TLDirectoryViewController::itemsArrived(QList<std::shared_ptr<TLChapterData>> items) {
    m_sections = tl_directory::sectionsOfItems(items, TLConfig::sharedConfig()->courseSetting());
    updateProgress();
}

// Runs after each change to the items, the membership or a single task. The progress stays null
// until the membership is known, and also for a user who is not a member; in both cases the card's
// section has no rows. If the membership comes first on a first load, the progress counts zero
// tasks until the items arrive.
void TLDirectoryViewController::updateProgress() {
    if (!isClassroom()) {
        m_learnProgress = m_membershipKnown ? tl_directory::learnProgressOf(m_memberData, tl_directory::tasksOf(m_sections))
                                            : nullptr;
        // The existing card is filled directly, since cellForRowAtIndexPath sets its data only
        // when it is first dequeued.
        if (m_progressCell && m_learnProgress)
            m_progressCell->setLearnProgress(m_learnProgress);
        // Also called with null, which tells the listener that there is no progress.
        if (learnProgressChanged)
            learnProgressChanged(m_learnProgress);
    }
    if (m_tableView)
        m_tableView->reloadData();
}

// ---- Table ------------------------------------------------------------------------------

int TLDirectoryViewController::numberOfSectionsInTableView(os::TableView*) {
    // Section 0 is reserved for the progress card, even when it has no row, so table section n
    // stands for m_sections[n - 1]. The methods below add or subtract this one.
    return isClassroom() ? 1 : 1 + int(m_sections.size());
}

int TLDirectoryViewController::numberOfRowsInSection(os::TableView*, int section) {
    if (isClassroom())
        return int(m_classroomProjects.size());
    if (section == 0)
        return m_learnProgress ? 1 : 0;
    // value() gives an empty section for an index out of range, and so zero rows.
    return int(m_sections.value(section - 1).rows.size());
}

os::TableViewCell* TLDirectoryViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                   const os::IndexPath& indexPath) {
    if (isClassroom()) {
        auto* cell = static_cast<TLCourseListViewCell*>(
            tableView->dequeueReusableCellWithIdentifier(TLCourseListViewCell::kReuseIdentifier, indexPath));
        cell->setCourseData(m_classroomProjects.value(indexPath.row), m_memberData != nullptr);
        return cell;
    }
    if (indexPath.section == 0) {
        // One card for the page's life: its bars animate from their last values.
        if (!m_progressCell) {
            m_progressCell = static_cast<TLStudyProgressCell*>(
                tableView->dequeueReusableCellWithIdentifier(TLStudyProgressCell::kReuseIdentifier, indexPath));
            m_progressCell->setLearnProgress(m_learnProgress);
        }
        return m_progressCell;
    }
    auto* cell = static_cast<TLDirectoryTaskCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLDirectoryTaskCell::kReuseIdentifier, indexPath));
    // value() returns a copy, and binding it to the reference keeps that copy alive to the end of
    // the method. Out of range it is null, and the cell is then returned unfilled.
    const std::shared_ptr<TLChapterData>& row = m_sections.value(indexPath.section - 1).rows.value(indexPath.row);
    // The cached state is looked up on disk each time the row is filled, so reloading a row is
    // enough to refresh its mark.
    if (row && row->task)
        cell->setTask(*row->task, tl_directory::rowStateOf(
                                      *row->task, tl_directory::isLessonCached(row->task->taskId, m_courseId)));
    else if (row)
        cell->setUnit(*row);
    return cell;
}

os::View* TLDirectoryViewController::viewForHeaderInSection(os::TableView* tableView, int section) {
    if (isClassroom() || section == 0)
        return nullptr;
    // The untitled section of items before the first chapter gets a band without text.
    const std::shared_ptr<TLChapterData>& chapter = m_sections.value(section - 1).chapter;
    return tl_directory::makeChapterHeader(tableView->bounds().width(), chapter ? tl_directory::headingText(*chapter) : QString());
}

// Has to exclude the same sections as viewForHeaderInSection, or space would be kept for a header
// that does not exist.
std::optional<double> TLDirectoryViewController::heightForHeaderInSection(os::TableView*, int section) {
    if (isClassroom() || section == 0)
        return 0;
    return tl_directory::kChapterHeaderHeight;
}

// Null for a classroom, for the progress card and for unit rows, so callers need only one check.
std::shared_ptr<TLPTaskData> TLDirectoryViewController::taskAt(const os::IndexPath& indexPath) const {
    if (isClassroom() || indexPath.section == 0)
        return nullptr;
    const std::shared_ptr<TLChapterData> row = m_sections.value(indexPath.section - 1).rows.value(indexPath.row);
    return row ? row->task : nullptr;
}

// The reverse of taskAt, returning table coordinates: a task in the third row of m_sections[0] is
// found at section 1, row 2. The first match wins.
std::optional<os::IndexPath> TLDirectoryViewController::indexPathOfTask(const QString& taskId) const {
    for (int section = 0; section < m_sections.size(); ++section) {
        const QList<std::shared_ptr<TLChapterData>>& rows = m_sections[section].rows;
        for (int row = 0; row < rows.size(); ++row) {
            if (rows[row]->task && rows[row]->task->taskId == taskId)
                return os::IndexPath{section + 1, row};
        }
    }
    return std::nullopt;
}

bool TLDirectoryViewController::shouldHighlightRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    if (isClassroom() || indexPath.section == 0)
        return true;
    const std::shared_ptr<TLPTaskData> task = taskAt(indexPath);
    // Passing false for the cached state spares a look at the disk; selectable() depends only on
    // the lock and the published status.
    return task && tl_directory::rowStateOf(*task, false).selectable();
}

void TLDirectoryViewController::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (isClassroom()) {
        if (std::shared_ptr<TLCProjectData> plan = m_classroomProjects.value(indexPath.row))
            push(this, TLCourseViewController::initWithCProjectData(plan, {}));
        return;
    }
    if (indexPath.section == 0) {
        if (m_learnProgress)
            push(this, TLPlanIntroViewController::initWithLearnProgressData(m_learnProgress));
        return;
    }
    // taskAt gives null for a unit heading, which requestLessonDataByTask ignores.
    requestLessonDataByTask(taskAt(indexPath));
}

void TLDirectoryViewController::scrollViewDidScroll(os::ScrollView* scrollView) {
    // Reports true once the content has moved up, and false at the top or while it is pulled down
    // past it.
    if (scrollToTopOffset)
        scrollToTopOffset(scrollView->contentOffset().y > 0);
}

// ---- Opening a task ---------------------------------------------------------------------

void TLDirectoryViewController::startNextTask() {
    // A member whose tasks are all finished has no next task, and nothing opens. The trial task is
    // used only when there is no progress at all.
    if (m_learnProgress) {
        if (m_learnProgress->nextTask)
            requestLessonDataByTask(m_learnProgress->nextTask);
        return;
    }
    if (m_trialTask)
        requestLessonDataByTask(m_trialTask);
}

// For a member, access code 0 lets the task through and any other code shows the message that came
// with it. Each refusal shows its message here, so the caller just returns.
bool TLDirectoryViewController::passesMembership(const TLPTaskData& task) {
    if (m_memberData) {
        if (m_memberData->accessCode == 0)
            return true;
        TLHUDView::sharedInstance()->showInfoMessage(m_memberData->accessMsg);
        return false;
    }
    // Without membership only a free video or audio task plays, as a trial.
    if (tl_directory::playsInPlace(task.type) && task.isFree == QLatin1String("1"))
        return true;
    TLHUDView::sharedInstance()->showInfoMessage(kTrialOnlyMessage);
    return false;
}

// Takes the opening slot. The new serial number marks answers to earlier taps as outdated, and
// m_learningTask remembers what to fetch again when an exam or a live lesson ends.
bool TLDirectoryViewController::beginTap(const std::shared_ptr<TLPTaskData>& task) {
    if (m_openingTask)
        return false;
    ++m_tapSerial;
    m_openingTask = true;
    m_learningTask = task;
    return true;
}

void TLDirectoryViewController::requestLessonDataByTask(std::shared_ptr<TLPTaskData> task) {
    // The slot is checked here as well as in beginTap, so that a second tap during an opening
    // shows neither the login page nor a membership message.
    if (!task || !tl_directory::rowStateOf(*task, false).selectable() || m_openingTask)
        return;
    if (TLTools::shouldLoginFirstByPresentingView(true))
        return;
    // beginTap comes last: a tap refused by an earlier check must not leave the slot taken, which
    // would block the taps after it.
    if (!passesMembership(*task) || !beginTap(task))
        return;
    const quint64 tap = m_tapSerial;
    // Homework and exercises open from the task itself and need no lesson data, so they leave
    // before the loading display is shown.
    if (task->type == QLatin1String("homework")) {
        openHomework(task, tap);
        return;
    }
    if (task->type == QLatin1String("exercise")) {
        openDescription(task, tap);
        return;
    }
    QPointer<TLDirectoryViewController> self(this);
    TLHUDView::showLoading();
    TLLessonData::requestLessonAllDataByID(
        task->taskId, userToken(), QVariantMap(),
        [self, tap, task](std::shared_ptr<TLLessonData> lesson, std::optional<os::Error> error) {
            // Dismissed before the checks, so the loading display also goes away when the page is
            // gone or the tap is outdated.
            TLHUDView::dismiss();
            if (!self || !self->isCurrentTap(tap))
                return;
            // Ends the tap ahead of the error check, so that a failed request does not hold up the
            // next tap.
            self->endTap();
            if (error || !lesson) {
                if (error)
                    TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            self->openLesson(lesson, task);
        });
}

// Homework already handed in goes to its result page, any other status to the description. On the
// second path the tap stays open and its number is passed on, so both requests count as one
// opening.
void TLDirectoryViewController::openHomework(const std::shared_ptr<TLPTaskData>& task, quint64 tap) {
    QPointer<TLDirectoryViewController> self(this);
    ExamRoutes::requestHomeworkStatusOf(task->taskId, [self, task, tap](const QString& status) {
        if (!self || !self->isCurrentTap(tap))
            return;
        if (status == QLatin1String("finished") || status == QLatin1String("reviewing")) {
            self->endTap();
            // The route may not be installed; make is then empty and nothing opens.
            if (const auto& make = ExamRoutes::installed().makeHomeworkResult)
                push(self, make(task->taskId));
            return;
        }
        self->openDescription(task, tap);
    });
}

// Fetches the task again instead of using the one from the directory, and hands the loaded one to
// the description page.
void TLDirectoryViewController::openDescription(const std::shared_ptr<TLPTaskData>& task, quint64 tap) {
    QPointer<TLDirectoryViewController> self(this);
    TLPTaskData::requestTaskDataByCourseId(
        m_courseId, task->taskId, userToken(),
        [self, tap](std::shared_ptr<TLPTaskData> loaded, std::optional<os::Error> error) {
            if (!self || !self->isCurrentTap(tap))
                return;
            self->endTap();
            if (error || !loaded) {
                if (error)
                    TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            if (const auto& make = ExamRoutes::installed().makeTaskDescription) {
                push(self, make(loaded));
                // Exams are started from the description page, so observing begins once one has
                // been opened.
                self->observeExamFinished();
            }
        });
}

// Chooses by the type of the loaded lesson, not by that of the directory's task. Types without a
// branch of their own, such as "ppt", end at the unsupported message.
void TLDirectoryViewController::openLesson(const std::shared_ptr<TLLessonData>& lesson,
                                           const std::shared_ptr<TLPTaskData>& task) {
    const QString& type = lesson->type;
    if (type == QLatin1String("testpaper")) {
        if (const auto& make = ExamRoutes::installed().makeTestpaperInfo)
            presentViewController(new os::NavigationController(make(lesson)), true);
        return;
    }
    QPointer<TLDirectoryViewController> self(this);
    if (type == QLatin1String("live")) {
        if (const auto& make = LiveRoutes::installed().makeTaskLivePage)
            push(this, make(m_courseId, task->taskId, [self] {
                     if (self)
                         self->reloadLearningTask();
                 }));
        return;
    }
    if (tl_directory::playsInPlace(type)) {
        // Playback waits for the answer about the cellular network, and by then the page may be
        // gone or playLesson unset, so both are checked inside the callback.
        TLTools::cellularNetworkAlert([self, lesson](bool allowed, int) {
            if (self && allowed && self->playLesson)
                self->playLesson(lesson);
        });
        return;
    }
    TLHUDView::sharedInstance()->showInfoMessage(kUnsupportedMessage);
}

// ---- Finished exams ---------------------------------------------------------------------

void TLDirectoryViewController::observeExamFinished() {
    // One observer serves the whole life of the page. Adding another for each description opened
    // would run examDidFinish several times for one notification.
    if (m_examObserver)
        return;
    QPointer<TLDirectoryViewController> self(this);
    m_examObserver = os::NotificationCenter::defaultCenter().addObserver(
        TLNotificationNames::kExamFinishedNotification, [self](const os::Notification& notification) {
            if (self)
                self->examDidFinish(notification);
        });
}

void TLDirectoryViewController::examDidFinish(const os::Notification& notification) {
    if (!m_learningTask)
        return;
    // A task finished by a score waits for the result page's score.
    const bool byScore = m_learningTask->activity &&
                         m_learningTask->activity->finishType == TLPActivityData::FinishTypeScore;
    // With an empty notification object a task finished by score is left alone; with an object of
    // "85" it is fetched again.
    if (byScore && notification.object.toString().isEmpty())
        return;
    reloadLearningTask();
}

void TLDirectoryViewController::reloadLearningTask() {
    if (!m_learningTask)
        return;
    QPointer<TLDirectoryViewController> self(this);
    // The id is copied because m_learningTask may point to another task by the time the answer
    // comes. A failed request gives no task, and the directory keeps the old one.
    const QString taskId = m_learningTask->taskId;
    TLPTaskData::requestTaskDataByCourseId(m_courseId, taskId, userToken(),
                                           [self, taskId](std::shared_ptr<TLPTaskData> loaded, auto) {
                                               if (!self || !loaded || loaded->taskId != taskId)
                                                   return;
                                               self->replaceTask(loaded);
                                           });
}

// Puts a freshly loaded task in place of the old one with the same id, wherever the page holds it.
// A task that has left the directory since then changes no row.
void TLDirectoryViewController::replaceTask(const std::shared_ptr<TLPTaskData>& task) {
    if (m_learningTask && m_learningTask->taskId == task->taskId)
        m_learningTask = task;
    const std::optional<os::IndexPath> indexPath = indexPathOfTask(task->taskId);
    if (!indexPath)
        return;
    // The index path is in table coordinates, hence the minus one. The chapter's lessons list
    // shares this row object, so it sees the new task too.
    m_sections[indexPath->section - 1].rows[indexPath->row]->task = task;
    if (m_tableView)
        m_tableView->reloadRowsAtIndexPaths({*indexPath}, os::TableViewRowAnimation::None);
    // The finished state may have changed, and with it the percentage and the next task.
    updateProgress();
}

// ---- The "more" menu --------------------------------------------------------------------

void TLDirectoryViewController::moreButtonClick() {
    // Hidden while the menu is up; the second callback below shows it again.
    if (m_moreButton)
        m_moreButton->setHidden(true);
    QPointer<TLDirectoryViewController> self(this);
    TLModelPresentViewManager::modelPresentMoreFeatureViewClickButton(
        [self](int index) {
            if (self)
                self->moreMenuItemTapped(index);
        },
        [self] {
            if (self && self->m_moreButton)
                self->m_moreButton->setHidden(false);
        });
}

// The index is the position in the menu: 0 opens the course threads, 1 the share panel and 2 the
// reviews. Other values are ignored.
void TLDirectoryViewController::moreMenuItemTapped(int index) {
    switch (index) {
    case 0:
        if (const auto& make = ThreadRoutes::installed().makeCourseThreads)
            push(this, make(m_courseId, m_projectData));
        break;
    case 1: {
        // The plan's data may be absent; sharing then still works from the course id, with empty
        // title, summary and cover.
        const std::shared_ptr<TLCourseInfoData> set = m_projectData ? m_projectData->courseSet : nullptr;
        LoginRoutes::showSharePanel(
            this, tl_school_page::shareItems(tl_school_page::pagePath(false, m_courseId),
                                             m_projectData ? m_projectData->title : QString(),
                                             m_projectData ? m_projectData->summary : QString(),
                                             set ? set->coverLarge : QString()));
        break;
    }
    case 2:
        // The reviews alone, not as a tab of a page.
        push(this, TLReviewsViewController::initWithCProjectId(m_courseId));
        break;
    default:
        break;
    }
}
