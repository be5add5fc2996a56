#include "Controllers/Me/TLMyCollectionsViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLPageRootView.h"
#include "Controllers/Common/TLPageRouter.h"
#include "Controllers/Common/TLSchoolPageAddress.h"
#include "Controllers/Common/UITableView+EmptyBackground.h"
#include "Controllers/Me/TLFavoritedCourseCell.h"
#include "Controllers/Me/TLStudyListSupport.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCourseInfoData.h"
#include "Models/V9TLCourseData.h"
#include "os/ui/AlertController.h"
#include "os/ui/Label.h"

// ---- shared by both generations ----

TLCollectionsListController::~TLCollectionsListController() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLCollectionsListController::loadView() {
    m_tableView = tl_page_root::loadRootList(this);
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
}

void TLCollectionsListController::viewDidLoad() {
    m_tableView->setEstimatedRowHeight(100);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    registerCell(m_tableView);
    m_tableView->setTableFooterView(new os::View);
    m_empty = tl_empty_background::attachNoRecordBackground(m_tableView);
    m_empty->setTitle(QStringLiteral("暂无收藏"));

    m_header = new os::RefreshHeader([this] { requestData(); });
    m_header->stateLabel()->setHidden(true);
    m_header->lastUpdatedLabel()->setHidden(true);
    m_header->attachTo(m_tableView);
    if (pagesWithFooter()) {
        m_footer = new os::LoadMoreFooter([this] { requestNewData(); });
        m_footer->stateLabel()->setHidden(true);
        m_footer->setLoadingTextHidden(true);
        m_footer->attachTo(m_tableView);
    }
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    requestData();
}

int TLCollectionsListController::numberOfRowsInSection(os::TableView*, int) { return recordCount(); }

void TLCollectionsListController::scrollViewDidScroll(os::ScrollView* scrollView) {
    if (m_scrollToTopOffset)
        m_scrollToTopOffset(tl_study_list::scrollFlag(scrollView, view()));
}

void TLCollectionsListController::beginLoading() {
    m_tableView->setAllowsSelection(false);
    TLHUDView::showNativeLoading(view());
}

void TLCollectionsListController::endLoading() {
    TLHUDView::dismissNativeLoading(view());
    m_header->endRefreshing();
    if (m_footer)
        m_footer->endLoading();
    m_tableView->reloadData();
    m_tableView->setAllowsSelection(true);
}

int TLCollectionsListController::rowOf(const std::shared_ptr<const void>& record) const {
    for (int row = 0; row < recordCount(); ++row) {
        if (record && recordAt(row) == record)
            return row;
    }
    return -1;
}

std::function<void()> TLCollectionsListController::moreActionForRow(int row) {
    QPointer<TLCollectionsListController> self(this);
    const std::shared_ptr<const void> record = recordAt(row);
    return [self, record] {
        if (!self)
            return;
        auto* sheet =
            new os::AlertController(QStringLiteral("更多操作"), QString(), os::AlertController::Style::ActionSheet);
        sheet->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
        sheet->addAction({QStringLiteral("取消收藏"), os::AlertAction::Style::Default, [self, record](const os::AlertAction&) {
                              const int at = self ? self->rowOf(record) : -1;
                              if (at >= 0)
                                  self->showAlert(at);
                          }});
        sheet->addAction({QStringLiteral("分享"), os::AlertAction::Style::Default, [self, record](const os::AlertAction&) {
                              const int at = self ? self->rowOf(record) : -1;
                              if (at >= 0)
                                  self->shareRecord(at);
                          }});
        self->presentViewController(sheet, true);
    };
}

void TLCollectionsListController::showAlert(int row) {
    QPointer<TLCollectionsListController> self(this);
    const std::shared_ptr<const void> record = recordAt(row);
    os::AlertHelper::showAlertWithTitle(this, QString(), QStringLiteral("是否取消收藏？"), QStringLiteral("否"),
                                        {QStringLiteral("是")}, [self, record](int index) {
                                            const int at = self ? self->rowOf(record) : -1;
                                            if (index == 1 && at >= 0)
                                                self->removeRecord(at);
                                        });
}

