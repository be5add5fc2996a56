/*
 * Shows a live session's questions and answers from two lists, one with everything and one with
 * the user's own; the filter flag picks the one on screen. Incoming records and withdrawals are
 * only queued, and the timer's tick moves them into the store and the lists and redraws the table.
 * Pulls and filter switches page rows back from the store, keyed by arrival stamp. Sending and
 * switching first flush the queue through a last tick, then start a new timer.
 */
#include "halvic/sdk/live/chat/HVPQaView.h"

#include "halvic/sdk/kit/HalvicKitAlert.h"
#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "halvic/sdk/kit/HalvicKitLog.h"
#include "halvic/sdk/live/HVPLiveStamp.h"
#include "halvic/sdk/live/HVPPlayerManager.h"
#include "halvic/sdk/live/HVPVideoView.h"
#include "halvic/sdk/live/chat/DBManager.h"
#include "halvic/sdk/live/chat/HVPChatInputToolView.h"
#include "halvic/sdk/live/chat/HVPChatView.h"
#include "halvic/sdk/live/chat/LivePanelParts.h"
#include "halvic/sdk/live/chat/QaTableViewCell.h"
#include "halvic/sdk/live/vote/HVPInvestigationView.h"
#include "os/foundation/Timer.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/VisualFormat.h"

#include <QDebug>
#include <QUuid>

#include <chrono>

namespace {

const QString kQaCell = QStringLiteral("qaCell");
const QColor kQaPanelGrey(245, 245, 245);

QString qaText(const char* text)
{
    return hvkit::bundle::localized(QString::fromUtf8(text));
}

}  // namespace

HVPQaView::HVPQaView(const os::Rect& frame) : os::View(frame), dbManager_(DBManager::shareDMManager())
{
    dbManager_.createQaInfoTable();
    startTimer(2.0);
    setBackgroundColor(kQaPanelGrey);

    qaTableView_ = new os::TableView();
    qaTableView_->setBackgroundColor(kQaPanelGrey);
    qaTableView_->setDataSource(this);
    qaTableView_->setDelegate(this);
    qaTableView_->registerClass([](const QString& id) { return new QaTableViewCell(id); }, kQaCell);
    auto* footerView = new os::View();
    footerView->setBackgroundColor(Qt::transparent);
    qaTableView_->setTableFooterView(footerView);
    addSubview(qaTableView_);
    header_ = new os::RefreshHeader([this] { loadOlderPage(); });
    header_->attachTo(qaTableView_);
    footer_ = new os::LoadMoreFooter([this] { loadNewerPage(); });
    footer_->attachTo(qaTableView_);

    onlyMyQaBtn_ = hvlivepanel::makeOnlyMineButton(qaText("只看我的问答"));
    onlyMyQaBtn_->addTarget([this](os::Control&) { switchMyQa(); }, os::ControlEventTouchUpInside);
    addSubview(onlyMyQaBtn_);
    // The button takes 10 + 31 points and a gap of 3 follows, so the table starts 44 points down.
    os::activateVisualFormats({"H:|[_qaTableView]|", "H:|-10-[_onlyMyQaBtn(114)]",
                               "V:|-10-[_onlyMyQaBtn(31)]-3-[_qaTableView]|"},
                              {{"_qaTableView", qaTableView_}, {"_onlyMyQaBtn", onlyMyQaBtn_}});
}

HVPQaView::~HVPQaView()
{
    // The timer's callback holds a bare this, so it must not outlive the panel.
    if (timer_)
        timer_->cancel();
}

void HVPQaView::setInputToolView(HVPChatInputToolView* view)
{
    inputToolView_ = view;
}

int64_t HVPQaView::myID() const
{
    return playerManager_ ? playerManager_->selfUserInfo().userID : 0;
}

std::optional<HVPQaData> HVPQaView::newestStored() const
{
    return dbManager_.lastQaObjectInDB(onlyMyQaFlag_, myID());
}

// Compares arrival stamps: if the newest record stored under the present filter is not the last
// row shown, the list stands at an older page. An empty list or store counts as not reading older,
// so new rows can appear.
bool HVPQaView::isReadingOlder(const std::optional<HVPQaData>& newest)
{
    const QList<HVPQaData>& shown = shownList();
    return newest && !shown.isEmpty() && newest->receiveFlag != shown.last().receiveFlag;
}

