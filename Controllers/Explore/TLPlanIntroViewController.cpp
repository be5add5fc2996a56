/*
 * Builds a three-section table for a joined plan: fixed cells for progress and services, then
 * teachers, then related plans. viewDidLoad places the progress cell and starts two requests, one
 * for the plan and one for its course set's plans. Each reply stores its part, calls
 * removeCurrentProject and reloads the table, so the outcome is the same whichever comes first.
 * Until the plan arrives, the page works from the learning progress alone. The table's data source
 * methods read m_learnHeaders, m_teachers and m_relevantProjects, which must therefore be updated
 * before each reload.
 */
#include "Controllers/Explore/TLPlanIntroViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLModelPresentViewManager.h"
#include "Controllers/Common/TLSchoolPageAddress.h"
#include "Controllers/Common/routes/LoginRoutes.h"
#include "Controllers/Explore/TLCProjectViewCell.h"
#include "Controllers/Explore/TLExploreSupport.h"
#include "Helpers/TLConfig.h"
#include "os/ui/Button.h"
#include "os/ui/Color.h"
#include "os/ui/Font.h"
#include "os/ui/Image.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PanGestureRecognizer.h"
#include "os/ui/Screen.h"

namespace {
constexpr double kNavHeight = 64;
constexpr double kPlansHeaderHeight = 40;
const QString kTitleTeacherCell = QStringLiteral("titleTeacherCell");

// Progress without a member gives an empty id instead of dereferencing null.
QString planIdOf(const std::shared_ptr<TLLearnProgressData>& progress) {
    return progress && progress->member ? progress->member->courseId : QString();
}
QString courseSetIdOf(const std::shared_ptr<TLLearnProgressData>& progress) {
    return progress && progress->member ? progress->member->courseSetId : QString();
}
}  // namespace

// The progress has to be set before the view loads, because viewDidLoad takes both request ids and
// the progress card from it. The page is returned as a raw pointer, for the caller to show.
TLPlanIntroViewController* TLPlanIntroViewController::initWithLearnProgressData(
    std::shared_ptr<TLLearnProgressData> learnProgress) {
    auto* page = new TLPlanIntroViewController;
    page->m_learnProgressData = std::move(learnProgress);
    return page;
}

void TLPlanIntroViewController::loadView() {
    auto* root = new os::View(os::Screen::main().bounds());
    root->setBackgroundColor(os::white());
    const double width = root->bounds().width();
    m_navView = new os::View(os::Rect(0, 0, width, kNavHeight));
    m_navView->setAutoresizingMask(os::AutoresizingFlexibleWidth);
    // The button handlers hold a guarded pointer, so a tap delivered after the page is gone does
    // nothing.
    QPointer<TLPlanIntroViewController> self(this);
    auto* back = new os::Button(os::Rect(5, 20, 44, 44));
    back->setImage(os::Image::named(QStringLiteral("back_white")));
    back->addTarget(
        [self](os::Control&) {
            if (self)
                self->clickBackButton();
        },
        os::ControlEventTouchUpInside);
    // Mirrors the back button: 44 points wide with a 5 point margin, so on a 375 point screen it
    // starts at 326.
    auto* share = new os::Button(os::Rect(width - 49, 20, 44, 44));
    share->setImage(os::Image::named(QStringLiteral("share_white")));
    share->addTarget(
        [self](os::Control&) {
            if (self)
                self->clickShareButton();
        },
        os::ControlEventTouchUpInside);
    // Leaves 60 points free on each side, clear of both buttons; a 375 point screen gives a 255
    // point title.
    m_titleLabel = new os::Label(os::Rect(60, 20, width - 120, 44));
    // Shown until setProjectData puts the plan's own title here.
    m_titleLabel->setText(QStringLiteral("学习计划"));
    m_titleLabel->setFont(os::systemFont(17));
    m_titleLabel->setTextColor(os::white());
    m_titleLabel->setTextAlignment(os::TextAlignment::Center);
    for (os::View* view : std::initializer_list<os::View*>{back, m_titleLabel, share})
        m_navView->addSubview(view);
    m_tableView = new os::TableView(os::Rect(0, kNavHeight, width, root->bounds().height() - kNavHeight),
                                    os::TableViewStyle::Plain);
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    root->addSubview(m_tableView);
    // Added after the table, so the bar lies above it if the two overlap.
    root->addSubview(m_navView);
    setView(root);
}

