/*
 * Shows a course's lessons grouped by chapter, or a classroom's courses, in one table, and opens
 * what is tapped. reloadDirectory fetches the data for the mode in use, at first load and after a
 * login; course items pass through lessonsArrived, which builds m_sections, while classroom
 * replies fill m_classroomCourses and m_learnStatuses. The table methods choose between these
 * stores with isClassroom(). A tapped lesson goes through openLesson, which checks access and then
 * pushes a page or calls playLesson. m_loadSerial keeps a late reply from replacing a newer one.
 */
#include "Controllers/Explore/Lesson/V9TLDirectoryViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/routes/ExamRoutes.h"
#include "Controllers/Common/routes/LiveRoutes.h"
#include "Controllers/Explore/Lesson/TLDirectoryChapterHeader.h"
#include "Controllers/Explore/Lesson/TLDirectorySections.h"
#include "Controllers/Explore/Lesson/TLDirectoryTaskCell.h"
#include "Controllers/Explore/Lesson/V9TLPopoverActionView.h"
#include "Controllers/Explore/Lesson/VideoDownload/TLLessonDownloadController.h"
#include "Controllers/Explore/TLCourseListViewCell.h"
#include "Controllers/Explore/V9TLCourseViewController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLTools.h"
#include "Models/TLLessonsData.h"
#include "os/foundation/Paths.h"
#include "os/ui/Color.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStorageInfo>

namespace {

constexpr double kCacheBarHeight = 44;

// A function-local static, made on first use and shared by all pages of this class.
V9TLDirectoryViewController::FreeSpaceQuery& freeSpaceQuery() {
    static V9TLDirectoryViewController::FreeSpaceQuery query;
    return query;
}

}  // namespace

// Replaces the query for the whole process, not for one page. Passing an empty one brings back the
// reading of the real disk.
void V9TLDirectoryViewController::setFreeSpaceQuery(FreeSpaceQuery query) { freeSpaceQuery() = std::move(query); }

qint64 V9TLDirectoryViewController::freeDownloadSpace() {
    if (freeSpaceQuery())
        return freeSpaceQuery()();
    // Measures the volume that holds the documents folder. Qt answers -1 for a volume it cannot
    // read, which falls below any positive minimum and so counts as no space.
    return QStorageInfo(os::paths::documentsDir()).bytesAvailable();
}

V9TLDirectoryViewController* V9TLDirectoryViewController::initWithCourseId(const QString& courseId,
                                                                           V9TLCourseViewController* coursePage) {
    // Only m_courseId is set here, and only m_classroomId in the classroom variant below; a page
    // is made for one mode and keeps it. The caller gets a bare pointer to the new page.
    auto* page = new V9TLDirectoryViewController;
    page->m_courseId = courseId;
    page->m_coursePage = coursePage;
    return page;
}

V9TLDirectoryViewController* V9TLDirectoryViewController::initWithClassroomId(const QString& classroomId,
                                                                              V9TLCourseViewController* coursePage) {
    auto* page = new V9TLDirectoryViewController;
    page->m_classroomId = classroomId;
    page->m_coursePage = coursePage;
    return page;
}

V9TLDirectoryViewController::~V9TLDirectoryViewController() {
    // The observer is added in viewDidLoad, so a page whose view was never loaded has none to
    // remove.
    if (m_loginObserver)
        os::NotificationCenter::defaultCenter().removeObserver(m_loginObserver);
}

void V9TLDirectoryViewController::loadView() {
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::white());
    const os::Rect bounds = root->bounds();
    double top = 0;
    // The cache bar belongs to a single course. In a classroom m_cacheButton is not made and the
    // table starts at 0; otherwise it starts at 44, so a root 600 high leaves it 556.
    if (!isClassroom()) {
        m_cacheButton = new os::Button(os::Rect(0, 0, bounds.width(), kCacheBarHeight));
        m_cacheButton->setTitle(QStringLiteral("缓存课时"));
        m_cacheButton->setTitleColor(os::rgb(255, 114, 0));
        m_cacheButton->setAutoresizingMask(os::AutoresizingFlexibleWidth);
        QPointer<V9TLDirectoryViewController> self(this);
        m_cacheButton->addTarget(
            [self](os::Control&) {
                if (self)
                    self->cacheButtonClick();
            },
            os::ControlEventTouchUpInside);
        root->addSubview(m_cacheButton);
        top = kCacheBarHeight;
    }
    m_tableView = new os::TableView(os::Rect(0, top, bounds.width(), bounds.height() - top), os::TableViewStyle::Plain);
    // With both dimensions flexible the table follows the root's size, while the cache bar above
    // keeps its height and changes only in width.
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    root->addSubview(m_tableView);
    setView(root);
}