// Runs in the default mode: the tick waits while the user drags the table.
void HVPQaView::startTimer(double seconds)
{
    if (timer_)
        timer_->cancel();
    timerInterval_ = seconds;
    const auto period = std::chrono::duration_cast<os::Duration>(std::chrono::duration<double>(seconds));
    timer_ = os::Timer::schedule(period, period, true, [this] { delayDisPlay(); }, nullptr, os::RunLoopMode::Default);
}

// Leaves no timer behind, so the caller must start one again. With none running it does nothing,
// not even the tick.
void HVPQaView::flushTimer()
{
    if (!timer_)
        return;
    timer_->cancel();
    timer_.reset();
    delayDisPlay();
}

// --- receiving and the tick -------------------------------------------------------

void HVPQaView::receiveQuestion(const QList<HVPQaData>& records)
{
    if (!records.isEmpty()) {
        // A withdrawal is told by the first record alone, and only its question id is queued.
        if (records.first().isCanceled)
            qaIDsDeleteInDB_.append(records.first().questionID);
        else
            dataToSaveDB_ += records;
    }
    qInfo().noquote() << QStringLiteral("receive count : %1").arg(dataToSaveDB_.size());
}

void HVPQaView::delayDisPlay()
{
    bool added = false;  // rows appended to the shown list
    if (!dataToSaveDB_.isEmpty()) {
        // While the user reads an older page, new records go to the store only and loadNewerPage
        // fetches them later; appending them would leave a gap in the list.
        if (!isReadingOlder(newestStored())) {
            for (const HVPQaData& r : std::as_const(dataToSaveDB_)) {
                if (isMine(r)) {
                    myQaArrays_.append(r);
                    added = added || onlyMyQaFlag_;
                }
                qaArrays_.append(r);
                added = added || !onlyMyQaFlag_;
            }
        }
        dbManager_.insertQaInfoTransaction(dataToSaveDB_);
        dataToSaveDB_.clear();
    }
    // Each withdrawn question goes with all its answers, from both lists.
    for (const QString& id : std::as_const(qaIDsDeleteInDB_)) {
        const auto sameQuestion = [&id](const HVPQaData& r) { return r.questionID == id; };
        qaArrays_.removeIf(sameQuestion);
        myQaArrays_.removeIf(sameQuestion);
    }
    // Deletion follows the insert, so a question that arrives and is withdrawn within one tick
    // does not stay in the store.
    if (!qaIDsDeleteInDB_.isEmpty()) {
        dbManager_.deleteQaInfoTransaction(qaIDsDeleteInDB_);
        qaIDsDeleteInDB_.clear();
    }
    QList<HVPQaData>& shown = shownList();
    // Cuts from the front, where the oldest rows are: if the limit were 20, 23 rows would lose the
    // first 3.
    if (added && shown.size() > hvlivepanel::kShownRows)
        shown.erase(shown.begin(), shown.end() - hvlivepanel::kShownRows);
    // Every tick reloads the whole table, which takes in the rows appended
    // and removed since the last one.
    qaTableView_->reloadData();
    // Ticks that append nothing visible leave the scroll position alone. The list can be empty
    // even after an append, when the same tick withdraws the rows, and the row index would be -1.
    if (added && !shown.isEmpty())
        qaTableView_->scrollToRowAtIndexPath({0, int(shown.size()) - 1}, os::TableViewScrollPosition::Bottom, true);
}

void HVPQaView::clearAllQaData()
{
    qaArrays_.clear();
    myQaArrays_.clear();
    dbManager_.deleteAllQaInfo();
    qaTableView_->reloadData();
}

// --- asking -------------------------------------------------------------------------

bool HVPQaView::sendQuestion(const QString& text)
{
    if (!isQaEnabled_) {
        hvkit::showUserAlert(this, qaText("您已经被禁止提问"));
        return false;
    }
    if (!playerManager_)
        return false;
    // The id is made here so that the service and the local record share it; answers and
    // withdrawals are matched to the question by it.
    const QString questionID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!playerManager_->askQuestion(questionID, text)) {
        hvkit::log(__func__, __LINE__, QStringLiteral("问题发送失败"));
        hvkit::showUserAlert(this, qaText("问题发送失败，请重试！"));
        return false;
    }
    // Puts queued records ahead of this question. The tick's reload also brings the table's row
    // count level with the list, which the single-row insert below relies on.
    flushTimer();
    HVPQaData record;
    record.questionID = questionID;
    record.content = text;
    record.isQuestion = true;
    record.ownerName = playerManager_->selfUserInfo().userName;
    record.ownnerID = myID();
    // The stamps of received records: no two records of the store tie.
    record.time = hvlive::nextMicrosecondStamp();
    record.receiveFlag = hvlive::nextMicrosecondStamp();
    // Read before the insert; afterwards the newest would be this very question, and the panel
    // would seem to stand at an older page.
    const std::optional<HVPQaData> newest = newestStored();
    dbManager_.insertQaInfo(record);
    if (!isReadingOlder(newest)) {
        (onlyMyQaFlag_ ? qaArrays_ : myQaArrays_).append(record);
        shownList().append(record);
        const os::IndexPath row{0, int(shownList().size()) - 1};
        qaTableView_->insertRowsAtIndexPaths({row}, os::TableViewRowAnimation::None);
        qaTableView_->scrollToRowAtIndexPath(row, os::TableViewScrollPosition::Bottom, true);
    }
    startTimer(1.0);
    return true;
}