void TLPlanIntroViewController::viewDidLoad() {
    os::ViewController::viewDidLoad();
    m_navView->setBackgroundColor(os::rgb(255, 114, 0));
    // Rows size themselves from their content; 50 is only the first guess, used until a row has
    // been measured.
    m_tableView->setEstimatedRowHeight(50);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_tableView->registerClass(os::cellFactory<TLStudyProgressCell>(), TLStudyProgressCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<TLServiceCell>(), TLServiceCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<TLCIntroTeachersCell>(), TLCIntroTeachersCell::kReuseIdentifier);
    m_tableView->registerClass(os::cellFactory<TLCProjectViewCell>(), TLCProjectViewCell::kReuseIdentifier);
    // The first teacher row has an identifier of its own although the class is the same. The other
    // rows remove their title label, and with one shared identifier such a stripped cell could be
    // recycled for the first row.
    m_tableView->registerClass(os::cellFactory<TLCIntroTeachersCell>(), kTitleTeacherCell);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    // Needs the registrations above, since progressCell dequeues from the table. It is also why
    // section 0 has a row before any reply arrives.
    m_learnHeaders.append(progressCell());

    QPointer<TLPlanIntroViewController> self(this);
    const QString token = TLConfig::sharedConfig()->userToken();
    TLHUDView::showNativeLoading(view());
    // Only this request controls the loading indicator, which goes away on failure too. The
    // related plans arrive without any sign of loading.
    TLCProjectData::requesetCourseProjectWithCProjectId(
        planIdOf(m_learnProgressData), token, [self](std::shared_ptr<TLCProjectData> plan, std::optional<os::Error>) {
            if (!self)
                return;
            if (plan)
                self->setProjectData(std::move(plan));
            TLHUDView::dismissNativeLoading(self->view());
        });
    TLCProjectData::requestCourseProjectsById(
        courseSetIdOf(m_learnProgressData), token,
        [self](std::optional<Projects> plans, std::optional<os::Error>) {
            // A failed or empty reply leaves the related section out without telling the user.
            if (!self || !plans || plans->isEmpty())
                return;
            self->m_relevantProjects = *plans;
            // Has an effect only if the plan is already loaded; otherwise setProjectData calls it
            // again once the plan is there.
            self->removeCurrentProject();
            self->m_tableView->reloadData();
        });
    setNeedsStatusBarAppearanceUpdate();
}

void TLPlanIntroViewController::viewWillAppear(bool animated) {
    os::ViewController::viewWillAppear(animated);
    if (navigationController())
        navigationController()->setNavigationBarHidden(true, animated);
}

void TLPlanIntroViewController::viewWillDisappear(bool animated) {
    os::ViewController::viewWillDisappear(animated);
    // Undoes the hiding from viewWillAppear, because the bar is shared with the other pages of the
    // stack.
    if (navigationController())
        navigationController()->setNavigationBarHidden(false, animated);
}

// Expects non-null data, which the caller checks. It is meant to run once per page, since each
// call with services appends another service row.
void TLPlanIntroViewController::setProjectData(std::shared_ptr<TLCProjectData> projectData) {
    m_projectData = std::move(projectData);
    // A plan without services gets no service row at all. m_projectData must already be set here,
    // because serviceCell fills itself from it.
    if (!m_projectData->services.isEmpty())
        m_learnHeaders.append(serviceCell());
    if (!m_projectData->teachers.isEmpty())
        m_teachers = m_projectData->teachers;
    removeCurrentProject();
    m_titleLabel->setText(m_projectData->title);
    m_tableView->reloadData();
}

