#include "Controllers/Me/TLMyClassroomViewController.h"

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
#include "Models/TLClassroomData.h"
#include "os/ui/Color.h"
#include "os/ui/Screen.h"

TLMyClassroomViewController::~TLMyClassroomViewController() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLMyClassroomViewController::loadView() {
    m_tableView = tl_page_root::loadRootList(this);
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
}

void TLMyClassroomViewController::viewDidLoad() {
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

void TLMyClassroomViewController::startReloadData() {
    ++m_loadGeneration;
    m_dataArray.clear();
    requestStudyData();
}

void TLMyClassroomViewController::requestStudyData() {
    m_tableView->setAllowsSelection(false);
    TLHUDView::showNativeLoading(view());
    m_footer->setHidden(false);
    const QVariantMap params{{QStringLiteral("limit"), QString::number(kPageSize)},
                             {QStringLiteral("start"), QString::number(m_dataArray.size())}};
    QPointer<TLMyClassroomViewController> self(this);
    const quint64 load = m_loadGeneration;
    TLClassroomData::requestClassroomDataByuser(
        TLConfig::sharedConfig()->userToken(), params,
        [self, load](std::optional<QList<std::shared_ptr<TLClassroomData>>> classrooms, quint64 total,
                     std::optional<os::Error>) {
            if (!self || load != self->m_loadGeneration)
                return;
            // A failed page adds nothing and counts a total of 0.
            self->handleDataSource(classrooms.value_or(QList<std::shared_ptr<TLClassroomData>>()));
            if (!classrooms)
                total = 0;
            if (static_cast<quint64>(self->m_dataArray.size()) >= total)
                self->m_footer->setHidden(true);
        });
}

void TLMyClassroomViewController::handleDataSource(const QList<std::shared_ptr<TLClassroomData>>& classrooms) {
    m_dataArray.append(classrooms);
    m_footer->endLoading();
    m_header->endRefreshing();
    m_tableView->reloadData();
    m_tableView->setAllowsSelection(true);
    TLHUDView::dismissNativeLoading(view());
}

int TLMyClassroomViewController::numberOfRowsInSection(os::TableView*, int) { return m_dataArray.size(); }

os::TableViewCell* TLMyClassroomViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                      const os::IndexPath& indexPath) {
    auto* cell = static_cast<TLMyStudyCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLMyStudyCell::kReuseIdentifier, indexPath));
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    const std::shared_ptr<TLClassroomData> classroom = m_dataArray.at(indexPath.row);
    cell->setClassroomData(classroom);
    if (indexPath.row == m_dataArray.size() - 1)
        cell->hideLastCellFooterLine();
    cell->setMoreAction(tl_study_list::moreAction(this, true, classroom));
    return cell;
}

void TLMyClassroomViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    TLPageRouter::pushClassroomPage(navigationController(), m_dataArray.at(indexPath.row));
}

void TLMyClassroomViewController::unlearnCourseOrClass(std::shared_ptr<TLClassroomData> classroom) {
    if (!classroom)
        return;
    const QVariantMap params{{QStringLiteral("classRoomId"), classroom->classroomIdentifier},
                             {QStringLiteral("targetType"), QStringLiteral("classroom")}};
    QPointer<TLMyClassroomViewController> self(this);
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("ClassRoom/unlearn"), TLConfig::sharedConfig()->userToken(), params, TLNetAPIClient::POST,
        [self, classroom](QJsonValue result, std::optional<os::Error> error) {
            if (error) {
                TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            if (result != QJsonValue(true))
                return;
            // The offline copies go before the entry does.
            TLDownloadTasks::shareTasks()->deleteDownloadFileWithClassroomId(classroom->classroomIdentifier);
            TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("退出成功"), [self, classroom] {
                if (!self)
                    return;
                self->m_dataArray.removeAll(classroom);
                self->m_tableView->reloadData();
            });
        });
}

void TLMyClassroomViewController::shareCourseOrClass(const std::shared_ptr<TLClassroomData>& classroom) {
    if (!classroom)
        return;
    TLPageRouter::showSharePanel(this, tl_school_page::shareItems(tl_school_page::pagePath(true, classroom->classroomIdentifier),
                                                                 classroom->title, classroom->about,
                                                                 classroom->largePicture));
}

void TLMyClassroomViewController::scrollViewDidScroll(os::ScrollView* scrollView) {
    if (m_scrollToTopOffset)
        m_scrollToTopOffset(tl_study_list::scrollFlag(scrollView, view()));
}
