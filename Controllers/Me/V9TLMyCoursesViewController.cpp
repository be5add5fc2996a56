/*
 * Lists what a user studies, or on a teaching page what they teach, and lets them open, share or
 * leave an entry. A pull or a choice in the filter menu goes through startReloadData to
 * requestStudyData, whose reply reaches setDataArray. From there the list either goes straight to
 * setProgressArray or first asks for course progress; setProgressArray is where the table is
 * redrawn. m_type selects both the request and the way rows are read. Each reply is checked
 * against m_loadGeneration, so one that belongs to an earlier load is dropped.
 */
#include "Controllers/Me/V9TLMyCoursesViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLPageRootView.h"
#include "Controllers/Common/TLSchoolPageAddress.h"
#include "Controllers/Common/UITableView+EmptyBackground.h"
#include "Controllers/Common/routes/ExploreRoutes.h"
#include "Controllers/Common/routes/LoginRoutes.h"
#include "Controllers/Common/routes/WebRoutes.h"
#include "Controllers/Me/TLStudyListSupport.h"
#include "Controllers/Me/V9TLMyStudyCell.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDisplayUtils.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/V9TLClassroomData.h"
#include "Models/V9TLCourseData.h"
#include "os/ui/Color.h"
#include "os/ui/NavigationController.h"
#include "os/ui/Screen.h"

namespace {

// The position of "班级" in itemArray. m_type is the chosen menu row, so the order of itemArray and
// the cases in requestStudyData must change together.
constexpr int kTypeClassrooms = 3;
const QString kLimit = QStringLiteral("1000");

// A list of derived pointers does not convert to a list of base pointers, so a new list is built.
// The records themselves are shared, which lets the rows cast them back to their own type later.
template <class T>
QList<std::shared_ptr<TLBaseModel>> asItems(const QList<std::shared_ptr<T>>& records) {
    QList<std::shared_ptr<TLBaseModel>> items;
    items.reserve(records.size());
    for (const auto& record : records)
        items.append(record);
    return items;
}

}  // namespace

