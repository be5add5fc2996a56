#include "Controllers/Me/TLMyCoursesViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLPageRootView.h"
#include "Controllers/Common/TLPageRouter.h"
#include "Controllers/Common/TLSchoolPageAddress.h"
#include "Controllers/Common/UITableView+EmptyBackground.h"
#include "Controllers/Me/TLMyStudyCell.h"
#include "Controllers/Me/TLStudyListSupport.h"
#include "Helpers/DownloadManager/TLDownloadTasks.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCProjectData.h"
#include "Models/TLCourseInfoData.h"

TLMyCoursesViewController::~TLMyCoursesViewController() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLMyCoursesViewController::loadView() {
    m_tableView = tl_page_root::loadRootList(this);
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
}

void TLMyCoursesViewController::viewDidLoad() {
    m_tableView->registerClass<TLMyStudyCell>(TLMyStudyCell::kReuseIdentifier);
    m_tableView->setEstimatedRowHeight(100);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_tableView->setTableFooterView(new os::View);
    m_empty = tl_empty_background::attachNoRecordBackground(m_tableView);

    m_header = new os::RefreshHeader([this] { startReloadData(); });
    m_header->stateLabel()->setHidden(true);
    m_header->lastUpdatedLabel()->setHidden(true);
    m_header->attachTo(m_tableView);
    m_footer = new os::LoadMoreFooter([this] { requestStudyData(); });
    m_footer->stateLabel()->setHidden(true);
    m_footer->setLoadingTextHidden(true);
    m_footer->attachTo(m_tableView);

    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    requestStudyData();
}

void TLMyCoursesViewController::startReloadData() {
    ++m_loadGeneration;
    m_dataArray.clear();
    // The emptied list is shown at once: its rows' cells must not outlive
    // the records they were filled from.
    m_tableView->reloadData();
    requestStudyData();
}

void TLMyCoursesViewController::requestStudyData() {
    m_tableView->setAllowsSelection(false);
    TLHUDView::showNativeLoading(view());
    m_footer->setHidden(false);
    const QVariantMap params{{QStringLiteral("offset"), static_cast<int>(m_dataArray.size())},
                             {QStringLiteral("limit"), QString::number(kPageSize)}};
    QPointer<TLMyCoursesViewController> self(this);
    const quint64 load = m_loadGeneration;
    TLCProjectData::requestMyCourseByToken(
        TLConfig::sharedConfig()->userToken(), params,
        [self, load](std::optional<QList<std::shared_ptr<TLCProjectData>>> projects, quint64 total,
                     std::optional<os::Error> error) {
            if (!self || load != self->m_loadGeneration)
                return;
            self->handleDataSource(projects.value_or(QList<std::shared_ptr<TLCProjectData>>()));
            if (error) {
                // The rows so far stay and the footer can ask again.
                TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            if (static_cast<quint64>(self->m_dataArray.size()) >= total)
                self->m_footer->setHidden(true);
        });
}

void TLMyCoursesViewController::handleDataSource(const QList<std::shared_ptr<TLCProjectData>>& projects) {
    m_dataArray.append(projects);
    m_footer->endLoading();
    m_header->endRefreshing();
    m_tableView->reloadData();
    m_tableView->setAllowsSelection(true);
    TLHUDView::dismissNativeLoading(view());
}

int TLMyCoursesViewController::numberOfRowsInSection(os::TableView*, int) { return m_dataArray.size(); }

os::TableViewCell* TLMyCoursesViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                    const os::IndexPath& indexPath) {
    auto* cell = static_cast<TLMyStudyCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLMyStudyCell::kReuseIdentifier, indexPath));
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    const std::shared_ptr<TLCProjectData> project = m_dataArray.at(indexPath.row);
    cell->setProjectData(project);
    // After the fill, which shows the line again.
    if (indexPath.row == m_dataArray.size() - 1)
        cell->hideLastCellFooterLine();
    cell->setMoreAction(tl_study_list::moreAction(this, false, project));
    return cell;
}

void TLMyCoursesViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    TLPageRouter::pushCoursePlanPage(navigationController(), m_dataArray.at(indexPath.row));
}

void TLMyCoursesViewController::unlearnCourseOrClass(std::shared_ptr<TLCProjectData> project) {
    if (!project)
        return;
    const QVariantMap params{{QStringLiteral("courseId"), project->courseId}};
    QPointer<TLMyCoursesViewController> self(this);
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Course/unLearnCourse"), TLConfig::sharedConfig()->userToken(), params, TLNetAPIClient::POST,
        [self, project](QJsonValue result, std::optional<os::Error> error) {
            if (error) {
                TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            if (result != QJsonValue(true)) {
                tl_study_list::showRefusal(result);
                return;
            }
            // The offline copies go before the entry does.
            TLDownloadTasks::shareTasks()->deleteDownloadFileWithCourseId(project->courseId);
            TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("退出成功"), [self, project] {
                if (!self)
                    return;
                // Plans compare by their values: a reload in between still finds the row.
                self->m_dataArray.removeIf(
                    [&](const std::shared_ptr<TLCProjectData>& row) { return row && *row == *project; });
                self->m_tableView->reloadData();
            });
        });
}

void TLMyCoursesViewController::shareCourseOrClass(const std::shared_ptr<TLCProjectData>& project) {
    if (!project)
        return;
    // A course set without a cover shares no picture address.
    const QString cover = project->courseSet ? project->courseSet->coverLarge : QString();
    TLPageRouter::showSharePanel(this, tl_school_page::shareItems(tl_school_page::pagePath(false, project->courseId),
                                                                 project->title, project->summary, cover));
}

void TLMyCoursesViewController::scrollViewDidScroll(os::ScrollView* scrollView) {
    if (m_scrollToTopOffset)
        m_scrollToTopOffset(tl_study_list::scrollFlag(scrollView, view()));
}
