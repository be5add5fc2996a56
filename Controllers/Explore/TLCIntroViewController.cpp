/*
 * Runs the intro page from fetch to tap. requestInfo asks for the record of whichever id the page
 * was made with, the matching setter stores it, cellShowVip picks the rows for it and the table
 * reloads; after that the owner's callback is told. The intro rows are single cells held by the
 * page and filled by their accessors, not recycled ones, while the related plans in the second
 * section use ordinary reused cells. Records must be stored before the rows are built, because the
 * accessors read them. Cells come from the table, so the view has to be loaded first.
 */
#include "Controllers/Explore/TLCIntroViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Controllers/Common/routes/WebRoutes.h"
#include "Controllers/Explore/TLCourseViewController.h"
#include "Controllers/Explore/TLExploreSupport.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PanGestureRecognizer.h"
#include "os/ui/Screen.h"

namespace {
// Serves both as the height of the second section's header and as the limit of the negative inset
// in scrollViewDidScroll; the two must stay equal.
constexpr double kIntroHeaderHeight = 45;

// A text that is present and not empty.
bool nonEmpty(const QString& text) { return !text.isEmpty(); }
// A record that names a VIP level.
bool namesVipLevel(const QString& vipLevelId) { return !vipLevelId.isEmpty() && vipLevelId != QStringLiteral("0"); }

// A row keeps the records it was first given; one that has none yet gets the page's.
template <class Cell>
void giveClassroom(Cell* cell, const std::shared_ptr<TLClassroomData>& classroom) {
    // The row accessors run this on every call, so a cell made before the record arrived is filled
    // by a later call. A missing record is never passed on.
    if (!cell->classroomData() && classroom)
        cell->setClassroomData(classroom);
}
template <class Cell>
void giveProject(Cell* cell, const std::shared_ptr<TLCProjectData>& project) {
    if (!cell->projectInfoData() && project)
        cell->setProjectInfoData(project);
}
}  // namespace

// Each factory sets only its own id and leaves the others empty. That id later selects the branch
// in requestInfo and the route of the members row.
TLCIntroViewController* TLCIntroViewController::initWithCourseId(const QString& courseId) {
    auto* page = new TLCIntroViewController;
    page->m_courseId = courseId;
    return page;
}

TLCIntroViewController* TLCIntroViewController::initWithCProjectId(const QString& projectId,
                                                                   Projects relatedCProjects) {
    auto* page = new TLCIntroViewController;
    page->m_projectId = projectId;
    page->m_relatedCProjects = std::move(relatedCProjects);
    return page;
}

TLCIntroViewController* TLCIntroViewController::initWithClassroomId(const QString& classroomId) {
    auto* page = new TLCIntroViewController;
    page->m_classroomId = classroomId;
    return page;
}

TLCIntroViewController::~TLCIntroViewController() {
    // The observation ends with the page.
    if (m_loginObserver)
        os::NotificationCenter::defaultCenter().removeObserver(m_loginObserver);
}

void TLCIntroViewController::loadView() {
    // The table is created here and not in the constructor, so m_tableView is null until the view
    // loads. reloadTable checks for that, and makeRow loads the view itself.
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::rgb(246, 246, 246));
    m_tableView = new os::TableView(root->bounds(), os::TableViewStyle::Plain);
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    root->addSubview(m_tableView);
    setView(root);
}

void TLCIntroViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    // All cell classes are registered before the data source is set and before the first request,
    // because building the rows dequeues cells by these identifiers.
    m_tableView->registerClass(os::cellFactory<TLCIntroTitleCell>(), TLCIntroTitleCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<TLCIntroVipCell>(), TLCIntroVipCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<TLCIntroSuitableCell>(), TLCIntroSuitableCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<TLCIntroTeachersCell>(), TLCIntroTeachersCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<TLCIntroMembersCell>(), TLCIntroMembersCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<TLCourseAboutCell>(), TLCourseAboutCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<TLServiceCell>(), TLServiceCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<TLCProjectViewCell>(), TLCProjectViewCell::kReuseIdentifier);
    m_tableView->setEstimatedRowHeight(150);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    // An empty footer leaves 8 points of space below the last row.
    m_tableView->setTableFooterView(new os::View(os::Rect(0, 0, m_tableView->bounds().width(), 8)));
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    // The observer block holds a guarded pointer, which turns null when the page is destroyed, so
    // the block neither keeps the page alive nor calls into a dead one.
    QPointer<TLCIntroViewController> self(this);
    m_loginObserver = os::NotificationCenter::defaultCenter().addObserver(
        TLTools::kUserLoginNotification, [self](const os::Notification&) {
            if (self)
                self->requestInfo();
        });
    // The first fetch comes after the table is fully set up, since the reply goes straight into
    // the rows.
    requestInfo();
}

