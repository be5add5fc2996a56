/*
 * Lets the user choose the videos of a course and enters them in the cache lists and the download
 * queue. Loading runs in a fixed order: the stored lists, the bottom bar, the course request, then
 * the bar's blocks and the open sections. filterDataWithData() splits the course into lesson lists
 * and headings that share their section index with m_isExpand, so the three must stay in step. The
 * choice itself is the shouldDownload flag of each lesson, set by row taps and check-all and
 * collected by cacheDownloadCourseDataWithData(). Lessons already in a stored list are kept out of
 * it by isListed().
 */
#include "Controllers/Explore/Lesson/VideoDownload/TLLessonDownloadController.h"

#include "Controllers/Explore/Lesson/VideoDownload/TLDownloadViews.h"
#include "Controllers/Common/TLHUDView.h"
#include "Helpers/DownloadManager/TLDownloadCacheLists.h"
#include "Helpers/TLConfig.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Color.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationItem.h"
#include "os/ui/Screen.h"

#include <QPointer>

namespace tl_chooser_layout {
constexpr double kHeadingHeight = TLLessonDownloadHeadView::kHeight;
constexpr double kEmptyHeadingHeight = 1;
constexpr double kFooterHeight = 1;
constexpr double kRowHeight = 50;
}  // namespace tl_chooser_layout

using namespace tl_chooser_layout;

TLLessonDownloadController::TLLessonDownloadController(const QString& courseID) : m_courseID(courseID) {
    setTitle(QStringLiteral("缓存课时"));
}

bool TLLessonDownloadController::isOffered(const TLDownLessonsData& lesson) {
    if (lesson.type != QLatin1String("video"))
        return false;
    // The identifiers name the lesson's folder: without them a lesson would
    // be cached into, and deleted with, its course's or user's folder.
    if (lesson.Id.isEmpty() || lesson.courseId.isEmpty())
        return false;
    // An uploaded file decides alone: storage "cloud" is offered whatever the media address says,
    // and other storage is refused even if that address is empty. The address counts only for a
    // lesson without an uploaded file.
    if (lesson.uploadFile)
        return lesson.uploadFile->storage == QLatin1String("cloud");
    // An address that is present and empty; a missing one is no offer.
    return !lesson.mediaUri.isNull() && lesson.mediaUri.isEmpty();
}

std::optional<TLLessonDownloadController::Sections> TLLessonDownloadController::filterDataWithData(
    const QList<std::shared_ptr<TLBaseModel>>& items) {
    // A lesson list is closed when the next heading comes, and the last one after the loop. For
    // lesson A, heading 1, lesson B, heading 2, with both lessons offered, the headings become
    // untitled, 1, 2 and the lists [A], [B], [], one list for each heading.
    Sections result;
    const auto lessonOf = [](const std::shared_ptr<TLBaseModel>& item) {
        return std::dynamic_pointer_cast<TLDownLessonsData>(item);
    };
    const auto chapterOf = [](const std::shared_ptr<TLBaseModel>& item) {
        return std::dynamic_pointer_cast<TLChapterData>(item);
    };
    // Lessons before the first heading go under an untitled one.
    if (!items.isEmpty() && lessonOf(items.first()))
        result.chapters.append(std::make_shared<TLChapterData>());
    QList<std::shared_ptr<TLDownLessonsData>> current;
    for (const auto& item : items) {
        if (auto lesson = lessonOf(item)) {
            if (isOffered(*lesson)) {
                current.append(lesson);
                result.isEmpty = false;
            }
        } else if (auto chapter = chapterOf(item)) {
            // A heading that follows another without offered lessons between them closes an empty
            // list, which keeps the indexes aligned. The very first heading has nothing before it
            // to close.
            if (!current.isEmpty()) {
                result.lessons.append(current);
                current.clear();
            } else if (!result.chapters.isEmpty()) {
                result.lessons.append(QList<std::shared_ptr<TLDownLessonsData>>());
            }
            result.chapters.append(chapter);
        }
    }
    if (!items.isEmpty()) {
        // A closing lesson ends its group even if it was not offered and `current` is empty; a
        // closing heading gets an empty list of its own.
        if (lessonOf(items.last()))
            result.lessons.append(current);
        else if (chapterOf(items.last()))
            result.lessons.append(QList<std::shared_ptr<TLDownLessonsData>>());
    }
    // Without items there is no section at all. Headings without offered lessons still give
    // sections, and only isEmpty tells that there is nothing to cache.
    if (result.lessons.isEmpty())
        return std::nullopt;
    return result;
}

