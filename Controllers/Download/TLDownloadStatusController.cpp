/*
 * Lists one course's lessons, either the finished ones or those still to download, and lets the
 * user play, pick and delete them. Loading reads the cached lists asynchronously, replaces the
 * array as a whole and reloads the table; a finished download triggers the same path again. Entry
 * 0 of the array is not a lesson row, so table row n stands for entry n + 1 throughout. Picks are
 * kept as index paths, and the bottom bar's titles and enabled state are derived from how many
 * there are.
 */
#include "Controllers/Download/TLDownloadStatusController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLPageRootView.h"
#include "Controllers/Common/routes/ExploreRoutes.h"
#include "Controllers/Download/TLDownloadLessonCell.h"
#include "Controllers/Download/TLDownloadStyle.h"
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "os/ui/AlertController.h"
#include "os/ui/Animation.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace {

// Gives null for an index out of range as well as for an entry of another type, so callers need
// only one test.
std::shared_ptr<TLDownLessonsData> lessonAt(const QList<std::shared_ptr<TLBaseModel>>& list, qsizetype index) {
    return std::dynamic_pointer_cast<TLDownLessonsData>(list.value(index));
}
}  // namespace

TLDownloadStatusController::TLDownloadStatusController(unsigned status, std::shared_ptr<TLCourseData> courseData)
    : m_status(status), m_courseData(std::move(courseData)) {}

TLDownloadStatusController::~TLDownloadStatusController() {
    // The observer exists only once the data source has been set up, so a controller whose view
    // was not loaded has nothing to remove.
    if (m_downloadOK)
        os::NotificationCenter::defaultCenter().removeObserver(m_downloadOK);
}

void TLDownloadStatusController::loadView() {
    m_tableView = tl_page_root::loadRootList(this);

    m_bottomView = new os::View;
    m_bottomView->setBackgroundColor(os::white());
    m_checkAllButton = new os::Button;
    m_checkAllButton->setTitle(QStringLiteral("全选"));
    m_checkAllButton->setTitleColor(os::rgb(43, 51, 59));
    m_checkAllButton->addTarget([this](os::Control& sender) { checkAllButtonClick(static_cast<os::Button*>(&sender)); },
                                os::ControlEventTouchUpInside);
    m_bottomView->addSubview(m_checkAllButton);
    m_deleteButton = new os::Button;
    m_deleteButton->setTitle(QStringLiteral("删除"));
    m_deleteButton->setTitleColor(tl_download_style::accent());
    m_deleteButton->setTitleColor(tl_download_style::separator(), os::ControlStateDisabled);
    m_deleteButton->addTarget([this](os::Control& sender) { deleteButtonClick(static_cast<os::Button*>(&sender)); },
                              os::ControlEventTouchUpInside);
    m_deleteButton->setEnabled(false);
    m_bottomView->addSubview(m_deleteButton);
    view()->addSubview(m_bottomView);
    layoutBottomBar();
}

// The table gets its data source and delegate before the first read is started, since that read
// ends in a reload.
void TLDownloadStatusController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    requesetCourseDeadline();
    configTableView();
    getDataSource();
}

void TLDownloadStatusController::viewDidLayoutSubviews() { layoutBottomBar(); }

void TLDownloadStatusController::layoutBottomBar() {
    // The layout can be asked for before the bar is built, for instance when editing is switched
    // before the view loads.
    if (!m_bottomView)
        return;
    // With m_bottomLayout at 0 the bar's top is its own height above the bottom edge; at
    // -kBottomBarHeight the two cancel out and the top lies on the edge itself.
    const os::Rect b = view()->bounds();
    // Below the bottom edge (out of sight) unless editing.
    m_bottomView->setFrame({0, b.height() - kBottomBarHeight - m_bottomLayout, b.width(), kBottomBarHeight});
    m_checkAllButton->setFrame({0, 0, b.width() / 2, kBottomBarHeight});
    m_deleteButton->setFrame({b.width() / 2, 0, b.width() / 2, kBottomBarHeight});
}

