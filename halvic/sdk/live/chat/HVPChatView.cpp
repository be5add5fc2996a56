/*
 * Shows the live chat as a table backed by the message store. Received messages collect in
 * dataToSaveDB_, and a timer tick writes them to the database in one batch and adds them to the
 * rows on show, unless the user is reading older pages. Sent messages flush that buffer first and
 * are then stored and shown at once. A filter switches between all messages and the user's own,
 * each with its own list, and pulling at either end of the table loads another page from the
 * database around the first or last row. The timer, the buffer and the lists are touched without
 * locks, so calls belong on one thread.
 */
#include "halvic/sdk/live/chat/HVPChatView.h"

#include "halvic/sdk/kit/HalvicKitAlert.h"
#include "halvic/sdk/kit/HalvicKitBundle.h"
#include "halvic/sdk/live/HVPLiveStamp.h"
#include "halvic/sdk/live/HVPPlayerManager.h"
#include "halvic/sdk/live/HVPVideoView.h"
#include "halvic/sdk/live/chat/ChatTableViewCell.h"
#include "halvic/sdk/live/chat/DBManager.h"
#include "halvic/sdk/live/chat/HVPChatInputToolView.h"
#include "halvic/sdk/live/chat/HVPQaView.h"
#include "halvic/sdk/live/chat/LivePanelParts.h"
#include "halvic/sdk/live/vote/HVPInvestigationView.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Timer.h"
#include "os/ui/Font.h"
#include "os/ui/LoadMoreFooter.h"
#include "os/ui/RefreshHeader.h"
#include "os/ui/VisualFormat.h"

#include <QRegularExpression>

#include <chrono>

namespace {

const QString kChatCell = QStringLiteral("ChatCell");
const QString kSystemChatCell = QStringLiteral("SystemChatCell");
const QColor kPanelGrey(245, 245, 245);

QString chatText(const char* text)
{
    return hvkit::bundle::localized(QString::fromUtf8(text));
}

}  // namespace

// The table must exist in the database before the first tick or query, so it is created before the
// timer starts.
HVPChatView::HVPChatView(const os::Rect& frame) : os::View(frame), dbManager_(DBManager::shareDMManager())
{
    text2keyDic_ = hvkit::bundle::plist(QStringLiteral("text2key"));
    dbManager_.createChatInfoTable();
    setBackgroundColor(kPanelGrey);

    historyChatInfoTableView_ = new os::TableView();
    historyChatInfoTableView_->setBackgroundColor(kPanelGrey);
    historyChatInfoTableView_->setDataSource(this);
    historyChatInfoTableView_->setDelegate(this);
    auto* footerView = new os::View();
    footerView->setBackgroundColor(Qt::transparent);
    historyChatInfoTableView_->setTableFooterView(footerView);
    // Each identifier is tied to one cell class here; the casts in cellForRowAtIndexPath depend on
    // this pairing.
    historyChatInfoTableView_->registerClass([](const QString& id) { return new SystemChatTableViewCell(id); },
                                             kSystemChatCell);
    historyChatInfoTableView_->registerClass([](const QString& id) { return new ChatTableViewCell(id); }, kChatCell);
    addSubview(historyChatInfoTableView_);
    header_ = new os::RefreshHeader([this] { loadOlderPage(); });
    header_->attachTo(historyChatInfoTableView_);
    footer_ = new os::LoadMoreFooter([this] { loadNewerPage(); });
    footer_->attachTo(historyChatInfoTableView_);

    onlyMyChatBtn_ = hvlivepanel::makeOnlyMineButton(chatText("只看我的聊天"));
    onlyMyChatBtn_->addTarget([this](os::Control&) { switchMyChat(); }, os::ControlEventTouchUpInside);
    addSubview(onlyMyChatBtn_);

    os::activateVisualFormats({"H:|[_historyChatInfoTableView]|", "H:|-10-[_onlyMyChatBtn(114)]",
                               "V:|-10-[_onlyMyChatBtn(31)]-3-[_historyChatInfoTableView]|"},
                              {{"_historyChatInfoTableView", historyChatInfoTableView_},
                               {"_onlyMyChatBtn", onlyMyChatBtn_}});
    startTimer(1.0);
}

HVPChatView::~HVPChatView()
{
    stopTimer();
}

void HVPChatView::setInputToolView(HVPChatInputToolView* view)
{
    inputToolView_ = view;
}

// 0 without a player, in which case the filtered queries look for user id 0.
int64_t HVPChatView::myID() const
{
    return playerManager_ ? playerManager_->selfUserInfo().userID : 0;
}

// Follows the current filter, so after the flag changes the answer belongs to the other list.
std::optional<HVPChatMessage> HVPChatView::newestStored() const
{
    return dbManager_.lastObectInDB(showOnlyMyChatFlag_, myID());
}

