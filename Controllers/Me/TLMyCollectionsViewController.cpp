/*
 * Runs the favourites list for both generations. The shared part builds the table, offers the more
 * sheet and ends each load, and calls the generation's own methods to fetch, remove and share.
 * Both generations start a load by emptying m_dataSource and blocking selection, and finish it in
 * endLoading, which redraws and allows selection again. The sheet and its confirmation hold on to
 * a record and look up its row only when the user has answered.
 */
#include "Controllers/Me/TLMyCollectionsViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLSchoolPageAddress.h"
#include "Controllers/Common/routes/ExploreRoutes.h"
#include "Controllers/Common/routes/LoginRoutes.h"
#include "Controllers/Me/TLStudyListSupport.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCourseInfoData.h"
#include "Models/V9TLCourseData.h"
#include "os/ui/AlertController.h"

// ---- shared by both generations ----

void TLCollectionsListController::viewDidLoad() {
    // The cell class has to be registered before the table first dequeues a cell under its
    // identifier, so this comes ahead of the first load.
    registerCell(m_tableView);
    // Stays an empty function when the generation loads everything in one go, so setUpList gets no
    // load-more action.
    std::function<void()> more;
    if (pagesWithFooter())
        more = [this] { requestNewData(); };
    setUpList([this] { requestData(); }, std::move(more));
    m_empty->setTitle(QStringLiteral("暂无收藏"));
    requestData();
}

int TLCollectionsListController::numberOfRowsInSection(os::TableView*, int) { return recordCount(); }

void TLCollectionsListController::endLoading() {
    TLHUDView::dismissNativeLoading(view());
    m_header->endRefreshing();
    // The footer can be null here, because this code also serves the generation that loads without
    // one.
    if (m_footer)
        m_footer->endLoading();
    m_tableView->reloadData();
    // Undoes the block set by requestData. It follows the redraw, so a tap meets rows that match
    // the new records.
    m_tableView->setAllowsSelection(true);
}

// Finds a record by the identity of its object, not by its content, and gives -1 when it is no
// longer listed. A null record also gives -1, even if the list held a null entry.
int TLCollectionsListController::rowOf(const std::shared_ptr<const void>& record) const {
    for (int row = 0; row < recordCount(); ++row) {
        if (record && recordAt(row) == record)
            return row;
    }
    return -1;
}

std::function<void()> TLCollectionsListController::moreActionForRow(int row) {
    QPointer<TLCollectionsListController> self(this);
    // The record is taken now, while the row number is still right; the returned action may run
    // much later, when rows have shifted.
    const std::shared_ptr<const void> record = recordAt(row);
    return [self, record] {
        if (!self)
            return;
        auto* sheet =
            new os::AlertController(QStringLiteral("更多操作"), QString(), os::AlertController::Style::ActionSheet);
        sheet->addAction({QStringLiteral("取消"), os::AlertAction::Style::Cancel, {}});
        sheet->addAction({QStringLiteral("取消收藏"), os::AlertAction::Style::Default, [self, record](const os::AlertAction&) {
                              // If the record was at row 3 and an entry above it has gone, rowOf
                              // gives 2 and the right one is removed. If the record itself has
                              // gone, or the screen has, the result is -1 and nothing happens.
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
    // The list can change again while the question is open, so the row is turned into a record
    // here and back into a row on the answer.
    const std::shared_ptr<const void> record = recordAt(row);
    os::AlertHelper::showAlertWithTitle(this, QString(), QStringLiteral("是否取消收藏？"), QStringLiteral("否"),
                                        {QStringLiteral("是")}, [self, record](int index) {
                                            const int at = self ? self->rowOf(record) : -1;
                                            // Index 1 is the single button of the list passed
                                            // above, "是"; any other index leaves the record alone.
                                            if (index == 1 && at >= 0)
                                                self->removeRecord(at);
                                        });
}

// ---- first generation ----

void TLMyCollectionsViewController::requestData() {
    startNewLoad();
    m_dataSource.clear();
    // The emptied list is shown at once.
    m_tableView->reloadData();
    // The list is empty until the reply, and a tap handled now would read a row that is not there.
    // endLoading lifts the block.
    m_tableView->setAllowsSelection(false);
    // The previous load may have hidden the footer at its last page, so a fresh load shows it
    // again.
    m_footer->setHidden(false);
    requestNewData();
}

void TLMyCollectionsViewController::requestNewData() {
    beginLoading();
    // The offset is the number of rows held: with 23 favourites the requests start at 0, 10 and
    // 20, and after the third 23 >= 23 hides the footer.
    const QVariantMap params{{QStringLiteral("limit"), QString::number(kPageSize)},
                             {QStringLiteral("offset"), QString::number(m_dataSource.size())}};
    TLCourseInfoData::reuqestFavoriteCourseSetByParams(
        params, TLConfig::sharedConfig()->userToken(),
        forCurrentLoad(this, [](TLMyCollectionsViewController* self,
                                std::optional<QList<std::shared_ptr<TLCourseInfoData>>> courseSets,
                                std::optional<os::Error> error, quint64 total) {
            if (courseSets)
                self->m_dataSource.append(*courseSets);
            // A failed page keeps the footer, so the next one can be asked for.
            if (!error && static_cast<quint64>(self->m_dataSource.size()) >= total)
                self->m_footer->setHidden(true);
            // Runs for failures too, so the loading view and the header's refresh always end; the
            // error is shown only after the loading view is dismissed.
            self->endLoading();
            if (error)
                TLHUDView::sharedInstance()->showError(*error);
        }));
}

void TLMyCollectionsViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    ExploreRoutes::pushCourseSetPage(navigationController(), m_dataSource.at(indexPath.row)->courseId);
}

void TLMyCollectionsViewController::removeRecord(int row) {
    // value() gives a null pointer for a row outside the list, where at() would require a valid
    // one.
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
            // The request itself succeeded but the favourite was not removed, so there is no error
            // object to show and a fixed message stands in. The row stays.
            if (!removed) {
                TLHUDView::sharedInstance()->showErrorMessage(QStringLiteral("数据请求失败"));
                return;
            }
            // The row goes only when the success message calls back, by which time the screen may
            // be gone, hence the second look at self.
            TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("已取消收藏"), [self, record] {
                if (!self)
                    return;
                // Matches the same object, so a list reloaded in the meantime, holding new
                // objects, is not touched.
                self->m_dataSource.removeAll(record);
                self->m_tableView->reloadData();
            });
        });
}