// ---- first generation ----

QString TLMyCollectionsViewController::cellIdentifier() const { return TLFavoritedCourseCell::kReuseIdentifier; }

void TLMyCollectionsViewController::registerCell(os::TableView* tableView) {
    tableView->registerClass<TLFavoritedCourseCell>(TLFavoritedCourseCell::kReuseIdentifier);
}

void TLMyCollectionsViewController::requestData() {
    ++m_loadGeneration;
    m_dataSource.clear();
    // The emptied list is shown at once.
    m_tableView->reloadData();
    m_tableView->setAllowsSelection(false);
    m_footer->setHidden(false);
    requestNewData();
}

void TLMyCollectionsViewController::requestNewData() {
    beginLoading();
    const QVariantMap params{{QStringLiteral("limit"), QString::number(kPageSize)},
                             {QStringLiteral("offset"), QString::number(m_dataSource.size())}};
    QPointer<TLMyCollectionsViewController> self(this);
    const quint64 load = m_loadGeneration;
    TLCourseInfoData::reuqestFavoriteCourseSetByParams(
        params, TLConfig::sharedConfig()->userToken(),
        [self, load](std::optional<QList<std::shared_ptr<TLCourseInfoData>>> courseSets,
                     std::optional<os::Error> error, quint64 total) {
            if (!self || load != self->m_loadGeneration)
                return;
            if (courseSets)
                self->m_dataSource.append(*courseSets);
            // A failed page keeps the footer, so the next one can be asked for.
            if (!error && static_cast<quint64>(self->m_dataSource.size()) >= total)
                self->m_footer->setHidden(true);
            self->endLoading();
            if (error)
                TLHUDView::sharedInstance()->showError(*error);
        });
}

os::TableViewCell* TLMyCollectionsViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                        const os::IndexPath& indexPath) {
    auto* cell = static_cast<TLFavoritedCourseCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLFavoritedCourseCell::kReuseIdentifier, indexPath));
    cell->setFavoritedCourseData(m_dataSource.at(indexPath.row));
    cell->setMoreAction(moreActionForRow(indexPath.row));
    return cell;
}

void TLMyCollectionsViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    TLPageRouter::pushCourseSetPage(navigationController(), m_dataSource.at(indexPath.row)->courseId);
}

void TLMyCollectionsViewController::removeRecord(int row) {
    const std::shared_ptr<TLCourseInfoData> record = m_dataSource.value(row);
    if (!record)
        return;
    QPointer<TLMyCollectionsViewController> self(this);
    TLCourseInfoData::requestDeleteFavoriteCourseSetById(
        record->courseId, {{QStringLiteral("courseSetId"), record->courseId}}, TLConfig::sharedConfig()->userToken(),
        [self, record](bool removed, std::optional<os::Error> error) {
            if (error) {
                TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            if (!removed) {
                TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("数据请求失败"));
                return;
            }
            TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("已取消收藏"), [self, record] {
                if (!self)
                    return;
                self->m_dataSource.removeAll(record);
                self->m_tableView->reloadData();
            });
        });
}

void TLMyCollectionsViewController::shareButton(const std::shared_ptr<TLCourseInfoData>& record) {
    if (!record)
        return;
    TLPageRouter::showSharePanel(this, tl_school_page::shareItems(tl_school_page::courseSetPagePath(record->courseId),
                                                                 record->title, record->summary, record->coverLarge));
}

// ---- second generation ----

QString V9TLMyCollectionsViewController::cellIdentifier() const { return V9TLFavoritedCourseCell::kReuseIdentifier; }

void V9TLMyCollectionsViewController::registerCell(os::TableView* tableView) {
    tableView->registerClass<V9TLFavoritedCourseCell>(V9TLFavoritedCourseCell::kReuseIdentifier);
}

void V9TLMyCollectionsViewController::requestData() {
    ++m_loadGeneration;
    m_dataSource.clear();
    m_tableView->reloadData();
    m_tableView->setAllowsSelection(false);
    requestNewData();
}