V9TLMyCoursesViewController::~V9TLMyCoursesViewController() {
    // The table may be absent if the view was never loaded. If it is there, it is unhooked so that
    // it cannot call back into a destroyed page.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

const QStringList& V9TLMyCoursesViewController::itemArray() {
    static const QStringList items{QStringLiteral("最近"), QStringLiteral("课程"), QStringLiteral("直播"),
                                   QStringLiteral("班级")};
    return items;
}

void V9TLMyCoursesViewController::loadView() {
    m_tableView = tl_page_root::loadRootList(this);
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
}

// The order matters: the cell class is registered before the table has a data source, and the
// header exists before the first request, whose reply ends its refreshing.
void V9TLMyCoursesViewController::viewDidLoad() {
    m_type = 0;
    m_tableView->registerClass<V9TLMyStudyCell>(V9TLMyStudyCell::kReuseIdentifier);
    m_tableView->setEstimatedRowHeight(100);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_empty = tl_empty_background::attachNoRecordBackground(m_tableView);
    // Matches m_type 0, so the menu's title and the first request agree.
    m_currentSelectedItem = itemArray().first();

    m_header = new os::RefreshHeader([this] { startReloadData(); });
    m_header->stateLabel()->setHidden(true);
    m_header->lastUpdatedLabel()->setHidden(true);
    m_header->attachTo(m_tableView);

    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    requestStudyData();
}

void V9TLMyCoursesViewController::startReloadData() {
    // Raised before the request, which captures the new number; replies to loads already under way
    // then no longer match.
    ++m_loadGeneration;
    // Several requests send the list's size as their "start", so it must be empty for the load to
    // begin at 0 again.
    m_dataArray.clear();
    m_totalCourses = 0;
    requestStudyData();
}

void V9TLMyCoursesViewController::requestStudyData() {
    // After startReloadData the array is empty while the table still shows its old rows, and a tap
    // looks its item up by row. Selection therefore stays off until setDataArray, or the early
    // return for a repeated page, turns it on.
    m_tableView->setAllowsSelection(false);
    TLHUDView::showNativeLoading(view());
    const QString token = TLConfig::sharedConfig()->userToken();
    // Copied now, so that the reply is compared with the load it was sent for and not with the one
    // running when it arrives.
    const quint64 load = m_loadGeneration;
    QPointer<V9TLMyCoursesViewController> self(this);
    // Replies that add to the listed items (teaching page, live courses).
    // Whether a reply is taken: only one of this load; the loading goes, and
    // a failed reply empties the list.
    auto takes = [self, load](bool failed) {
        if (!self || !self->isCurrent(load))
            return false;
        // A dropped reply has already returned, so it does not take away the loading indicator of
        // the newer load.
        TLHUDView::dismissNativeLoading(self->view());
        if (failed) {
            // An empty list still goes the normal way through setDataArray, which also leads to
            // the end of the pull-to-refresh.
            self->setDataArray(std::nullopt);
            return false;
        }
        return true;
    };
    // The check has to come first: it is false when there is no value, and only after it may the
    // optional be dereferenced. After a reload the list starts empty, so adding to it gives just
    // the new reply.
    auto appendCourses = [self, takes](std::optional<QList<std::shared_ptr<V9TLCourseData>>> courses) {
        if (takes(!courses))
            self->setDataArray(self->m_dataArray + asItems(*courses));
    };
    // Replies that replace the listed items (recent learning, classrooms).
    auto replaceItems = [self, takes](const auto& records) {
        if (takes(!records))
            self->setDataArray(asItems(*records));
    };
    // Decided before the switch, so m_type plays no part in what a teaching page requests.
    if (isTeachingPage()) {
        V9TLCourseData::requestLearningCoursesOfUser(
            token,
            {{QStringLiteral("relation"), QStringLiteral("teaching")},
             {QStringLiteral("start"), QString::number(m_dataArray.size())},
             {QStringLiteral("limit"), kLimit}},
            [appendCourses](std::optional<QList<std::shared_ptr<V9TLCourseData>>> courses, quint64,
                            std::optional<os::Error>) { appendCourses(std::move(courses)); });
        return;
    }
    switch (m_type) {
    // This request takes no start or limit, and its reply replaces the list as a whole.
    case 0:
        V9TLCourseData::requestLearningRecordByUser(
            token, [replaceItems](std::optional<QList<std::shared_ptr<V9TLCourseData>>> courses, quint64,
                                  std::optional<os::Error>) { replaceItems(courses); });
        return;
    case 1:
        // "start" comes from m_totalCourses and not from the list's size, because live courses are
        // left out below. With 30 courses received and 4 of them live, the list holds only 26.
        V9TLCourseData::requestLearningCoursesOfUser(
            token,
            {{QStringLiteral("relation"), QStringLiteral("learn")},
             {QStringLiteral("limit"), kLimit},
             {QStringLiteral("start"), QString::number(m_totalCourses)}},
            [self, takes](std::optional<QList<std::shared_ptr<V9TLCourseData>>> courses, quint64 total,
                          std::optional<os::Error>) {
                if (!takes(!courses))
                    return;
                // The page already listed adds nothing.
                if (!courses->isEmpty() && !self->m_dataArray.isEmpty()) {
                    const auto last = std::dynamic_pointer_cast<V9TLCourseData>(self->m_dataArray.last());
                    if (last && courses->first() && courses->first()->courseId == last->courseId) {
                        // This path skips setDataArray, so the refresh and the selection are
                        // settled here; otherwise the header would keep spinning and the rows
                        // would not react to taps.
                        self->m_header->endRefreshing();
                        self->m_tableView->setAllowsSelection(true);
                        return;
                    }
                }
                QList<std::shared_ptr<TLBaseModel>> listed = self->m_dataArray;
                // Live courses belong to "直播".
                for (const auto& course : *courses) {
                    if (course && course->type != QLatin1String("live"))
                        listed.append(course);
                }
                self->m_totalCourses += static_cast<int>(total);
                self->setDataArray(listed);
            });
        return;
    case 2:
        V9TLCourseData::requestLiveCourseDataByuser(
            token, {{QStringLiteral("start"), QString::number(m_dataArray.size())}, {QStringLiteral("limit"), kLimit}},
            [appendCourses](std::optional<QList<std::shared_ptr<V9TLCourseData>>> courses, std::optional<os::Error>) {
                appendCourses(std::move(courses));
            });
        return;
    case kTypeClassrooms:
        V9TLClassroomData::requestClassroomDataByuser(
            token, {{QStringLiteral("limit"), kLimit}, {QStringLiteral("start"), QString::number(m_dataArray.size())}},
            [replaceItems](std::optional<QList<std::shared_ptr<V9TLClassroomData>>> classrooms,
                           std::optional<os::Error>) { replaceItems(classrooms); });
        return;
    default:
        return;
    }
}

// Takes the items of a finished load; no value means an empty list. Classrooms and the teaching
// page show no progress, so they go on to the redraw at once. For the other types the redraw waits
// for the progress reply, so courses and progress appear together.
void V9TLMyCoursesViewController::setDataArray(std::optional<QList<std::shared_ptr<TLBaseModel>>> dataArray) {
    m_dataArray = dataArray.value_or(QList<std::shared_ptr<TLBaseModel>>());
    if (m_type == kTypeClassrooms || isTeachingPage()) {
        setProgressArray(std::nullopt);
    } else {
        QStringList ids;
        // The ids go out as one text: courses 12 and 15 are asked for as "12,15". Entries that are
        // not courses add no id.
        for (const auto& item : m_dataArray) {
            if (const auto course = std::dynamic_pointer_cast<V9TLCourseData>(item))
                ids.append(course->courseId);
        }
        QPointer<V9TLMyCoursesViewController> self(this);
        // Progress is a second request within the same load. If the user changes the filter
        // meanwhile, its reply is dropped like any other and does not touch the new list.
        const quint64 load = m_loadGeneration;
        TLCourseProgressData::requestCoursesProgressByCoursesIds(
            ids.join(QLatin1Char(',')), TLConfig::sharedConfig()->userToken(),
            [self, load](std::optional<QList<std::shared_ptr<TLCourseProgressData>>> records,
                         std::optional<os::Error>) {
                // A reply without records is passed on as well: the refresh still ends and the
                // courses are shown without progress.
                if (self && self->isCurrent(load))
                    self->setProgressArray(std::move(records));
            });
    }
    m_tableView->setAllowsSelection(true);
}

// The last step of a load. It leaves nothing of the wait behind: the header stops, an open filter
// menu closes, and the table reads m_dataArray and m_progressArray afresh.
void V9TLMyCoursesViewController::setProgressArray(
    std::optional<QList<std::shared_ptr<TLCourseProgressData>>> progressArray) {
    m_progressArray = std::move(progressArray);
    m_header->endRefreshing();
    if (TLDropFliterMenu* menu = filterMenu())
        menu->needDismissMenu();
    m_tableView->reloadData();
}

// Looks through the records by course id, since nothing ties their order to that of the rows. Null
// covers both no progress loaded and no record for this course.
std::shared_ptr<TLCourseProgressData> V9TLMyCoursesViewController::progressOf(const QString& courseId) const {
    if (!m_progressArray)
        return nullptr;
    for (const auto& record : *m_progressArray) {
        if (record && record->courseId == courseId)
            return record;
    }
    return nullptr;
}

TLDropFliterMenu* V9TLMyCoursesViewController::menu() { return makeFilterMenu(m_currentSelectedItem); }

os::ScrollView* V9TLMyCoursesViewController::filterMenuList() const { return m_tableView; }

QString V9TLMyCoursesViewController::menuTitleForRowAtIndexPath(TLDropFliterMenu*, const os::IndexPath& indexPath) {
    // value() gives an empty text for a row outside the list, where at() would not allow it.
    return itemArray().value(indexPath.row);
}

// The type is set before the reload because the request, setDataArray and the rows all branch on
// it. The new generation also keeps a reply for the former type from being listed under the new
// one.
void V9TLMyCoursesViewController::menuDidSelectRowAtIndexPath(TLDropFliterMenu*, const os::IndexPath& indexPath) {
    m_type = indexPath.row;
    m_currentSelectedItem = itemArray().value(indexPath.row);
    startReloadData();
}

// Goes together with viewForHeaderInSection: a teaching page has no filter menu, so it gets
// neither a header view nor room for one.
std::optional<double> V9TLMyCoursesViewController::heightForHeaderInSection(os::TableView*, int) {
    return isTeachingPage() ? 0 : TLDisplayUtils::getHeight(50);
}

os::View* V9TLMyCoursesViewController::viewForHeaderInSection(os::TableView*, int) {
    return isTeachingPage() ? nullptr : menu();
}

int V9TLMyCoursesViewController::numberOfRowsInSection(os::TableView*, int) { return m_dataArray.size(); }

os::TableViewCell* V9TLMyCoursesViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                      const os::IndexPath& indexPath) {
    // The cast relies on viewDidLoad having registered V9TLMyStudyCell under this identifier.
    auto* cell = static_cast<V9TLMyStudyCell*>(
        tableView->dequeueReusableCellWithIdentifier(V9TLMyStudyCell::kReuseIdentifier, indexPath));
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    const std::shared_ptr<TLBaseModel> item = m_dataArray.at(indexPath.row);
    const bool classroom = m_type == kTypeClassrooms && !isTeachingPage();
    if (classroom) {
        cell->setClassroomData(std::dynamic_pointer_cast<V9TLClassroomData>(item));
    } else {
        const auto course = std::dynamic_pointer_cast<V9TLCourseData>(item);
        cell->setCourseData(course);
        // Null is passed instead of skipping the call, since a reused cell may come from a row
        // that had progress.
        cell->setProgressData(isTeachingPage() || !course ? nullptr : progressOf(course->courseId));
    }
    if (indexPath.row == m_dataArray.size() - 1)
        cell->hideLastCellFooterLine();
    if (isTeachingPage()) {
        // Teaching rows offer no leaving or sharing, and a reused cell is told so explicitly.
        cell->setMoreAction(nullptr);
        return cell;
    }
    // The action keeps the item and not the row number, so a sheet left open over a reload still
    // acts on the entry it was opened for.
    cell->setMoreAction(tl_study_list::moreAction(this, classroom, item));
    return cell;
}