void TLDownloadStatusController::requesetCourseDeadline() {
    QPointer<TLDownloadStatusController> self(this);
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Course/getCourse"), TLConfig::sharedConfig()->userToken(),
        {{QStringLiteral("courseId"), m_courseData ? m_courseData->courseId : QString()}}, TLNetAPIClient::POST,
        [self](QJsonValue result, std::optional<os::Error> error) {
            // On an error, or an answer without a member object, the deadline stays as it was, and
            // opening lessons goes on using that value.
            if (!self || error)
                return;
            // A member object without a deadline gives 0, which does not count as expired; only a
            // negative value blocks playing.
            const QJsonValue member = result.toObject().value(QStringLiteral("member"));
            if (member.isObject())
                self->m_deadline = member.toObject().value(QStringLiteral("deadline")).toVariant().toLongLong();
        });
}

void TLDownloadStatusController::configTableView() {
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_tableView->setEstimatedRowHeight(55);
    m_tableView->registerClass<TLDownloadLessonCell>(TLDownloadLessonCell::kReuseIdentifier);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

void TLDownloadStatusController::getDataSource() {
    QPointer<TLDownloadStatusController> self(this);
    // Registered before the first read, so that a download that finishes while the lists are being
    // read causes another read.
    m_downloadOK = os::NotificationCenter::defaultCenter().addObserver(
        TLDownloadTasks::kDownloadOKNotification, [self](const os::Notification&) {
            if (self)
                self->receiveNewFile();
        });
    const TLDownloadCacheLists lists = TLDownloadCacheLists::current();
    m_dataSourceKey = m_status == TLDownloadTasks::Finished ? TLDownloadCacheLists::downloadCacheKey(lists.userId())
                                                            : TLDownloadCacheLists::downloadingCacheKey(lists.userId());
    // Only this first load requeues lessons; later reloads pass no completion.
    updateDataSource([self] {
        if (self)
            self->requeue();
    });
}

void TLDownloadStatusController::updateDataSource(std::function<void()> completion) {
    QPointer<TLDownloadStatusController> self(this);
    const bool finished = m_status == TLDownloadTasks::Finished;
    const QString courseId = m_courseData ? m_courseData->courseId : QString();
    // Read on the lists' own queue; the table only ever sees a whole list.
    TLDownloadCacheLists::current().readLists(
        [self, finished, courseId, completion = std::move(completion)](TLDownloadCacheLists::Lists lists) {
            if (!self)
                return;
            QList<std::shared_ptr<TLBaseModel>> list =
                (finished ? lists.downloaded : lists.downloading).value(courseId);
            // Lessons still to download keep the order of the stored list.
            if (finished)
                list = downloadedSort(std::move(list));
            self->m_dataSourceArray = std::move(list);
            // Runs after the array is replaced, because requeue takes its lessons from it, and
            // before the table reloads.
            if (completion)
                completion();
            self->m_loaded = true;
            // Whether all rows are picked depends on the list's length, so the bar has to be
            // worked out again for the new list.
            self->setDeleteCount(int(self->m_deleteArray.size()));
            self->m_tableView->reloadData();
        });
}

QList<std::shared_ptr<TLBaseModel>> TLDownloadStatusController::downloadedSort(QList<std::shared_ptr<TLBaseModel>> list) {
    // Also keeps begin() + 1 below from stepping past the end of an empty list.
    if (list.size() < 2)
        return list;
    // Entry 0 stays in front and only the lessons after it are sorted: lesson numbers 10, 9, 2
    // become 2, 9, 10, where text order would put 10 first. Equal numbers keep their order, and an
    // entry that is no lesson counts as 0.
    std::stable_sort(list.begin() + 1, list.end(),
                     [](const std::shared_ptr<TLBaseModel>& a, const std::shared_ptr<TLBaseModel>& b) {
                         const auto* la = dynamic_cast<const TLDownLessonsData*>(a.get());
                         const auto* lb = dynamic_cast<const TLDownLessonsData*>(b.get());
                         return (la ? la->number.toLongLong() : 0) < (lb ? lb->number.toLongLong() : 0);
                     });
    return list;
}

void TLDownloadStatusController::requeue() {
    // Only the screen opened with the waiting status restarts downloads, and a list holding
    // nothing but entry 0 has none to restart.
    if (m_status != TLDownloadTasks::Waiting || m_dataSourceArray.size() < 2)
        return;
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    // A queue that already holds lessons is left alone, so that they are not added twice.
    if (!tasks->downloadingArray().isEmpty())
        return;
    QList<std::shared_ptr<TLDownLessonsData>> lessons;
    for (qsizetype i = 1; i < m_dataSourceArray.size(); ++i) {
        if (auto lesson = lessonAt(m_dataSourceArray, i))
            lessons.append(lesson);
    }
    tasks->downloadVideoWithArray(lessons);
}

void TLDownloadStatusController::receiveNewFile() {
    // Picks are row positions, not lessons, and would point at other lessons once the new list is
    // in.
    m_deleteArray.clear();
    updateDataSource();
}

int TLDownloadStatusController::numberOfRowsInSection(os::TableView*, int) {
    // A list of 4 entries has 3 rows; an empty one would give -1 and is raised to 0.
    return std::max(0, int(m_dataSourceArray.size()) - 1);
}

os::TableViewCell* TLDownloadStatusController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                     const os::IndexPath& indexPath) {
    // The cast relies on configTableView registering TLDownloadLessonCell under this identifier.
    auto* cell = static_cast<TLDownloadLessonCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLDownloadLessonCell::kReuseIdentifier, indexPath));
    cell->setDownloadLeeson(lessonAt(m_dataSourceArray, indexPath.row + 1));
    cell->setIsEditting(m_isEditting);
    // The pick mark comes from the array each time, so a reused row does not carry over the mark
    // of another one.
    cell->setIsSelected(m_deleteArray.contains(indexPath));
    return cell;
}