void V9TLDirectoryViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    m_tableView->setEstimatedRowHeight(TLDirectoryTaskCell::kRowHeight);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    // Both cell classes are registered whatever the mode; cellForRowAtIndexPath dequeues by these
    // identifiers and casts without a check.
    m_tableView->registerClass(os::cellFactory<TLDirectoryTaskCell>(), TLDirectoryTaskCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<V9TLCourseListViewCell>(), V9TLCourseListViewCell::kReuseIdentifier);
    // Source and delegate are set before the first load, so the table is ready when a reply calls
    // reloadData. Until then both stores are empty and it shows no rows.
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // A visitor's directory is empty of what needs a login: a login from
    // one of its alerts fills it.
    QPointer<V9TLDirectoryViewController> self(this);
    m_loginObserver = os::NotificationCenter::defaultCenter().addObserver(
        TLTools::kUserLoginNotification, [self](const os::Notification&) {
            if (self)
                self->reloadDirectory();
        });
    // The login observer is already in place here, so a login during this first load starts a
    // second one whose number makes the first reply stale.
    reloadDirectory();
}

void V9TLDirectoryViewController::reloadDirectory() {
    // Each load takes the next number and its callback compares it. If a login starts load 2 while
    // load 1 is still out, the reply of 1 is dropped, even when it arrives last.
    const quint64 load = ++m_loadSerial;
    QPointer<V9TLDirectoryViewController> self(this);
    // Read afresh on each call, so that the reload after a login is sent with the new user's
    // token.
    const QString token = TLConfig::sharedConfig()->userToken();
    if (isClassroom()) {
        TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
            QStringLiteral("ClassRoom/getClassRoomCoursesAndProgress"), token,
            {{QStringLiteral("classRoomId"), m_classroomId}}, TLNetAPIClient::GET,
            [self, load](QJsonValue reply, std::optional<os::Error> error) {
                // The page may be gone by the time the reply comes, so self is tested before the
                // number is read through it.
                if (!self || self->m_loadSerial != load)
                    return;
                // On an error the rows of the last good load stay on show under the message.
                if (error) {
                    TLHUDView::sharedInstance()->showError(*error);
                    return;
                }
                const QJsonObject object = reply.toObject();
                // A reply without a usable course list counts as an empty one and clears the
                // table.
                self->m_classroomCourses =
                    V9TLCourseData::modelsFromJSONArray(object.value(QStringLiteral("courses")))
                        .value_or(QList<std::shared_ptr<V9TLCourseData>>());
                // The learn status of each course, by its place in the list.
                self->m_learnStatuses.clear();
                const QJsonArray progress = object.value(QStringLiteral("progress")).toArray();
                // Runs over the courses, not the progress entries, so both lists end up equally
                // long. QJsonArray::at gives an undefined value past its end, so with 3 courses
                // and 2 entries the third course gets an empty map.
                for (int i = 0; i < self->m_classroomCourses.size(); ++i)
                    self->m_learnStatuses.append(progress.at(i).toObject().toVariantMap());
                self->m_tableView->reloadData();
            });
        return;
    }
    TLLessonsData::requestLessonsDataWithCourseId(
        m_courseId, token, [self, load](std::shared_ptr<TLLessonsData> lessons, std::optional<os::Error> error) {
            if (!self || self->m_loadSerial != load)
                return;
            // No lessons ends the load in either case; a message appears only if an error came
            // with it, and the rows shown so far remain.
            if (!lessons) {
                if (error)
                    TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            self->lessonsArrived(lessons->lessonsArray);
        });
}

// Turns the flat list into sections: an item of type "chapter" opens one, and what follows becomes
// its rows until the next. For lesson A, chapter 1, a unit, lesson B, chapter 2, the result is a
// section without a chapter holding A, chapter 1 holding the unit and B, and an empty chapter 2.
void V9TLDirectoryViewController::lessonsArrived(const QList<std::shared_ptr<TLBaseModel>>& items) {
    m_sections.clear();
    for (const std::shared_ptr<TLBaseModel>& item : items) {
        // Chapters and units share this class and differ in the type string, so the cast alone
        // does not tell a heading from a row.
        auto chapter = std::dynamic_pointer_cast<TLChapterData>(item);
        if (chapter && chapter->type == QLatin1String("chapter")) {
            m_sections.append(Section{chapter, {}});
            continue;
        }
        // Items that are neither of the two model classes are left out, because the cells can show
        // nothing else.
        if (!chapter && !std::dynamic_pointer_cast<TLLessonData>(item))
            continue;
        // Rows that come before the first chapter need a section to go into; its null chapter
        // later gives it no header. It also makes the last() below valid.
        if (m_sections.isEmpty())
            m_sections.append(Section{nullptr, {}});
        m_sections.last().rows.append(item);
    }
    m_tableView->reloadData();
}