// Does nothing until both the plan and the list are present. With plans 3, 5 and 8 and the current
// plan 5, it leaves 3 and 8.
void TLPlanIntroViewController::removeCurrentProject() {
    if (!m_projectData)
        return;
    for (qsizetype i = 0; i < m_relevantProjects.size(); ++i) {
        if (m_relevantProjects[i] && m_relevantProjects[i]->courseId == m_projectData->courseId) {
            m_relevantProjects.removeAt(i);
            // Stops at the first match, which also avoids going on with an index that the removal
            // has shifted.
            return;
        }
    }
}

// Turns the guarded pointers into plain ones; a cell that has been destroyed appears as null, so
// positions still match the rows.
QList<os::TableViewCell*> TLPlanIntroViewController::learnHeaders() const {
    QList<os::TableViewCell*> cells;
    for (const QPointer<os::TableViewCell>& cell : m_learnHeaders)
        cells.append(cell);
    return cells;
}

TLStudyProgressCell* TLPlanIntroViewController::progressCell() {
    if (!m_progressCell) {
        loadViewIfNeeded();
        m_progressCell = static_cast<TLStudyProgressCell*>(
            m_tableView->dequeueReusableCellWithIdentifier(TLStudyProgressCell::kReuseIdentifier, os::IndexPath{0, 0}));
        m_progressCell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
        // Set only when the cell is made, as the progress does not change during the page's life.
        m_progressCell->setLearnProgress(m_learnProgressData);
    }
    return m_progressCell;
}

TLServiceCell* TLPlanIntroViewController::serviceCell() {
    if (!m_serviceCell) {
        loadViewIfNeeded();
        m_serviceCell = static_cast<TLServiceCell*>(
            m_tableView->dequeueReusableCellWithIdentifier(TLServiceCell::kReuseIdentifier, os::IndexPath{0, 1}));
        m_serviceCell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    }
    // Kept outside the creation block so that a cell made before the plan arrived is filled by a
    // later call. Once it has data, it is not set again.
    if (!m_serviceCell->hasServicesData() && m_projectData)
        m_serviceCell->setServicesData(m_projectData->services);
    return m_serviceCell;
}

int TLPlanIntroViewController::numberOfSectionsInTableView(os::TableView*) {
    // Section 2 is dropped when it has no plans; its 40 point header would otherwise stand above
    // nothing.
    return m_relevantProjects.isEmpty() ? 2 : 3;
}

int TLPlanIntroViewController::numberOfRowsInSection(os::TableView*, int section) {
    switch (section) {
    case 0:
        return int(m_learnHeaders.size());
    case 1:
        return int(m_teachers.size());
    default:
        return int(m_relevantProjects.size());
    }
}

os::TableViewCell* TLPlanIntroViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                    const os::IndexPath& indexPath) {
    if (indexPath.section == 0) {
        // Section 0 does not recycle: it hands out the very cells kept in m_learnHeaders, so they
        // keep their content across reloads.
        os::TableViewCell* cell = m_learnHeaders.value(indexPath.row);
        if (cell && cell == m_serviceCell) {
            cell->setBackgroundColor(os::clearColor());
            cell->contentView()->setBackgroundColor(os::clearColor());
        }
        return cell;
    }
    if (indexPath.section == 1) {
        const bool first = indexPath.row == 0;
        auto* cell = static_cast<TLCIntroTeachersCell*>(tableView->dequeueReusableCellWithIdentifier(
            first ? kTitleTeacherCell : TLCIntroTeachersCell::kReuseIdentifier, indexPath));
        cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
        cell->setBackgroundColor(os::clearColor());
        cell->contentView()->setBackgroundColor(os::clearColor());
        cell->setTeacherData(m_teachers.value(indexPath.row));
        if (!first)
            cell->removeTitleLabel();
        return cell;
    }
    auto* cell = static_cast<TLCProjectViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLCProjectViewCell::kReuseIdentifier, indexPath));
    cell->setProjectData(m_relevantProjects.value(indexPath.row));
    cell->setShouldShowBorder(true);
    return cell;
}