void TLCIntroViewController::requestInfo() {
    QPointer<TLCIntroViewController> self(this);
    // Without an error there is nothing to show, so a reply that has neither error nor record ends
    // quietly and leaves the rows as they are.
    auto showFailure = [](const std::optional<os::Error>& error) {
        if (error)
            TLHUDView::sharedInstance()->showError(*error);
    };
    // The ids are tried in a fixed order: course set, plan, classroom. With no id set nothing is
    // requested. The plan and classroom requests carry the user token, read anew at each call,
    // which is why a login triggers another fetch.
    if (!m_courseId.isEmpty()) {
        TLCourseInfoData::requestCourseInfoWithCourseId(
            m_courseId, [self, showFailure](std::shared_ptr<TLCourseInfoData> record, std::optional<os::Error> error) {
                // The page may have been closed before the reply came, so self is checked before
                // anything else.
                if (!self)
                    return;
                if (error || !record) {
                    showFailure(error);
                    return;
                }
                // The record is stored and the rows rebuilt before the owner's callback runs, so
                // the owner finds the page up to date. The callback takes either a course set or a
                // classroom, with null for the other.
                self->setCourseInfoData(record);
                if (self->courseInfoFetched)
                    self->courseInfoFetched(record, nullptr);
            });
    } else if (!m_projectId.isEmpty()) {
        TLCProjectData::requesetCourseProjectWithCProjectId(
            m_projectId, TLConfig::sharedConfig()->userToken(),
            [self, showFailure](std::shared_ptr<TLCProjectData> record, std::optional<os::Error> error) {
                if (!self)
                    return;
                if (error || !record) {
                    showFailure(error);
                    return;
                }
                self->setProjectInfoData(record);
                if (self->projectDataFetched)
                    self->projectDataFetched(self->m_projectInfoData);
            });
    } else if (!m_classroomId.isEmpty()) {
        TLClassroomData::requestDetailsClassroomDataWithClassroomId(
            m_classroomId, TLConfig::sharedConfig()->userToken(),
            [self, showFailure](std::shared_ptr<TLClassroomData> record, std::optional<os::Error> error) {
                if (!self)
                    return;
                if (error || !record) {
                    showFailure(error);
                    return;
                }
                self->setClassroomData(record);
                if (self->courseInfoFetched)
                    self->courseInfoFetched(nullptr, record);
            });
    }
}

void TLCIntroViewController::setCourseInfoData(std::shared_ptr<TLCourseInfoData> courseInfoData) {
    // Stored first, because cellShowVip below builds the rows through accessors that read this
    // member.
    m_courseInfoData = std::move(courseInfoData);
    const bool summary = m_courseInfoData && nonEmpty(m_courseInfoData->summary);
    const bool audiences = m_courseInfoData && !m_courseInfoData->audiences.isEmpty();
    // A course set shows at most the description and audience rows between title and members; the
    // VIP, services and teacher flags are always off here.
    cellShowVip(false, summary, false, false, audiences);
    reloadTable();
}

void TLCIntroViewController::setProjectInfoData(std::shared_ptr<TLCProjectData> projectInfoData) {
    m_projectInfoData = std::move(projectInfoData);
    // A null plan makes every flag false, which leaves just the title and members rows.
    const TLCProjectData* plan = m_projectInfoData.get();
    cellShowVip(plan && namesVipLevel(plan->vipLevelId), plan && nonEmpty(plan->summary),
                plan && !plan->services.isEmpty(), plan && !plan->teachers.isEmpty(), plan && !plan->audiences.isEmpty());
    reloadTable();
}