// True when the last row on show is not the newest stored message, meaning newer rows exist below
// it. If the newest is at 900 and the last row at 700, new messages must not be appended, or the
// gap between them would be hidden. Lists shorter than fromRows never count as reading older, nor
// does an empty list.
bool HVPChatView::isReadingOlder(const std::optional<HVPChatMessage>& newest, qsizetype fromRows)
{
    const QList<HVPChatMessage>& shown = shownList();
    return newest && !shown.isEmpty() && newest->receiveTime != shown.last().receiveTime && shown.size() >= fromRows;
}

// Runs in the default mode: the tick waits while the user drags the table.
void HVPChatView::startTimer(double seconds)
{
    stopTimer();
    timerInterval_ = seconds;
    const auto period = std::chrono::duration_cast<os::Duration>(std::chrono::duration<double>(seconds));
    timer_ = os::Timer::schedule(period, period, true, [this] { delayDisPlay(); }, nullptr, os::RunLoopMode::Default);
}

// Can be called repeatedly; without a timer it does nothing.
void HVPChatView::stopTimer()
{
    if (timer_)
        timer_->cancel();
    timer_.reset();
}

// --- receiving and the tick ---------------------------------------------------

void HVPChatView::receiveMessage(const HVPChatMessage& message)
{
    dataToSaveDB_.append(message);
    const bool known = std::any_of(senderChatUsers_.begin(), senderChatUsers_.end(), [&](const HVPUserInfo& u) {
        return int64_t(u.chatID) == message.senderChatID;
    });
    if (known)
        return;
    HVPUserInfo sender;
    sender.chatID = uint32_t(message.senderChatID);
    sender.userID = message.senderUserID;
    sender.userName = message.senderName;
    senderChatUsers_.append(sender);
    if (inputToolView_)
        inputToolView_->setUserList(senderChatUsers_);
}

// Moves the buffered messages to the screen and the database. Also called directly when sending
// and when the filter changes, so that no buffered message is overtaken.
void HVPChatView::delayDisPlay()
{
    if (dataToSaveDB_.isEmpty())
        return;
    // The newest stored row must be read before the batch is inserted below. Read afterwards, it
    // would be one of the new messages, would differ from the last row on show, and a full list
    // would wrongly seem to be showing older pages.
    if (!isReadingOlder(newestStored(), hvlivepanel::kShownRows)) {
        for (const HVPChatMessage& m : std::as_const(dataToSaveDB_)) {
            if (showOnlyMyChatFlag_) {
                // With the filter on, only private messages are taken from the batch. The others
                // still reach the database and are found there when the filter is switched off.
                if (m.chatType == 1) {
                    myChatInfoArray_.append(m);
                    // The index is taken after the append: if the list held 5 messages, the new
                    // one is row 5.
                    myChatAddIndexPaths_.append({0, int(myChatInfoArray_.size()) - 1});
                }
            } else {
                historyChatInfoArray_.append(m);
                allChatAddIndexPaths_.append({0, int(historyChatInfoArray_.size()) - 1});
            }
        }
    }
    // The whole batch is stored, including messages that were not put on show.
    dbManager_.insertChatInfoTransaction(dataToSaveDB_);
    dataToSaveDB_.clear();

    QList<os::IndexPath>& added = showOnlyMyChatFlag_ ? myChatAddIndexPaths_ : allChatAddIndexPaths_;
    if (!added.isEmpty()) {
        QList<HVPChatMessage>& shown = shownList();
        // Dropping rows from the front shifts the collected indexes, so they no longer fit and the
        // table is reloaded. Below the limit the indexes are valid, and the new rows are inserted
        // and scrolled into view.
        if (shown.size() > hvlivepanel::kShownRows) {
            shown.erase(shown.begin(), shown.end() - hvlivepanel::kShownRows);
            historyChatInfoTableView_->reloadData();
        } else {
            historyChatInfoTableView_->insertRowsAtIndexPaths(added, os::TableViewRowAnimation::None);
            historyChatInfoTableView_->scrollToRowAtIndexPath(added.last(), os::TableViewScrollPosition::Bottom, true);
        }
    }
    // Indexes left over would be inserted a second time at the next tick.
    myChatAddIndexPaths_.clear();
    allChatAddIndexPaths_.clear();
}

// --- sending ------------------------------------------------------------------

