/*
 * Shows the user's own threads or replies in a table that is loaded page by page under a filter
 * menu. Appearing on screen and picking a filter both go through loadQuestionData, which empties
 * the list and starts a new load; the footer calls requestionDataSource directly and so extends
 * the current list. m_type selects the endpoint, the cell class and the menu title, so the list
 * has to be cleared whenever it changes. Tapping a row fetches the full thread first and pushes
 * its page only when that succeeds.
 */
#include "Controllers/Thread/TLQuestionBaseController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/UITableView+EmptyBackground.h"
#include "Controllers/Thread/TLMyQuestionCells.h"
#include "Controllers/Thread/TLMyQuestionData.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLDisplayUtils.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/EmptyStateView.h"
#include "os/ui/NavigationController.h"
#include "os/ui/PanGestureRecognizer.h"
#include "os/ui/Screen.h"

namespace {
const QString kThreadsTitle = QStringLiteral("发起");
const QString kRepliesTitle = QStringLiteral("回复");
}  // namespace

TLQuestionBaseController::TLQuestionBaseController() : TLQuestionBaseController(true) {}

TLQuestionBaseController::TLQuestionBaseController(bool firstGeneration) : m_firstGeneration(firstGeneration) {}

TLQuestionBaseController::~TLQuestionBaseController() {
    // The table was given this object as data source and delegate, so both are cleared in case the
    // table outlives the controller. The pointer is null when loadView never ran or the table is
    // already gone.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLQuestionBaseController::loadView() {
    m_tableView = new os::TableView(os::Screen::main().bounds());
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    setView(m_tableView);
}

void TLQuestionBaseController::viewDidLoad() {
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_tableView->setEstimatedRowHeight(80);
    m_tableView->registerClass<TLAskQuestionCell>(TLAskQuestionCell::kIdentifier);
    m_tableView->registerClass<TLPostQuestionCell>(TLPostQuestionCell::kIdentifier);
    // Asks for the next page of the current load: the generation is not raised and the rows
    // already shown stay.
    m_footer = new os::LoadMoreFooter([this] { requestionDataSource(); });
    m_footer->attachTo(m_tableView);
    // Hidden until a reply brings a full page, because before that nothing says there is more to
    // load.
    m_footer->setHidden(true);
    m_empty = tl_empty_background::attachNoRecordBackground(m_tableView);
    m_type = 0;
    // Connected after the cell classes are registered, since cellForRowAtIndexPath dequeues by
    // their identifiers.
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

void TLQuestionBaseController::viewWillAppear(bool) { loadQuestionData(); }

void TLQuestionBaseController::loadQuestionData() {
    // Must be raised before the request below captures it. If the counter goes from 4 to 5, a
    // reply that captured 4 no longer matches and cannot append its rows to the cleared list.
    ++m_loadGeneration;
    m_dataArray.clear();
    if (m_tableView) {
        // Rows cannot be tapped until the reply for the current load turns selection on again.
        m_tableView->setAllowsSelection(false);
        m_tableView->reloadData();
    }
    requestionDataSource();
}

void TLQuestionBaseController::requestionDataSource() {
    TLHUDView::showNativeLoading(view());
    if (TLDropFliterMenu* menu = filterMenu())
        menu->needDismissMenu();
    // The offset is the number of entries already held: 0 after a reset, 20 after one full page,
    // 40 after two. This is why a reload has to clear m_dataArray first.
    const QVariantMap params{{QStringLiteral("limit"), QString::number(kPageSize)},
                             {QStringLiteral("start"), QString::number(m_dataArray.size())}};
    QPointer<TLQuestionBaseController> self(this);
    const quint64 load = m_loadGeneration;
    auto reply = [self, load](std::optional<QList<std::shared_ptr<TLMyQuestionData>>> entries,
                              std::optional<os::Error>) {
        // The QPointer covers a controller destroyed while the request was running. A stale reply
        // returns before touching the loading indicator, which then belongs to the newer load.
        if (!self || load != self->m_loadGeneration)
            return;
        // A reply without a list counts as an empty page: the rows already loaded stay and, as 0
        // is less than 20, the footer is hidden.
        const QList<std::shared_ptr<TLMyQuestionData>> page = entries.value_or(QList<std::shared_ptr<TLMyQuestionData>>());
        TLHUDView::dismissNativeLoading(self->view());
        // A short page is taken as the last one: 19 entries hide the footer, 20 keep it. If the
        // server holds exactly 20, one more request returns an empty page and hides it then.
        self->m_footer->setHidden(page.size() < kPageSize);
        self->m_dataArray.append(page);
        self->m_footer->endLoading();
        self->m_tableView->reloadData();
        self->m_tableView->setAllowsSelection(true);
    };
    const QString token = TLConfig::sharedConfig()->userToken();
    if (m_type == 1)
        TLMyQuestionData::requestPostQuestionWithToken(token, params, reply);
    else
        TLMyQuestionData::requestAskQuestionWithToken(token, params, reply);
}

// The title is read from m_type when the menu is made, so a header built after a filter change
// carries the new choice.
TLDropFliterMenu* TLQuestionBaseController::menu() {
    TLDropFliterMenu* menu = makeFilterMenu(m_type == 1 ? kRepliesTitle : kThreadsTitle);
    if (m_firstGeneration)
        menu->setAlwaysShowMenu(true);
    return menu;
}

os::ScrollView* TLQuestionBaseController::filterMenuList() const { return m_tableView; }

// The row order must match menuDidSelectRowAtIndexPath, which turns row 1 into m_type 1 and every
// other row into 0.
QString TLQuestionBaseController::menuTitleForRowAtIndexPath(TLDropFliterMenu*, const os::IndexPath& indexPath) {
    return indexPath.row == 1 ? kRepliesTitle : kThreadsTitle;
}

// m_type is set before loadQuestionData because the request and the cells read it. Picking the
// current choice again also reloads from the first page.
void TLQuestionBaseController::menuDidSelectRowAtIndexPath(TLDropFliterMenu*, const os::IndexPath& indexPath) {
    m_type = indexPath.row == 1 ? 1 : 0;
    if (m_type == 1)
        os::UsageStatistics::current().event(QStringLiteral("i_myQuestionAndAnswer_iReplied"));
    loadQuestionData();
}

int TLQuestionBaseController::numberOfRowsInSection(os::TableView*, int) { return m_dataArray.size(); }

os::TableViewCell* TLQuestionBaseController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                   const os::IndexPath& indexPath) {
    const QString identifier = m_type == 1 ? TLPostQuestionCell::kIdentifier : TLAskQuestionCell::kIdentifier;
    // The cast requires both registered cell classes to derive from TLMyQuestionCell.
    auto* cell = static_cast<TLMyQuestionCell*>(tableView->dequeueReusableCellWithIdentifier(identifier, indexPath));
    cell->setMyQuestionData(m_dataArray.at(indexPath.row));
    // With 3 entries this is true for row 2 only. It is set for every cell, in both directions,
    // because a reused cell may have been the last row before.
    cell->hideLastCellFooterLine(indexPath.row == m_dataArray.size() - 1);
    return cell;
}