void TLDownloadStatusController::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, false);
    // While editing, a tap toggles the pick instead of playing; the reload then redraws the marks
    // from the array.
    if (m_isEditting) {
        if (m_deleteArray.contains(indexPath))
            m_deleteArray.removeAll(indexPath);
        else
            m_deleteArray.append(indexPath);
        setDeleteCount(int(m_deleteArray.size()));
        m_tableView->reloadData();
        return;
    }
    // Lessons that are not finished do not open from here.
    if (m_status != TLDownloadTasks::Finished)
        return;
    if (m_deadline < 0) {
        TLHUDView::sharedInstance()->showText(QStringLiteral("课程已过期"));
        return;
    }
    const auto lesson = lessonAt(m_dataSourceArray, indexPath.row + 1);
    const auto& makePlayer = ExploreRoutes::installed().makeCachedLessonPlayer;
    // The player comes from an installed route, which may be absent, and the factory may itself
    // return null, so both are tested before pushing.
    if (!lesson || !makePlayer || !navigationController())
        return;
    if (os::ViewController* player = makePlayer(lesson))
        navigationController()->pushViewController(player, true);
}

void TLDownloadStatusController::setIsEditting(bool editing) {
    m_isEditting = editing;
    // Must be set before the animation, whose block reads it through layoutBottomBar.
    m_bottomLayout = editing ? 0 : -kBottomBarHeight;
    QPointer<TLDownloadStatusController> self(this);
    os::animate(0.3, [self] {
        if (self)
            self->layoutBottomBar();
    });
    // Editing can be switched before the view is loaded; the rows then take the flag when they are
    // first configured.
    if (m_tableView)
        m_tableView->reloadData();
}

void TLDownloadStatusController::setDeleteCount(int count) {
    m_deleteCount = count;
    // The extra 1 stands for entry 0: with 4 entries, 3 picks mean that all lessons are picked.
    setIsCheckAll(m_dataSourceArray.size() == count + 1);
    if (m_deleteButton)
        m_deleteButton->setEnabled(count != 0);
}

void TLDownloadStatusController::setIsCheckAll(bool checkAll) {
    m_isCheckAll = checkAll;
    if (m_checkAllButton)
        m_checkAllButton->setTitle(checkAll ? QStringLiteral("取消全选") : QStringLiteral("全选"));
}