void TLCIntroViewController::setClassroomData(std::shared_ptr<TLClassroomData> classroomData) {
    m_classroomData = std::move(classroomData);
    const TLClassroomData* classroom = m_classroomData.get();
    // A classroom feeds the flags from other fields than a plan does: the description row depends
    // on its about text, the audience row on its service field and the teacher row on a head
    // teacher being present. The services row is never shown.
    cellShowVip(classroom && namesVipLevel(classroom->vipLevelId), classroom && nonEmpty(classroom->about), false,
                classroom && classroom->headTeacher != nullptr, classroom && !classroom->service.isEmpty());
    reloadTable();
}

void TLCIntroViewController::cellShowVip(bool showVip, bool showSummary, bool showServices, bool showTeachers,
                                         bool showAudiences) {
    // Title and members are always there, as first and last row. With all flags set the steps
    // below give title, services, VIP, description, audience, teacher, members.
    QList<QPointer<os::TableViewCell>> rows{titleCell(), membersCell()};
    // Each row goes directly below the title, so the last inserted ends highest.
    if (showTeachers)
        rows.insert(1, teacherCell());
    if (showAudiences)
        rows.insert(1, suitableCell());
    if (showSummary)
        rows.insert(1, courseAboutCell());
    if (showVip)
        rows.insert(1, vipCell());
    if (showServices)
        rows.insert(1, serviceCell());
    // The list is replaced as a whole, so a row whose flag is now off drops out of the table while
    // its cell stays in its own member for later use.
    m_cellArray = rows;
}

QList<os::TableViewCell*> TLCIntroViewController::cellArray() const {
    QList<os::TableViewCell*> cells;
    // A guarded pointer whose cell has been destroyed comes out as null here, so the positions
    // still match the table's rows.
    for (const QPointer<os::TableViewCell>& cell : m_cellArray)
        cells.append(cell);
    return cells;
}

void TLCIntroViewController::reloadTable() {
    if (m_tableView)
        m_tableView->reloadData();
}

template <class Cell>
Cell* TLCIntroViewController::makeRow(QPointer<Cell>& cell, const QString& identifier) {
    // Loading the view creates the table and registers the classes, both needed before a cell can
    // be dequeued. The index path is a placeholder, since the row's real position depends on the
    // flags. If the cell is ever destroyed, the pointer turns null and the next call makes a new
    // one.
    if (!cell) {
        loadViewIfNeeded();
        cell = static_cast<Cell*>(m_tableView->dequeueReusableCellWithIdentifier(identifier, os::IndexPath{0, 0}));
        cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    }
    return cell;
}

TLCIntroTitleCell* TLCIntroViewController::titleCell() {
    // Noted before makeRow fills the pointer, so that the block below is attached just once, when
    // the cell is new.
    const bool made = m_titleCell;
    TLCIntroTitleCell* cell = makeRow(m_titleCell, TLCIntroTitleCell::kReuseIdentifier);
    if (!made) {
        QPointer<TLCIntroViewController> self(this);
        // The block lives in the cell, so it captures a guarded pointer and checks both page and
        // table before it reloads.
        cell->expandView = [self] {
            if (!self || !self->m_tableView)
                return;
            self->m_tableView->beginUpdates();
            self->m_tableView->reloadData();
            self->m_tableView->endUpdates();
        };
    }
    giveClassroom(cell, m_classroomData);
    if (!cell->courseData() && m_courseInfoData)
        cell->setCourseData(m_courseInfoData);
    if (!cell->projectInfo() && m_projectInfoData)
        cell->setProjectInfo(m_projectInfoData);
    return cell;
}

TLCourseAboutCell* TLCIntroViewController::courseAboutCell() {
    const bool made = m_courseAboutCell;
    TLCourseAboutCell* cell = makeRow(m_courseAboutCell, TLCourseAboutCell::kReuseIdentifier);
    if (!made) {
        QPointer<TLCIntroViewController> self(this);
        // Lets the description row ask for a reload when its height changes, as the reload makes
        // the table take up row sizes again.
        cell->reloadCell = [self] {
            if (!self || !self->m_tableView)
                return;
            self->m_tableView->beginUpdates();
            self->m_tableView->reloadData();
            self->m_tableView->endUpdates();
        };
    }
    giveClassroom(cell, m_classroomData);
    if (!cell->courseData() && m_courseInfoData)
        cell->setCourseData(m_courseInfoData);
    giveProject(cell, m_projectInfoData);
    return cell;
}