os::EmptyStateView* TLLessonDownloadController::makeEmptyStateView() {
    auto* empty = new os::EmptyStateView;
    empty->setImage(os::Image::named(QStringLiteral("EmptyTrendIcon")));
    empty->setTitle(QStringLiteral("暂无可缓存数据"));
    empty->titleLabel()->setFont(os::boldSystemFont(15));
    empty->titleLabel()->setTextColor(os::rgb(113, 119, 125));
    return empty;
}

void TLLessonDownloadController::loadView() {
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::white());
    const os::Rect b = root->bounds();
    // Leaves the height of the bottom bar free; the bar itself is added once the stored lists have
    // been read.
    m_tableView = new os::TableView({0, 0, b.width(), b.height() - TLDownloadBottomView::kHeight},
                                    os::TableViewStyle::Plain);
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    root->addSubview(m_tableView);
    setView(root);
}

void TLLessonDownloadController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    setTitle(QStringLiteral("缓存课时"));
    QPointer<TLLessonDownloadController> self(this);
    navigationItem()->setLeftBarButtonItem(new os::BarButtonItem(
        QStringLiteral("取消"), os::BarButtonItem::Style::Plain,
        [self](os::BarButtonItem*) {
            if (self)
                self->cancelButton();
        },
        this));
    m_tableView->registerClass<TLDownloadTableViewCell>(TLDownloadTableViewCell::kReuseIdentifier);
    m_tableView->setRowHeight(kRowHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    m_emptyView = makeEmptyStateView();
    // Reads m_isEmpty at the time of the check, so a change of the flag has to be followed by
    // update().
    m_emptyView->setEmptinessCheck([self] { return self && self->m_isEmpty; });
    m_emptyView->attachTo(m_tableView);

    TLHUDView::showLoading();
    // The stored lists come first because the rows and isListed() compare against them, and the
    // bar has to exist before checkAll() and downloadVideo() set their blocks on it.
    getDownloadingAndAlreadySource([self] {
        if (!self)
            return;
        self->addBottomViewDoCheckAllAndDownload();
        self->requestCourseDataCompletion([self] {
            // Without sections the bar keeps its blocks unset, and its buttons then choose and
            // record nothing.
            if (!self || self->m_lessonDownloadArray.isEmpty())
                return;
            self->checkAll();
            self->downloadVideo();
            // Has to come before the reload: a section without a flag counts as closed and would
            // show no rows.
            self->expand();
            self->m_tableView->reloadData();
        });
    });
}

void TLLessonDownloadController::getDownloadingAndAlreadySource(std::function<void()> then) {
    QPointer<TLLessonDownloadController> self(this);
    TLDownloadCacheLists::current().readLists([self, then = std::move(then)](TLDownloadCacheLists::Lists lists) {
        if (!self)
            return;
        // A course with nothing stored gives empty lists. This also runs after a recording, to
        // refresh what isListed() sees.
        self->m_downloadingArray = lists.downloading.value(self->m_courseID);
        self->m_alreadyDownloadArray = lists.downloaded.value(self->m_courseID);
        then();
    });
}

void TLLessonDownloadController::addBottomViewDoCheckAllAndDownload() {
    const os::Rect b = view()->bounds();
    m_bottomView = new TLDownloadBottomView(
        {0, b.height() - TLDownloadBottomView::kHeight, b.width(), TLDownloadBottomView::kHeight});
    m_bottomView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleTopMargin);
    m_bottomView->setDownloadBottomViewType(TLDownloadBottomView::kCacheMode);
    view()->addSubview(m_bottomView);
}

void TLLessonDownloadController::requestCourseDataCompletion(std::function<void()> completion) {
    QPointer<TLLessonDownloadController> self(this);
    TLCourseDownLessonsData::requestDownloadViewDataWithToken(
        TLConfig::sharedConfig()->userToken(), {{QStringLiteral("courseId"), m_courseID}},
        [self, completion = std::move(completion)](std::shared_ptr<TLCourseDownLessonsData> record,
                                                   std::optional<os::Error>) {
            if (!self)
                return;
            self->m_downLessonData = record;
            // Set on the course object itself, since that object is later handed to
            // addChosenLessons() with the chosen lessons.
            if (record && record->course)
                record->course->classroomTitle = self->m_classroomTitle;
            // A null record is treated as a course without items: no sections come back and the
            // empty state shows.
            const auto sections =
                filterDataWithData(record ? record->lessonsArray : QList<std::shared_ptr<TLBaseModel>>{});
            self->m_isEmpty = !sections || sections->isEmpty;
            if (sections) {
                self->m_lessonDownloadArray = sections->lessons;
                self->m_chapterArray = sections->chapters;
            }
            TLHUDView::dismiss();
            // Follows the change of m_isEmpty above, which the emptiness check reads.
            self->m_emptyView->update();
            // Runs for an empty result too, so the caller checks for sections itself.
            completion();
        });
}