void V9TLMyCollectionsViewController::requestNewData() {
    beginLoading();
    QPointer<V9TLMyCollectionsViewController> self(this);
    const quint64 load = m_loadGeneration;
    requestAllUserFavoritedCourseWithCompletion([self, load](QList<std::shared_ptr<V9TLCourseData>> courses) {
        if (!self || load != self->m_loadGeneration)
            return;
        self->m_dataSource = std::move(courses);
        self->endLoading();
    });
}

void V9TLMyCollectionsViewController::requestAllUserFavoritedCourseWithCompletion(AllCoursesBlock completion) {
    const QVariantMap params{{QStringLiteral("limit"), QString::number(kAllLimit)},
                             {QStringLiteral("start"), QString::number(m_dataSource.size())}};
    const QString token = TLConfig::sharedConfig()->userToken();
    QPointer<V9TLMyCollectionsViewController> self(this);
    V9TLCourseData::requestFavoritedLiveCourseDataWithToken(
        token, params,
        [self, params, token, completion = std::move(completion)](
            std::optional<QList<std::shared_ptr<V9TLCourseData>>> live, quint64 liveTotal, std::optional<os::Error>) {
            if (!self)
                return;
            QList<std::shared_ptr<V9TLCourseData>> all = live.value_or(QList<std::shared_ptr<V9TLCourseData>>());
            V9TLCourseData::requestFavoritedCourseDataWithToken(
                token, params,
                [self, all, liveTotal, completion](std::optional<QList<std::shared_ptr<V9TLCourseData>>> normal,
                                                   quint64 normalTotal, std::optional<os::Error>) mutable {
                    if (!self)
                        return;
                    if (normal)
                        all.append(*normal);
                    self->m_totalDataCount = normalTotal + liveTotal;
                    if (completion)
                        completion(std::move(all));
                });
        });
}

os::TableViewCell* V9TLMyCollectionsViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                          const os::IndexPath& indexPath) {
    auto* cell = static_cast<V9TLFavoritedCourseCell*>(
        tableView->dequeueReusableCellWithIdentifier(V9TLFavoritedCourseCell::kReuseIdentifier, indexPath));
    cell->setFavoritedCourseData(m_dataSource.at(indexPath.row));
    cell->setMoreAction(moreActionForRow(indexPath.row));
    return cell;
}

void V9TLMyCollectionsViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    QPointer<V9TLMyCollectionsViewController> self(this);
    V9TLCourseData::requestCourseDataById(
        m_dataSource.at(indexPath.row)->courseId, TLConfig::sharedConfig()->userToken(),
        [self](std::shared_ptr<V9TLCourseData> course, std::optional<os::Error>) {
            if (self && course)
                TLPageRouter::pushV9CoursePage(self->navigationController(), std::move(course), QString());
        });
}

void V9TLMyCollectionsViewController::removeRecord(int row) {
    const std::shared_ptr<V9TLCourseData> record = m_dataSource.value(row);
    if (!record)
        return;
    QPointer<V9TLMyCollectionsViewController> self(this);
    TLNetAPIClient::sharedClient()->requestJSONDataWithPath(
        QStringLiteral("Course/unFavoriteCourse"), TLConfig::sharedConfig()->userToken(),
        {{QStringLiteral("courseId"), record->courseId}}, TLNetAPIClient::POST,
        [self](QJsonValue result, std::optional<os::Error> error) {
            if (error) {
                TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            if (result != QJsonValue(true)) {
                tl_study_list::showRefusal(result);
                return;
            }
            TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("已取消收藏"), [self] {
                if (self)
                    self->requestData();
            });
        });
}

void V9TLMyCollectionsViewController::shareButton(const std::shared_ptr<V9TLCourseData>& record) {
    if (!record)
        return;
    TLPageRouter::showSharePanel(this, tl_school_page::shareItems(tl_school_page::pagePath(false, record->courseId),
                                                                 record->title, record->about, record->middlePicture.toString()));
}