TLCIntroVipCell* TLCIntroViewController::vipCell() {
    TLCIntroVipCell* cell = makeRow(m_vipCell, TLCIntroVipCell::kReuseIdentifier);
    giveClassroom(cell, m_classroomData);
    giveProject(cell, m_projectInfoData);
    return cell;
}

TLCIntroSuitableCell* TLCIntroViewController::suitableCell() {
    TLCIntroSuitableCell* cell = makeRow(m_suitableCell, TLCIntroSuitableCell::kReuseIdentifier);
    if (!cell->coureseData() && m_courseInfoData)
        cell->setCoureseData(m_courseInfoData);
    giveClassroom(cell, m_classroomData);
    giveProject(cell, m_projectInfoData);
    return cell;
}

TLCIntroTeachersCell* TLCIntroViewController::teacherCell() {
    TLCIntroTeachersCell* cell = makeRow(m_teacherCell, TLCIntroTeachersCell::kReuseIdentifier);
    giveClassroom(cell, m_classroomData);
    giveProject(cell, m_projectInfoData);
    return cell;
}

TLCIntroMembersCell* TLCIntroViewController::membersCell() {
    TLCIntroMembersCell* cell = makeRow(m_membersCell, TLCIntroMembersCell::kReuseIdentifier);
    giveClassroom(cell, m_classroomData);
    // An empty id means not filled yet. Until a course record is there the id stays empty, so the
    // next call tries again; the count is set together with the id. Text that is no number gives a
    // count of 0.
    if (cell->courseId().isEmpty()) {
        cell->setCourseId(m_courseInfoData ? m_courseInfoData->courseId : QString());
        cell->setStudentNum(m_courseInfoData ? m_courseInfoData->studentNum.toLongLong() : 0);
    }
    if (cell->projectId().isEmpty())
        cell->setProjectId(m_projectInfoData ? m_projectInfoData->courseId : QString());
    return cell;
}

TLServiceCell* TLCIntroViewController::serviceCell() {
    TLServiceCell* cell = makeRow(m_serviceCell, TLServiceCell::kReuseIdentifier);
    if (!cell->hasServicesData() && m_projectInfoData)
        cell->setServicesData(m_projectInfoData->services);
    return cell;
}

TLCProjectViewCell* TLCIntroViewController::projectViewCellWithData(const std::shared_ptr<TLCProjectData>& project) {
    loadViewIfNeeded();
    // indexOf compares the shared pointers, so it finds the same record object and not one with
    // equal contents. A plan outside the list gives -1, which is raised to row 0 to keep the index
    // path valid.
    const int row = std::max(0, int(m_relatedCProjects.indexOf(project)));
    auto* cell = static_cast<TLCProjectViewCell*>(
        m_tableView->dequeueReusableCellWithIdentifier(TLCProjectViewCell::kReuseIdentifier, os::IndexPath{1, row}));
    // These cells are reused for different plans, so the data is set on every call, unlike in the
    // single intro rows.
    cell->setProjectData(project);
    cell->setShouldShowBorder(true);
    return cell;
}

int TLCIntroViewController::numberOfSectionsInTableView(os::TableView*) {
    // The second section exists only when there are related plans, so its header never stands
    // above an empty list.
    return m_relatedCProjects.isEmpty() ? 1 : 2;
}

int TLCIntroViewController::numberOfRowsInSection(os::TableView*, int section) {
    // The first section is empty until cellShowVip has run, so the page shows no rows before its
    // first record arrives.
    return section == 0 ? int(m_cellArray.size()) : int(m_relatedCProjects.size());
}

os::TableViewCell* TLCIntroViewController::cellForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    // value() returns a null entry for a row outside the list, where indexing would be out of
    // bounds.
    if (indexPath.section == 1)
        return projectViewCellWithData(m_relatedCProjects.value(indexPath.row));
    return m_cellArray.value(indexPath.row);
}