bool TLLessonDownloadController::isListed(const TLDownLessonsData& lesson) const {
    // Matches by identifier and skips the head of each list, as the row's setupButtonState() does.
    // The two must agree, or a row showing a status could still be chosen.
    for (const auto* list : {&m_alreadyDownloadArray, &m_downloadingArray}) {
        for (qsizetype i = 1; i < list->size(); ++i) {
            const auto* record = dynamic_cast<const TLDownLessonsData*>(list->at(i).get());
            if (record && record->Id == lesson.Id)
                return true;
        }
    }
    return false;
}

void TLLessonDownloadController::checkAll() {
    QPointer<TLLessonDownloadController> self(this);
    m_bottomView->setCheckAllBlock([self](bool selected) {
        if (!self)
            return;
        for (const auto& section : self->m_lessonDownloadArray) {
            // Lessons waiting or cached stay unchosen even when all are checked. Closed sections
            // are covered too, and unchecking also clears choices made row by row.
            for (const auto& lesson : section)
                lesson->shouldDownload = selected && !self->isListed(*lesson);
        }
        self->m_tableView->reloadData();
    });
}

void TLLessonDownloadController::downloadVideo() {
    QPointer<TLLessonDownloadController> self(this);
    m_bottomView->setDownloadBlock([self]() -> QList<std::shared_ptr<TLDownLessonsData>> {
        return self ? self->cacheDownloadCourseDataWithData() : QList<std::shared_ptr<TLDownLessonsData>>{};
    });
}

void TLLessonDownloadController::expand() {
    // One flag for each section, all open at first.
    m_isExpand = QList<bool>(m_lessonDownloadArray.size(), true);
}

QList<std::shared_ptr<TLDownLessonsData>> TLLessonDownloadController::cacheDownloadCourseDataWithData() {
    QList<std::shared_ptr<TLDownLessonsData>> chosen;
    for (const auto& section : m_lessonDownloadArray) {
        for (const auto& lesson : section) {
            // Goes by the flag alone, so chosen lessons in closed sections are included.
            if (lesson->shouldDownload)
                chosen.append(lesson);
        }
    }
    if (chosen.isEmpty()) {
        // Nothing chosen, nothing recorded: no empty course in the downloads tab.
        TLHUDView::sharedInstance()->showInfoMessage(QStringLiteral("请选择要缓存的视频"));
        return {};
    }
    std::shared_ptr<TLCourseData> course = m_downLessonData ? m_downLessonData->course : nullptr;
    QPointer<TLLessonDownloadController> self(this);
    // Appended to the stored list as it is then: lessons the queue finished
    // meanwhile stay finished and other courses keep their lists.
    TLDownloadCacheLists::current().addChosenLessons(course, chosen, [self](std::optional<os::Error> error) {
        if (!self)
            return;
        // After a failed write nothing is queued and the chooser stays open with its choice, ready
        // for another try.
        if (error) {
            TLHUDView::sharedInstance()->showError(*error);
            return;
        }
        // Queued only after the lists took the lessons, so a failed write starts no download.
        self->m_bottomView->queueDownloadVideoData();
        // The rows show the lessons just recorded as waiting.
        self->getDownloadingAndAlreadySource([self] {
            if (self)
                self->m_tableView->reloadData();
        });
        // The chooser closes from the message's callback, not at once.
        TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("已加入缓存列表"), [self] {
            if (self)
                self->dismissViewControllerAnimated(true);
        });
    });
    // The bar stores this list as its download data, which queueDownloadVideoData() passes to the
    // queue.
    return chosen;
}

