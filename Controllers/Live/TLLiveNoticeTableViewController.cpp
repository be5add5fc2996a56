/*
 * Fetches a room's announcements when the view loads and shows them in a table, one row per entry.
 * The reply lands in m_noticeArray, which both the row count and the cells read. The table and the
 * pending request each hold a plain pointer to this controller; the destructor cuts the first tie
 * and the m_alive token guards the second.
 */
#include "Controllers/Live/TLLiveNoticeTableViewController.h"

#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Live/TLLiveData.h"
#include "Controllers/Live/TLLiveNoticeTableViewCell.h"
#include "Controllers/Live/TLLiveService.h"
#include "os/ui/Color.h"

// A null room is replaced by an empty one, because requestAllNotices() dereferences m_liveData
// unchecked.
TLLiveNoticeTableViewController::TLLiveNoticeTableViewController(std::shared_ptr<TLLiveData> liveData)
    : m_liveData(liveData ? std::move(liveData) : std::make_shared<TLLiveData>()) {}

// The table exists only if viewDidLoad() ran, hence the check.
TLLiveNoticeTableViewController::~TLLiveNoticeTableViewController() {
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLLiveNoticeTableViewController::viewDidLoad() {
    requestAllNotices();
    setTitle(QStringLiteral("公告"));
    view()->setBackgroundColor(os::rgb(246, 246, 246));
    m_tableView = new os::TableView(view()->bounds());
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView->setBackgroundColor(os::rgb(246, 246, 246));
    m_tableView->registerClass<TLLiveNoticeTableViewCell>(TLLiveNoticeTableViewCell::kIdentifier);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setRowHeight(os::TableView::automaticDimension);
    m_tableView->setEstimatedRowHeight(80);
    m_tableView->setContentInset({7.5, 0, 0, 0});
    m_tableView->setSeparatorStyle(os::TableViewCellSeparatorStyle::None);
    m_tableView->setTableFooterView(new os::View());
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    view()->addSubview(m_tableView);
}

void TLLiveNoticeTableViewController::requestAllNotices() {
    TLHUDView::showLoading();
    // The callback may run after the controller is gone; the weak pointer has then expired, and
    // `this` must not be touched.
    std::weak_ptr<int> alive = m_alive;
    tl_live::requestLiveService(
        tl_live::roomAddress(m_liveData->url, m_liveData->roomNo, {QStringLiteral("announcements")}),
        m_liveData->token, [this, alive](QJsonValue reply, std::optional<os::Error> error) {
            // Comes before the checks, so that the loading sign also goes away after a failure or
            // once the page is closed.
            TLHUDView::dismiss();
            // An empty list stops here as well, which keeps the row computed below from becoming
            // -1.
            if (alive.expired() || error || !reply.isArray() || reply.toArray().isEmpty())
                return;
            m_noticeArray = reply.toArray();
            // The request starts before the table is built. A reply that came that early would
            // stay in m_noticeArray for the table to read later.
            if (!m_tableView)
                return;
            m_tableView->reloadData();
            // Needs the reload first, so that the table knows the new rows; 12 announcements
            // scroll to row 11.
            m_tableView->scrollToRowAtIndexPath(os::IndexPath::forRow(int(m_noticeArray.size()) - 1, 0),
                                                os::TableViewScrollPosition::Bottom, false);
        });
}

int TLLiveNoticeTableViewController::numberOfRowsInSection(os::TableView*, int) { return int(m_noticeArray.size()); }

os::TableViewCell* TLLiveNoticeTableViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                          const os::IndexPath& indexPath) {
    // The cast relies on viewDidLoad() having registered this very class under the identifier.
    auto* cell = static_cast<TLLiveNoticeTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(TLLiveNoticeTableViewCell::kIdentifier, indexPath));
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    // An entry that is not an object becomes an empty one and shows a card without text or time.
    cell->setNoticeInfo(m_noticeArray.at(indexPath.row).toObject());
    return cell;
}

void TLLiveNoticeTableViewController::willDisplayCell(os::TableView* tableView, os::TableViewCell* cell,
                                                      const os::IndexPath&) {
    tableView->setSeparatorInset({});
    cell->setSeparatorInset({});
}
