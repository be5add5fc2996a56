/*
 * Shows follow notices in a table, one row per user. Loading the view builds the table, then
 * starts one request for the notices. The reply passes through filterRepeatedUser, which drops
 * repeats, stores the result and reloads the table. The row callbacks read that stored list by row
 * index, so the list and the table have to change together.
 */
#include "Controllers/Chat/TLCNotiViewController.h"

#include "Controllers/Chat/TLContactCell.h"
#include "Controllers/Chat/TLNotificationsData.h"
#include "Helpers/TLConfig.h"
#include "os/ui/Screen.h"

TLCNotiViewController::TLCNotiViewController() = default;

TLCNotiViewController::~TLCNotiViewController() {
    // A table that outlives the controller would call back into a destroyed object, so both links
    // are cut first. The QPointer is null if the table went earlier.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

void TLCNotiViewController::loadView() {
    m_tableView = new os::TableView(os::Screen::main().bounds());
    m_tableView->setAutoresizingMask(os::AutoresizingFlexibleWidth | os::AutoresizingFlexibleHeight);
    m_tableView->setRowHeight(64);
    setView(m_tableView);
}

void TLCNotiViewController::viewDidLoad() {
    setTitle(QStringLiteral("好友通知"));
    m_tableView->registerClass<TLContactCell>(kCellIdentifier);
    // No separators below the last row.
    m_tableView->setTableFooterView(new os::View());
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);

    // The reply may arrive after the controller is destroyed; the QPointer then reads null and the
    // reply is dropped.
    QPointer<TLCNotiViewController> self(this);
    TLNotificationsData::requestFriendsDataByParameters(
        {{QStringLiteral("type"), QStringLiteral("user-follow")}}, TLConfig::sharedConfig()->userToken(),
        [self](std::shared_ptr<TLNotificationsData> list, std::optional<os::Error>) {
            if (self && list)
                self->filterRepeatedUser(list->notisArray, 0);
        });
}

// Works on its own copy of the list. From index 0, users A, B, A, C, B become A, B, C, B after the
// first pass and A, B, C after the second. Entries before beginIndex stay as they are and are not
// compared with later ones.
void TLCNotiViewController::filterRepeatedUser(QList<std::shared_ptr<TLNoticeData>> notices, int beginIndex) {
    for (int i = beginIndex; i < notices.size(); ++i) {
        const QString user = notices.at(i)->userId;
        QList<std::shared_ptr<TLNoticeData>> kept = notices.mid(0, i + 1);
        for (int later = i + 1; later < notices.size(); ++later) {
            if (notices.at(later)->userId != user)
                kept.append(notices.at(later));
        }
        notices = std::move(kept);
    }
    m_notisArray = std::move(notices);
    if (m_tableView)
        m_tableView->reloadData();
}

int TLCNotiViewController::numberOfRowsInSection(os::TableView*, int) { return m_notisArray.size(); }

os::TableViewCell* TLCNotiViewController::cellForRowAtIndexPath(os::TableView* tableView,
                                                                const os::IndexPath& indexPath) {
    // The cast holds because viewDidLoad registers TLContactCell under this identifier.
    auto* cell = static_cast<TLContactCell*>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
    cell->setNoticeData(m_notisArray.at(indexPath.row));
    cell->checkUserRelationship();
    return cell;
}

void TLCNotiViewController::didSelectRowAtIndexPath(os::TableView* tableView, const os::IndexPath& indexPath) {
    tableView->deselectRowAtIndexPath(indexPath, true);
}