std::optional<double> TLQuestionBaseController::heightForHeaderInSection(os::TableView*, int) {
    return TLDisplayUtils::getHeight(50);
}

os::View* TLQuestionBaseController::viewForHeaderInSection(os::TableView*, int) { return menu(); }

void TLQuestionBaseController::didSelectRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath) {
    const std::shared_ptr<TLMyQuestionData> entry = m_dataArray.at(indexPath.row);
    TLHUDView::showLoading();
    QPointer<TLQuestionBaseController> self(this);
    const bool firstGeneration = m_firstGeneration;
    TLQuestionData::requestThreadDataWithParams(
        {{QStringLiteral("courseId"), entry->courseId}, {QStringLiteral("threadId"), entry->openedThreadId()}},
        TLConfig::sharedConfig()->userToken(),
        [self, firstGeneration](std::shared_ptr<TLQuestionData> thread, std::optional<os::Error> error) {
            if (!self)
                return;
            if (!thread) {
                // The loading indicator is dismissed before the error is shown, so that the
                // dismissal does not take the message away.
                TLHUDView::dismiss();
                if (error)
                    TLHUDView::sharedInstance()->showError(*error);
                return;
            }
            os::ViewController* page =
                firstGeneration ? new TLQuestionViewController(QStringLiteral("course"), thread)
                                : new V9TLQuestionViewController(QStringLiteral("course"), thread);
            page->setHidesBottomBarWhenPushed(true);
            // The new page has no owner until it is pushed, so without a navigation controller it
            // is deleted here.
            if (os::NavigationController* navigation = self->navigationController())
                navigation->pushViewController(page, true);
            else
                delete page;
            TLHUDView::dismiss();
        });
}

void TLQuestionBaseController::scrollViewDidScroll(os::ScrollView* scrollView) {
    if (!m_scrollToTopOffset)
        return;
    const double drag = scrollView->panGestureRecognizer()->translationInView(view()).y;
    const os::Point offset = scrollView->contentOffset();
    // The flag is false only while the finger drags down with the list at or above its top: drag
    // 12 at offset -3 gives false, while drag 12 at offset 40 or drag -5 at offset 0 gives true.
    m_scrollToTopOffset(!(drag > 0 && offset.y <= 0), offset);
}