// Searches in table order and returns the first match. Units fail the cast and are passed over.
// The path holds until the next reload rebuilds m_sections; in a classroom nothing is found, since
// m_sections is never filled there.
std::optional<os::IndexPath> V9TLDirectoryViewController::indexPathOfLesson(const QString& lessonId) const {
    for (int section = 0; section < m_sections.size(); ++section) {
        for (int row = 0; row < m_sections[section].rows.size(); ++row) {
            auto lesson = std::dynamic_pointer_cast<TLLessonData>(m_sections[section].rows[row]);
            if (lesson && lesson->internalBaseClassIdentifier == lessonId)
                return os::IndexPath{section, row};
        }
    }
    return std::nullopt;
}

// ---- Table ------------------------------------------------------------------------------

int V9TLDirectoryViewController::numberOfSectionsInTableView(os::TableView*) {
    return isClassroom() ? 1 : int(m_sections.size());
}

int V9TLDirectoryViewController::numberOfRowsInSection(os::TableView*, int section) {
    if (isClassroom())
        return int(m_classroomCourses.size());
    // value() gives an empty section for an index out of range, hence 0 rows instead of an
    // assertion.
    return int(m_sections.value(section).rows.size());
}

os::TableViewCell* V9TLDirectoryViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                     const os::IndexPath& indexPath) {
    if (isClassroom()) {
        auto* cell = static_cast<V9TLCourseListViewCell*>(
            tableView->dequeueReusableCellWithIdentifier(V9TLCourseListViewCell::kReuseIdentifier, indexPath));
        cell->setCourseData(m_classroomCourses.value(indexPath.row), true);
        // The status is found by row number, which is why reloadDirectory fills one entry per
        // course.
        cell->setLearnStatus(m_learnStatuses.value(indexPath.row));
        return cell;
    }
    auto* cell = static_cast<TLDirectoryTaskCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLDirectoryTaskCell::kReuseIdentifier, indexPath));
    const std::shared_ptr<TLBaseModel> row = m_sections.value(indexPath.section).rows.value(indexPath.row);
    // A reused cell may still hold the handler of the lesson it showed before. It is cleared first
    // because the unit branch sets none.
    cell->actionTapped = nullptr;
    if (auto lesson = std::dynamic_pointer_cast<TLLessonData>(row)) {
        // Looked up each time the row is filled, so a lesson cached or removed meanwhile shows its
        // new state once the row is filled again.
        const bool cached = tl_directory::isLessonCached(lesson->internalBaseClassIdentifier, m_courseId);
        cell->setLesson(*lesson, tl_directory::rowStateOf(*lesson, cached));
        QPointer<V9TLDirectoryViewController> self(this);
        // The handler keeps the lesson itself, not its row number, so it still acts on the right
        // lesson after m_sections was rebuilt.
        cell->actionTapped = [self, lesson](os::Button* sender) {
            if (self)
                self->showActions(lesson, sender);
        };
    } else if (auto unit = std::dynamic_pointer_cast<TLChapterData>(row)) {
        cell->setUnit(*unit);
    }
    return cell;
}

os::View* V9TLDirectoryViewController::viewForHeaderInSection(os::TableView* tableView, int section) {
    if (isClassroom())
        return nullptr;
    // value() returns a temporary section. Binding a reference to its member keeps that temporary
    // alive to the end of the function.
    const std::shared_ptr<TLChapterData>& chapter = m_sections.value(section).chapter;
    return tl_directory::makeChapterHeader(tableView->bounds().width(), chapter ? chapter->title : QString());
}

std::optional<double> V9TLDirectoryViewController::heightForHeaderInSection(os::TableView*, int section) {
    if (isClassroom())
        return 0;
    // Height 0 hides the header of the section without a chapter, for which viewForHeaderInSection
    // still builds one with an empty title.
    return m_sections.value(section).chapter ? tl_directory::kChapterHeaderHeight : 0;
}