void V9TLMyCoursesViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    os::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    const std::shared_ptr<TLBaseModel> item = m_dataArray.at(indexPath.row);
    // The record's own type decides where a tap leads, without looking at m_type; a record that is
    // neither classroom nor course opens nothing.
    if (const auto classroom = std::dynamic_pointer_cast<V9TLClassroomData>(item)) {
        ExploreRoutes::pushV9ClassroomPage(navigation, classroom);
        return;
    }
    const auto course = std::dynamic_pointer_cast<V9TLCourseData>(item);
    if (!course)
        return;
    if (!isTeachingPage()) {
        ExploreRoutes::pushV9CoursePage(navigation, course, course->classroomTitle);
        return;
    }
    // The web page maker is installed elsewhere; until that is done a tap on a teaching row does
    // nothing.
    const auto& makeWebPage = WebRoutes::installed().makeWebPage;
    if (!makeWebPage)
        return;
    os::ViewController* page = makeWebPage(TLConfig::sharedConfig()->apiBaseURLString() +
                                           QStringLiteral("/mobile/main#/todolist/") +
                                           TLNetAPIClient::pathSegment(course->courseId));
    // Set before the push, because the navigation controller reads it when the page is pushed.
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
    page->setTitle(course->title);
}

// At most one of the two casts succeeds, and that choice fixes the path, the parameters and later
// which downloads are deleted.
void V9TLMyCoursesViewController::unlearnCourseOrClass(std::shared_ptr<TLBaseModel> item) {
    const auto classroom = std::dynamic_pointer_cast<V9TLClassroomData>(item);
    const auto course = std::dynamic_pointer_cast<V9TLCourseData>(item);
    if (!classroom && !course)
        return;
    const QString path = classroom ? QStringLiteral("ClassRoom/unlearn") : QStringLiteral("Course/unLearnCourse");
    const QVariantMap params =
        classroom ? QVariantMap{{QStringLiteral("classRoomId"), classroom->classroomIdentifier},
                                {QStringLiteral("targetType"), QStringLiteral("classroom")}}
                  : QVariantMap{{QStringLiteral("courseId"), course->courseId}};
    QPointer<V9TLMyCoursesViewController> self(this);
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        path, TLConfig::sharedConfig()->userToken(), params, TLNetAPIClient::POST,
        [self, classroom, course](QJsonValue result, std::optional<os::Error> error) {
            if (error) {
                TLHUDView::sharedInstance()->showErrorMessage(
                    error->userInfo().value(QStringLiteral("message")).toString());
                return;
            }
            if (result != QJsonValue(true))
                return;
            // The offline copies go before the list reloads.
            if (classroom)
                TLDownloadTasks::shareTasks()->deleteDownloadFileWithClassroomId(classroom->classroomIdentifier);
            else
                TLDownloadTasks::shareTasks()->deleteDownloadFileWithCourseId(course->courseId);
            // The reload waits for the message to finish and starts a new generation, so the list
            // comes back without the entry just left.
            TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("退出成功"), [self] {
                if (self)
                    self->startReloadData();
            });
        });
}

// Classrooms and courses differ in the flag and id that make up the page path, and a course's
// picture is a URL that has to be turned into text first. Other records open no panel.
void V9TLMyCoursesViewController::shareCourseOrClass(const std::shared_ptr<TLBaseModel>& item) {
    if (const auto classroom = std::dynamic_pointer_cast<V9TLClassroomData>(item)) {
        LoginRoutes::showSharePanel(
            this, tl_school_page::shareItems(tl_school_page::pagePath(true, classroom->classroomIdentifier),
                                            classroom->title, classroom->about, classroom->largePicture));
        return;
    }
    if (const auto course = std::dynamic_pointer_cast<V9TLCourseData>(item)) {
        LoginRoutes::showSharePanel(this, tl_school_page::shareItems(tl_school_page::pagePath(false, course->courseId),
                                                                     course->title, course->about,
                                                                     course->largePicture.toString()));
    }
}

void V9TLMyCoursesViewController::scrollViewDidScroll(os::ScrollView* scrollView) {
    // The flag is false only while the user pulls down at the top of the list; the offset goes
    // along for receivers that want the exact position.
    if (m_scrollToTopOffset)
        m_scrollToTopOffset(tl_study_list::scrollFlag(scrollView, view()), scrollView->contentOffset());
}