void TLMyCollectionsViewController::shareButton(const std::shared_ptr<TLCourseInfoData>& record) {
    if (!record)
        return;
    LoginRoutes::showSharePanel(this, tl_school_page::shareItems(tl_school_page::courseSetPagePath(record->courseId),
                                                                 record->title, record->summary, record->coverLarge));
}

// ---- second generation ----

void V9TLMyCollectionsViewController::requestData() {
    startNewLoad();
    m_dataSource.clear();
    m_tableView->reloadData();
    m_tableView->setAllowsSelection(false);
    requestNewData();
}

void V9TLMyCollectionsViewController::requestNewData() {
    beginLoading();
    requestAllUserFavoritedCourseWithCompletion(
        forCurrentLoad(this, [](V9TLMyCollectionsViewController* self, QList<std::shared_ptr<V9TLCourseData>> courses) {
            // Replaces the list instead of appending, as the reply holds both kinds of favourites
            // at once.
            self->m_dataSource = std::move(courses);
            self->endLoading();
        }));
}

void V9TLMyCollectionsViewController::requestAllUserFavoritedCourseWithCompletion(AllCoursesBlock completion) {
    // Both requests share these parameters. requestData has emptied the list before coming here,
    // so start is "0" on that path.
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
            // Asked for only from inside the live reply, which fixes the order: live entries
            // first, ordinary ones behind them. A failed live request leaves an empty list and
            // still gets here.
            V9TLCourseData::requestFavoritedCourseDataWithToken(
                token, params,
                [self, all, liveTotal, completion](std::optional<QList<std::shared_ptr<V9TLCourseData>>> normal,
                                                   quint64 normalTotal, std::optional<os::Error>) mutable {
                    if (!self)
                        return;
                    if (normal)
                        all.append(*normal);
                    // Adds the two reported totals, for instance 3 live and 12 ordinary make 15.
                    // It is set before the completion so that the completion can read it.
                    self->m_totalDataCount = normalTotal + liveTotal;
                    if (completion)
                        completion(std::move(all));
                });
        });
}

void V9TLMyCollectionsViewController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    // The page opens with a course fetched anew by its id, not with the list's record. If the
    // fetch brings no course, the tap has no effect.
    QPointer<V9TLMyCollectionsViewController> self(this);
    V9TLCourseData::requestCourseDataById(
        m_dataSource.at(indexPath.row)->courseId, TLConfig::sharedConfig()->userToken(),
        [self](std::shared_ptr<V9TLCourseData> course, std::optional<os::Error>) {
            if (self && course)
                ExploreRoutes::pushV9CoursePage(self->navigationController(), std::move(course), QString());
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
            // Only the JSON boolean true counts as success; a number 1 or a string "true" goes to
            // showRefusal like any other answer.
            if (result != QJsonValue(true)) {
                tl_study_list::showRefusal(result);
                return;
            }
            TLHUDView::sharedInstance()->showSuccessMessage(QStringLiteral("已取消收藏"), [self] {
                // Loads the whole list again rather than taking out one row, so the total count is
                // renewed as well.
                if (self)
                    self->requestData();
            });
        });
}

void V9TLMyCollectionsViewController::shareButton(const std::shared_ptr<V9TLCourseData>& record) {
    if (!record)
        return;
    LoginRoutes::showSharePanel(this, tl_school_page::shareItems(tl_school_page::pagePath(false, record->courseId),
                                                                 record->title, record->about, record->middlePicture.toString()));
}