void V9TLDirectoryViewController::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (isClassroom()) {
        // A row past the end of the list gives a null course, and nothing is opened.
        if (std::shared_ptr<V9TLCourseData> course = m_classroomCourses.value(indexPath.row)) {
            if (os::NavigationController* navigation = navigationController()) {
                auto* page = new V9TLCourseViewController(course);
                // Passes the title on so that the course page, opened from a classroom, knows
                // which one it came from.
                page->setClassroomTitle(m_classroomTitle);
                navigation->pushViewController(page, true);
            }
        }
        return;
    }
    // For a unit row the cast gives null, so a tap on it only clears the selection.
    if (auto lesson = std::dynamic_pointer_cast<TLLessonData>(m_sections.value(indexPath.section).rows.value(indexPath.row)))
        openLesson(lesson);
}

void V9TLDirectoryViewController::scrollViewDidScroll(os::ScrollView* scrollView) {
    // Reports on each scroll whether the list has left its top: an offset of 12 gives true, while
    // 0 or a negative offset from pulling down gives false.
    if (scrollToTopOffset)
        scrollToTopOffset(scrollView->contentOffset().y > 0);
}

// ---- Actions ----------------------------------------------------------------------------

void V9TLDirectoryViewController::cacheButtonClick() {
    // The login comes before the space check, so a visitor is not told about storage first.
    if (TLTools::shouldLoginFirstByPresentingView(true))
        return;
    if (freeDownloadSpace() < kMinimumFreeBytes) {
        TLHUDView::sharedInstance()->showErrorMessage(kNoSpaceMessage);
        return;
    }
    TLLessonDownloadController* chooser = TLLessonDownloadController::initWithCourseID(m_courseId);
    chooser->setClassroomTitle(m_classroomTitle);
    // The chooser gets a navigation controller of its own because it is presented over this page,
    // not pushed onto its stack.
    presentViewController(new os::NavigationController(chooser), true);
}

// The checks run from the lesson to the user: published, logged in, then joined. What remains is
// sorted by type, and a type not handled ends in a message.
void V9TLDirectoryViewController::openLesson(const std::shared_ptr<TLLessonData>& lesson) {
    if (!lesson || lesson->status != QLatin1String("published"))
        return;
    if (TLTools::shouldLoginFirstByPresentingView(true))
        return;
    // Without having joined, a user gets past only with a lesson that plays in place and whose
    // free field is exactly "1"; being free is not enough for other types.
    if (!m_isJoined && !(tl_directory::playsInPlace(lesson->type) && lesson->free == QLatin1String("1"))) {
        TLHUDView::sharedInstance()->showInfoMessage(QStringLiteral("请先加入学习"));
        return;
    }
    os::NavigationController* navigation = navigationController();
    const QString& type = lesson->type;
    if (type == QLatin1String("testpaper")) {
        // The page comes from a factory registered elsewhere. With none installed, or without a
        // navigation controller, the tap has no effect; the live branch works the same way.
        const auto& make = ExamRoutes::installed().makeTestpaperInfo;
        if (navigation && make)
            navigation->pushViewController(make(lesson), true);
        return;
    }
    if (type == QLatin1String("live")) {
        const auto& make = LiveRoutes::installed().makeV9LessonLivePage;
        if (navigation && make)
            navigation->pushViewController(make(m_courseId, lesson->internalBaseClassIdentifier), true);
        return;
    }
    if (tl_directory::playsInPlace(type)) {
        // The answer may come after the page has closed, hence the guarded pointer. The lambda
        // holds its own share of the lesson, which therefore survives a reload in the meantime.
        QPointer<V9TLDirectoryViewController> self(this);
        TLTools::cellularNetworkAlert([self, lesson](bool allowed, int) {
            if (self && allowed && self->playLesson)
                self->playLesson(lesson);
        });
        return;
    }
    TLHUDView::sharedInstance()->showInfoMessage(QStringLiteral("暂不支持该类型课时"));
}

void V9TLDirectoryViewController::showActions(const std::shared_ptr<TLLessonData>& lesson, os::View* anchor) {
    // The popover is built on the course page, so a directory without one offers no actions.
    if (!lesson || !m_coursePage)
        return;
    // One popover at a time: the one of an earlier tap goes.
    if (m_actionView)
        m_actionView->deleteLater();
    // m_actionView moves to the new popover at once, while the old one is destroyed by deleteLater
    // when control returns to the event loop.
    m_actionView = new V9TLPopoverActionView(m_coursePage, lesson->internalBaseClassIdentifier, this);
    m_actionView->showFromView(anchor);
}