std::optional<double> TLCIntroViewController::heightForHeaderInSection(os::TableView*, int section) {
    return section == 1 ? kIntroHeaderHeight : 0;
}

os::View* TLCIntroViewController::viewForHeaderInSection(os::TableView*, int section) {
    if (section != 1)
        return nullptr;
    return tl_explore::relatedPlansHeader(kIntroHeaderHeight, QStringLiteral("PingFangSC-Medium"));
}

void TLCIntroViewController::openWebRoute(const QString& route) {
    // The route is appended to the base address as it is, so routes start with their own slash.
    WebRoutes::pushWebPage(navigationController(), TLConfig::sharedConfig()->apiBaseURLString() + route);
}

void TLCIntroViewController::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    // Handled first and left at once, because the same row number in the first section would stand
    // for one of the intro cells.
    if (indexPath.section == 1) {
        tl_explore::pushSiblingPlan(navigationController(), m_relatedCProjects, indexPath.row, m_projectInfoData);
        return;
    }
    os::TableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath);
    // Falls back to the page's own row list when the table has no cell to give for this row.
    if (!cell)
        cell = m_cellArray.value(indexPath.row);
    // Rows are told apart by cell and not by number, since the flags shift their positions. The
    // null check matters: a row never made has a null pointer, and a null cell would match it.
    if (cell && cell == m_membersCell) {
        os::UsageStatistics::current().event(QStringLiteral("courseDetailsPage_introduction_moreCoursesParticipants"));
        // The two places take the kind and the id, so a classroom with id 12 opens
        // /mobile/main#/studentlist/classroom/12. A plan uses the kind "course".
        const QString route = QStringLiteral("/mobile/main#/studentlist/%1/%2");
        if (!m_courseId.isEmpty())
            openWebRoute(route.arg(QStringLiteral("courseset"), m_courseId));
        else if (!m_classroomId.isEmpty())
            openWebRoute(route.arg(QStringLiteral("classroom"), m_classroomId));
        else
            openWebRoute(route.arg(QStringLiteral("course"), m_projectId));
    } else if (cell && cell == m_vipCell) {
        os::UsageStatistics::current().event(QStringLiteral("courseDetailsPage_memberAdvertisements"));
        // A true result means the user has to log in first, so the VIP page is not opened by this
        // tap.
        if (TLTools::shouldLoginFirstByPresentingView(true))
            return;
        openWebRoute(QStringLiteral("/mobile/main#/viplist"));
    } else if (cell && cell == m_teacherCell) {
        QString teacherId;
        // The plan's first teacher goes before the classroom's head teacher. The entry itself is
        // checked as well, because the list may hold a null record.
        if (m_projectInfoData && !m_projectInfoData->teachers.isEmpty() && m_projectInfoData->teachers.first())
            teacherId = m_projectInfoData->teachers.first()->userIdentifier;
        else if (m_classroomData)
            teacherId = m_classroomData->headTeacherId;
        openWebRoute(QStringLiteral("/mobile/main#/userinfo/%1").arg(teacherId));
    } else if (cell && cell == m_serviceCell) {
        TLModelPresentViewManager::modelPresentDetailServices(m_projectInfoData ? m_projectInfoData->services
                                                                                : QList<std::shared_ptr<TLPServiceData>>());
    }
}

void TLCIntroViewController::scrollViewDidScroll(os::ScrollView* scrollView) {
    const double offset = scrollView->contentOffset().y;
    // The owner hears of the scrolling before the inset is changed below. The inset follows the
    // offset up to the header's height: an offset of 20 gives a top inset of -20, an offset of 100
    // gives -45. At 0 or above the top the inset is left as it was.
    tl_explore::reportScrollToTop(scrollView, view(), scrollToTopOffset);
    // Keeps the plans' header from sticking to the top while the list scrolls.
    if (offset > 0 && offset <= kIntroHeaderHeight)
        scrollView->setContentInset(os::EdgeInsets{-offset, 0, 0, 0});
    else if (offset >= kIntroHeaderHeight)
        scrollView->setContentInset(os::EdgeInsets{-kIntroHeaderHeight, 0, 0, 0});
}