// --- the filter and the pages ----------------------------------------------------------

void HVPQaView::switchMyQa()
{
    // Flushed before the flag flips, so queued records are checked against the list still on
    // screen.
    flushTimer();
    onlyMyQaFlag_ = !onlyMyQaFlag_;
    hvlivepanel::styleOnlyMineButton(onlyMyQaBtn_, onlyMyQaFlag_);
    // The newest record and its page are now read under the new filter. With nothing stored for
    // it, the list stays as it is.
    if (const std::optional<HVPQaData> newest = newestStored())
        hvlivepanel::takeNewestPage(shownList(), newest,
                                    dbManager_.queryQaInfo(newest->receiveFlag, true, onlyMyQaFlag_, myID()));
    qaTableView_->reloadData();
    startTimer(2.0);
}

// The pull ends half a second after the page shows, while the panel lives.
void HVPQaView::endRefreshingLater(bool header)
{
    QPointer<HVPQaView> self(this);
    os::dispatchAfter(std::chrono::milliseconds(500), [self, header] {
        if (!self)
            return;
        if (header)
            self->header_->endRefreshing();
        else
            self->footer_->endLoading();
    });
}

void HVPQaView::loadOlderPage()
{
    // The first row's arrival stamp is the key, and true asks for older records. An empty list has
    // no key, but the pull must still be ended.
    QList<HVPQaData>& shown = shownList();
    if (!shown.isEmpty() &&
        hvlivepanel::takeOlderPage(shown, dbManager_.queryQaInfo(shown.first().receiveFlag, true, onlyMyQaFlag_, myID())))
        qaTableView_->reloadData();
    endRefreshingLater(true);
}

void HVPQaView::loadNewerPage()
{
    // Starts from the last row and asks with false for later records, which brings in those that a
    // tick only stored.
    QList<HVPQaData>& shown = shownList();
    if (!shown.isEmpty() &&
        hvlivepanel::takeNewerPage(shown, dbManager_.queryQaInfo(shown.last().receiveFlag, false, onlyMyQaFlag_, myID())))
        qaTableView_->reloadData();
    endRefreshingLater(false);
}

// --- rows -----------------------------------------------------------------------------------

int HVPQaView::numberOfRowsInSection(os::TableView*, int)
{
    return int(shownList().size());
}

os::TableViewCell* HVPQaView::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath)
{
    const HVPQaData& r = shownList().at(indexPath.row);
    // The cast holds because kQaCell is registered with QaTableViewCell alone. Cells are reused,
    // so the texts and the flag colour are set again for each row.
    auto* cell = static_cast<QaTableViewCell*>(table->dequeueReusableCellWithIdentifier(kQaCell, indexPath));
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    cell->contentLabel()->setText(r.content);
    cell->authorLabel()->setText(QStringLiteral("- %1 (%2)").arg(r.ownerName, hvlivepanel::clockTime(r.time)));
    cell->flagLabel()->setText(r.isQuestion ? QStringLiteral("Q:") : QStringLiteral("A:"));
    cell->flagLabel()->setTextColor(r.isQuestion ? QColor(182, 50, 44) : QColor(142, 142, 147));
    return cell;
}

void HVPQaView::layoutSubviews()
{
    os::View::layoutSubviews();
    const double width = qaTableView_->bounds().width();
    // The width starts at -1, so the first pass reloads; later passes at the same width do not.
    if (width != measuredWidth_) {
        measuredWidth_ = width;
        qaTableView_->reloadData();
    }
}

std::optional<double> HVPQaView::heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath)
{
    return QaTableViewCell::cellHeightFor(shownList().at(indexPath.row).content, qaTableView_->bounds().width());
}