void TLDownloadStatusController::checkAllButtonClick(os::Button*) {
    // Flipped first, because the new value decides whether the picks are rebuilt or just cleared.
    setIsCheckAll(!m_isCheckAll);
    m_deleteArray.clear();
    if (m_isCheckAll) {
        // Four entries give rows 0, 1 and 2.
        for (int row = 0; row + 1 < m_dataSourceArray.size(); ++row)
            m_deleteArray.append(os::IndexPath::forRow(row, 0));
    }
    setDeleteCount(int(m_deleteArray.size()));
    m_tableView->reloadData();
}

void TLDownloadStatusController::deleteButtonClick(os::Button*) {
    auto* alert = new os::AlertController(QString(), QStringLiteral("是否要删除"), os::AlertController::Style::Alert);
    alert->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}, true});
    alert->addAction({QStringLiteral("删除"), os::AlertAction::Style::Destructive, {}, true});
    // The question may be answered after this controller is gone, so the handler holds it weakly.
    QPointer<TLDownloadStatusController> self(this);
    // 0 the cancel button, 1 the destructive one.
    alert->setTapHandler([self](int index) {
        if (self && index == 1)
            self->deleteData();
    });
    presentViewController(alert, true);
}

void TLDownloadStatusController::deleteData() {
    if (m_deleteArray.isEmpty())
        return;
    // A sorted copy, as the picks are stored in the order they were tapped.
    QList<os::IndexPath> picked = m_deleteArray;
    std::sort(picked.begin(), picked.end());
    QList<std::shared_ptr<TLDownLessonsData>> lessons;
    QStringList lessonIds;
    // Lessons and ids are collected before anything is removed, while the row positions still
    // match the array.
    for (const os::IndexPath& path : picked) {
        if (auto lesson = lessonAt(m_dataSourceArray, path.row + 1)) {
            lessons.append(lesson);
            lessonIds.append(lesson->Id);
        }
    }
    // From the last row up, so that the indexes stay right.
    for (auto it = picked.rbegin(); it != picked.rend(); ++it) {
        // Picking rows 0 and 2 of entry 0, A, B, C removes index 3 and then index 1, which leaves
        // entry 0 and B.
        if (it->row + 1 < m_dataSourceArray.size())
            m_dataSourceArray.removeAt(it->row + 1);
    }
    // The array has to be shortened by now, because the table asks for the row count again and
    // expects it to match the deleted rows.
    m_tableView->beginUpdates();
    m_tableView->deleteRowsAtIndexPaths(picked, os::TableViewRowAnimation::Fade);
    m_tableView->endUpdates();
    // The old positions no longer fit the shortened list, and the count of 0 disables the delete
    // button.
    m_deleteArray.clear();
    setDeleteCount(0);

    const bool finished = m_status == TLDownloadTasks::Finished;
    TLDownloadTasks* tasks = TLDownloadTasks::shareTasks();
    if (!finished) {
        // Lessons still to download also sit in the shared queue, so they are taken out of it by
        // id before the stored lists change.
        tasks->downloadingArray().removeIf([&lessonIds](const std::shared_ptr<TLDownLessonsData>& queued) {
            return queued && lessonIds.contains(queued->Id);
        });
    }
    const QString courseId = m_courseData ? m_courseData->courseId : QString();
    QPointer<TLDownloadStatusController> self(this);
    // The records go first and the folders only after that succeeded, so a failed removal does not
    // leave listed lessons without their files.
    TLDownloadCacheLists::current().removeLessons(
        courseId, lessonIds, finished, [self, lessons](std::optional<os::Error> error) {
            if (error) {
                // The lists kept the lessons: so do their folders, and the list shows them again.
                TLHUDView::sharedInstance()->showError(*error);
                if (self)
                    self->updateDataSource();
                return;
            }
            // Not tied to the controller: the captured lessons are cleaned up even if the screen
            // was closed meanwhile.
            for (const auto& lesson : lessons)
                TLDownloadTasks::shareTasks()->removeDownloadLessonData(lesson);
        });
}