void TLLessonDownloadController::extendWithSection(int section) {
    // Also turns away taps before expand() has filled the flags.
    if (section < 0 || section >= m_isExpand.size())
        return;
    // Switched before the table is told, because numberOfRowsInSection() reads the flag and the
    // new count has to fit the rows inserted or deleted. Closing a section of three lessons
    // deletes rows 0 to 2, and its count is then 0.
    m_isExpand[section] = !m_isExpand[section];
    QList<os::IndexPath> rows;
    for (int row = 0; row < m_lessonDownloadArray.at(section).size(); ++row)
        rows.append(os::IndexPath::forRow(row, section));
    if (m_isExpand[section])
        m_tableView->insertRowsAtIndexPaths(rows, os::TableViewRowAnimation::Fade);
    else
        m_tableView->deleteRowsAtIndexPaths(rows, os::TableViewRowAnimation::Fade);
    if (const auto selected = m_tableView->indexPathForSelectedRow())
        m_tableView->scrollToRowAtIndexPath(*selected, os::TableViewScrollPosition::None, true);
}

void TLLessonDownloadController::cancelButton() { dismissViewControllerAnimated(true); }

int TLLessonDownloadController::numberOfSectionsInTableView(os::TableView*) {
    return int(m_lessonDownloadArray.size());
}

int TLLessonDownloadController::numberOfRowsInSection(os::TableView*, int section) {
    // value() gives false for a section without a flag, so it counts as closed.
    if (section < 0 || section >= m_lessonDownloadArray.size() || !m_isExpand.value(section))
        return 0;
    return int(m_lessonDownloadArray.at(section).size());
}

os::TableViewCell* TLLessonDownloadController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                     const os::IndexPath& indexPath) {
    auto* cell = static_cast<TLDownloadTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLDownloadTableViewCell::kReuseIdentifier, indexPath));
    cell->setDownloadTableViewCellType(0);
    // Handed over before the lesson, because setLesson() compares at once; a reused cell would
    // otherwise judge it by the lists it got earlier.
    cell->setCacheLists(m_downloadingArray, m_alreadyDownloadArray);
    cell->setLesson(m_lessonDownloadArray.at(indexPath.section).at(indexPath.row));
    return cell;
}

std::optional<double> TLLessonDownloadController::heightForHeaderInSection(os::TableView*, int section) {
    // A section without offered lessons shrinks to a height of 1 and gets no heading view below.
    // It stays in the table so that the section numbers still fit the arrays.
    return m_lessonDownloadArray.value(section).isEmpty() ? kEmptyHeadingHeight : kHeadingHeight;
}

std::optional<double> TLLessonDownloadController::heightForFooterInSection(os::TableView*, int) {
    return kFooterHeight;
}

os::View* TLLessonDownloadController::viewForHeaderInSection(os::TableView* tableView, int section) {
    if (m_lessonDownloadArray.value(section).isEmpty())
        return nullptr;
    auto* head = new TLLessonDownloadHeadView({0, 0, tableView->bounds().width(), kHeadingHeight});
    // The heading is built anew here, so its arrow takes the state from m_isExpand.
    head->setIsExpand(m_isExpand.value(section));
    head->setChapterData(m_chapterArray.value(section));
    QPointer<TLLessonDownloadController> self(this);
    // The captured number stays valid because opening and closing changes only rows, not the order
    // of sections.
    head->setExpandButtonClick([self, section] {
        if (self)
            self->extendWithSection(section);
    });
    return head;
}

os::View* TLLessonDownloadController::viewForFooterInSection(os::TableView*, int) { return nullptr; }

std::optional<os::IndexPath> TLLessonDownloadController::willSelectRowAtIndexPath(os::TableView*,
                                                                                   const os::IndexPath& indexPath) {
    // An index outside the lists gives a null lesson instead of a failed access, and the row is
    // refused.
    const auto lesson = m_lessonDownloadArray.value(indexPath.section).value(indexPath.row);
    // Lessons waiting or cached cannot be chosen.
    if (!lesson || isListed(*lesson))
        return std::nullopt;
    return indexPath;
}

void TLLessonDownloadController::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    const auto lesson = m_lessonDownloadArray.value(indexPath.section).value(indexPath.row);
    // The same test as before the selection, so a listed lesson is not switched here either.
    if (!lesson || isListed(*lesson))
        return;
    lesson->shouldDownload = !lesson->shouldDownload;
    // The choice lives in shouldDownload, not in the table's selection; with the row deselected,
    // the next tap on it can switch the lesson back. The reload then redraws the tick through
    // setLesson().
    tableView->deselectRowAtIndexPath(indexPath, false);
    tableView->reloadRowsAtIndexPaths({indexPath}, os::TableViewRowAnimation::None);
}