// Only the related plans have a header. Both header methods use the same height constant, so the
// view fills its space exactly.
std::optional<double> TLPlanIntroViewController::heightForHeaderInSection(os::TableView*, int section) {
    return section == 2 ? kPlansHeaderHeight : 0.0;
}

os::View* TLPlanIntroViewController::viewForHeaderInSection(os::TableView*, int section) {
    return section == 2 ? tl_explore::relatedPlansHeader(kPlansHeaderHeight, QStringLiteral("PingFangSC-Semibold"))
                        : nullptr;
}

void TLPlanIntroViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    if (indexPath.section == 0) {
        // The row is recognised by its cell, not its number. The separate null check matters
        // because a lost row and a missing service cell would otherwise compare equal. A tap on
        // the progress row does nothing.
        if (m_learnHeaders.value(indexPath.row) == m_serviceCell && m_serviceCell && m_projectData)
            TLModelPresentViewManager::modelPresentDetailServices(m_projectData->services);
    } else if (indexPath.section == 1) {
        const std::shared_ptr<TLTeacherData> teacher = m_teachers.value(indexPath.row);
        if (teacher)
            tl_explore::pushWebPage(navigationController(),
                                    TLConfig::sharedConfig()->apiBaseURLString() +
                                        QStringLiteral("/mobile/main#/userinfo/%1").arg(teacher->userIdentifier));
    } else {
        // The row number indexes m_relevantProjects as it stands after the current plan was
        // removed, so the list and the row must be passed together.
        tl_explore::pushSiblingPlan(navigationController(), m_relevantProjects, indexPath.row, m_projectData);
    }
}

void TLPlanIntroViewController::scrollViewDidScroll(os::ScrollView* scrollView) {
    const bool draggingDown = scrollView->panGestureRecognizer()->translationInView(view()).y > 0;
    // While the finger pulls down, the area uncovered above the rows has the top bar's orange, so
    // the two look like one surface; otherwise it is white.
    scrollView->setBackgroundColor(draggingDown ? os::rgb(255, 114, 0) : os::white());
    const double offset = scrollView->contentOffset().y;
    // The top inset follows the scroll up to a limit: an offset of 30 gives -30, and 60 gives -45.
    // An offset of zero or less keeps the previous inset. As in UIKit, a plain table pins section
    // headers at its inset edge, so the negative inset lets the related plans' header slide up out
    // of sight.
    if (offset > 0 && offset <= 45)
        scrollView->setContentInset(os::EdgeInsets{-offset, 0, 0, 0});
    else if (offset > 45)
        scrollView->setContentInset(os::EdgeInsets{-45, 0, 0, 0});
}

void TLPlanIntroViewController::clickBackButton() {
    os::NavigationController* navigation = navigationController();
    // When this page is the only one in a presented navigation controller, there is nothing to
    // pop, so the whole controller is dismissed. With two or more pages in it, the last branch
    // pops just this one.
    if (navigation && navigation->presentingViewController() && navigation->viewControllers().size() <= 1)
        navigation->dismissViewControllerAnimated(true);
    else if (presentingViewController() && !navigation)
        dismissViewControllerAnimated(true);
    else if (navigation)
        navigation->popViewControllerAnimated(true);
}

QVariantList TLPlanIntroViewController::shareItems() const {
    // Sharing works before the plan has loaded: the id then comes from the learning progress,
    // while title, summary and cover stay empty.
    const QString planId = m_projectData ? m_projectData->courseId : planIdOf(m_learnProgressData);
    const std::shared_ptr<TLCourseInfoData> set = m_projectData ? m_projectData->courseSet : nullptr;
    return tl_school_page::shareItems(tl_school_page::pagePath(false, planId),
                                      m_projectData ? m_projectData->title : QString(),
                                      m_projectData ? m_projectData->summary : QString(), set ? set->coverLarge : QString());
}

void TLPlanIntroViewController::clickShareButton() { LoginRoutes::showSharePanel(this, shareItems()); }