QString HVPChatView::chatString(const QString& text) const
{
    static const QStringList kSpecial = {"【太快了】", "【太慢了】", "【赞同】", "【反对】", "【鼓掌】", "【值得思考】"};
    static const QRegularExpression kCode(QStringLiteral("【([\\x{4e00}-\\x{9fff}]*?)】"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    QString body;
    qsizetype at = 0;
    auto matches = kCode.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        const QString code = m.captured();
        const auto key = text2keyDic_.constFind(code);
        // An unknown code does not move the position, so it is copied as ordinary text with the
        // next piece.
        if (key == text2keyDic_.constEnd())
            continue;
        body += hvlivepanel::escapedMarkup(text.mid(at, m.capturedStart() - at));
        // The codes in kSpecial keep their text behind the image tag; the other codes are replaced
        // by the tag alone.
        body += kSpecial.contains(code) ? QStringLiteral("<IMG src=\"%1\" custom=\"false\">%2").arg(hvlivepanel::escapedMarkup(*key), code)
                                        : QStringLiteral("<IMG src=\"%1\" custom=\"false\">").arg(hvlivepanel::escapedMarkup(*key));
        at = m.capturedEnd();
    }
    body += hvlivepanel::escapedMarkup(text.mid(at));
    return QStringLiteral("<SPAN style=\"FONT-SIZE: 10pt; FONT-WEIGHT: normal; COLOR: #000000; FONT-STYLE: normal\">") +
           body + QStringLiteral("</SPAN>");
}

// The messages must already be in the list, and count must be at least 1, since the last row is
// scrolled to. With 8 messages and a count of 1 it inserts row 7.
void HVPChatView::appendRowsShown(int count)
{
    QList<os::IndexPath> rows;
    const int size = int(shownList().size());
    for (int i = size - count; i < size; ++i)
        rows.append({0, i});
    historyChatInfoTableView_->insertRowsAtIndexPaths(rows, os::TableViewRowAnimation::None);
    historyChatInfoTableView_->scrollToRowAtIndexPath(rows.last(), os::TableViewScrollPosition::Bottom, true);
}

// Returns false after showing an alert, which tells the input bar to keep its text. Without a
// player the message counts as not sent. Nothing is stored or shown until the player has accepted
// it.
bool HVPChatView::sendMessage(const QString& text)
{
    if (!isChatEnabled_) {
        hvkit::showUserAlert(this, chatText("您已经被禁止聊天！"));
        return false;
    }
    HVPChatMessage message;
    if (playerManager_) {
        message.senderName = playerManager_->selfUserInfo().userName;
        message.senderUserID = playerManager_->selfUserInfo().userID;
    }
    // The stamp of received messages: the same calendar, and no two messages
    // of the store share a time its pages are cut at.
    message.receiveTime = hvlive::nextMicrosecondStamp();
    message.text = text;
    message.richText = chatString(text);
    bool sent = false;
    if (!chatTargetUser_) {
        message.chatType = 0;
        sent = playerManager_ && playerManager_->chatWithAll(message);
    } else {
        message.chatType = 1;
        message.targetUserID = chatTargetUser_->userID;
        message.targetUserName = chatTargetUser_->userName;
        sent = playerManager_ && playerManager_->chatWithUser(chatTargetUser_->chatID, message);
    }
    if (!sent) {
        hvkit::showUserAlert(this, chatText("消息发送失败，请重试"));
        return false;
    }
    // The order matters: buffered messages are flushed first so that they stand above the sent
    // one, and the newest stored row is read before the sent message is inserted, or the message
    // would be compared with itself.
    stopTimer();
    delayDisPlay();
    const std::optional<HVPChatMessage> newest = newestStored();
    dbManager_.insertChatInfo(message);
    // With a limit of 1, any list not ending at the newest stored message counts as reading older.
    // The message is then stored but not appended, and appears when the user pages down to it.
    if (!isReadingOlder(newest, 1)) {
        shownList().append(message);
        appendRowsShown(1);
    }
    // From here on the tick runs every 2 seconds instead of the initial 1.
    startTimer(2.0);
    return true;
}

// --- the filter and the pages -------------------------------------------------------

void HVPChatView::switchMyChat()
{
    stopTimer();
    showOnlyMyChatFlag_ = !showOnlyMyChatFlag_;
    hvlivepanel::styleOnlyMineButton(onlyMyChatBtn_, showOnlyMyChatFlag_);
    // The flag is already switched, so this reads the newest message of the list about to be
    // shown. The query returns rows strictly older than it, which is why the newest is passed
    // along separately. With nothing stored for the filter, the list stays as it is.
    if (const std::optional<HVPChatMessage> newest = newestStored())
        hvlivepanel::takeNewestPage(shownList(), newest,
                                    dbManager_.queryChatInfo(newest->receiveTime, true, showOnlyMyChatFlag_, myID()));
    // The table must learn the row count of the other list before delayDisPlay inserts rows into
    // it.
    historyChatInfoTableView_->reloadData();
    delayDisPlay();
    startTimer(2.0);
}

// The first row on show is the pivot. The spinner is ended even when there was nothing to load,
// otherwise it would keep turning.
void HVPChatView::loadOlderPage()
{
    QList<HVPChatMessage>& shown = shownList();
    if (!shown.isEmpty() &&
        hvlivepanel::takeOlderPage(shown, dbManager_.queryChatInfo(shown.first().receiveTime, true, showOnlyMyChatFlag_, myID())))
        historyChatInfoTableView_->reloadData();
    header_->endRefreshing();
}

// The counterpart at the lower end: the last row is the pivot and the rows come oldest first,
// ready to be added below.
void HVPChatView::loadNewerPage()
{
    QList<HVPChatMessage>& shown = shownList();
    if (!shown.isEmpty() &&
        hvlivepanel::takeNewerPage(shown, dbManager_.queryChatInfo(shown.last().receiveTime, false, showOnlyMyChatFlag_, myID())))
        historyChatInfoTableView_->reloadData();
    footer_->endLoading();
}

// --- rows -----------------------------------------------------------------------------

int HVPChatView::numberOfRowsInSection(os::TableView*, int)
{
    return int(shownList().size());
}

// The user's own id is shown as "我" on either side, so a private message sent by the user reads "我
// 对 name 说 time". Names come from other users and are escaped before they enter the markup. Types
// other than 0 and 1 give an empty title.
QString HVPChatView::titleMarkup(const HVPChatMessage& m) const
{
    const int64_t me = myID();
    const QString sender = m.senderUserID == me ? QStringLiteral("我") : hvlivepanel::escapedMarkup(m.senderName);
    const QString time = hvlivepanel::clockTime(m.receiveTime);
    if (m.chatType == 0)
        return QStringLiteral("<font face='Arial' size=12 color='#b6322c'>%1</font>"
                              "<font face='Arial' size=12 color='#b6322c'> %2</font>")
            .arg(sender, time);
    if (m.chatType == 1) {
        const QString target = m.targetUserID == me ? QStringLiteral("我") : hvlivepanel::escapedMarkup(m.targetUserName);
        // The three values are filled in by one arg call, so a name containing "%3" stays as it
        // is; chained calls would replace it with the time.
        return QStringLiteral("<font face='Arial' size=12 color='#b6322c'>%1</font>"
                              "<font face='Arial' size=12 color='#626262'> 对 </font>"
                              "<font face='Arial' size=12 color='#b6322c'>%2</font>"
                              "<font face='Arial' size=12 color='#626262'> 说</font>"
                              "<font face='Arial' size=12 color='#b6322c'> %3</font>")
            .arg(sender, target, time);
    }
    return {};
}

os::TableViewCell* HVPChatView::cellForRowAtIndexPath(os::TableView* table, const os::IndexPath& indexPath)
{
    const HVPChatMessage& m = shownList().at(indexPath.row);
    // System messages are one marked-up line, so their text is escaped. The ordinary cell below
    // takes the text through setEmojiText unescaped. Cells are reused, so each branch must set
    // everything it shows.
    if (m.chatType == 2) {
        auto* cell = static_cast<SystemChatTableViewCell*>(table->dequeueReusableCellWithIdentifier(kSystemChatCell, indexPath));
        cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
        cell->setContentMarkup(QStringLiteral("<font face='HelveticaNeue-CondensedBold' size=12 color='#b6322c'>%1：</font>"
                                              "<font face='HelveticaNeue-CondensedBold' size=12 color='#626262'>%2</font>")
                                   .arg(chatText("系统消息"), hvlivepanel::escapedMarkup(m.text)));
        return cell;
    }
    auto* cell = static_cast<ChatTableViewCell*>(table->dequeueReusableCellWithIdentifier(kChatCell, indexPath));
    cell->setSelectionStyle(os::TableViewCellSelectionStyle::None);
    cell->setTitleMarkup(titleMarkup(m));
    cell->setEmojiText(m.text);
    return cell;
}

// Every row is measured at the table's own width.
void HVPChatView::layoutSubviews()
{
    os::View::layoutSubviews();
    const double width = historyChatInfoTableView_->bounds().width();
    // Row heights depend on the width, so a change makes them stale. Comparing with the last
    // measured width avoids a reload on every layout pass.
    if (width != measuredWidth_) {
        measuredWidth_ = width;
        historyChatInfoTableView_->reloadData();
    }
}

// The system text is measured with the same "系统消息：" prefix the cell shows, but without markup, so
// that tags do not add to the height.
std::optional<double> HVPChatView::heightForRowAtIndexPath(os::TableView*, const os::IndexPath& indexPath)
{
    const HVPChatMessage& m = shownList().at(indexPath.row);
    const double width = historyChatInfoTableView_->bounds().width();
    if (m.chatType == 2 && !showOnlyMyChatFlag_)
        return SystemChatTableViewCell::cellHeightForSystemChatText(
            QStringLiteral("%1：%2").arg(chatText("系统消息"), m.text), width);
    return ChatTableViewCell::cellHeightFor(m.text, width);
}
