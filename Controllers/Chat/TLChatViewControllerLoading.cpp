// The rows of a chat: made from stored messages, the full load, the
// history clear, paging, pushed messages and the lists built from the rows.
#include "Controllers/Chat/TLChatViewController.h"

#include "os/net/MediaDownload.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Helpers/TLConfig.h"
#include "Models/TLSchoolAppData.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/foundation/Dispatch.h"

#include <QImage>
#include <QLoggingCategory>
#include <QSet>

namespace {

Q_LOGGING_CATEGORY(lcChatLoading, "tl.chat.loading", QtInfoMsg)

// The identity of a stored message: its number, else its unique id.
QString identityOf(const TLMessage& message) {
    // The prefix keeps the two kinds of key apart: a message numbered 12 gives "n:12", while an
    // unnumbered one with unique id 12 gives "i:12". Two copies of a message match only if both
    // have the same number, or both lack one and share the unique id.
    return message.msgNo.isEmpty() ? QStringLiteral("i:") + message.uId : QStringLiteral("n:") + message.msgNo;
}

}  // namespace

// A pushed message follows the bottom while the last row's top is no more
// than this far below the visible area (also mid-way through the scroll
// to a message that came just before).
constexpr double kFollowSlack = 8;

// --- rows

TLChatViewController::DownloadCompletion TLChatViewController::reloadWhileAlive(Weak weak) {
    // The error is ignored: the table is redrawn whether the download worked or not. The
    // controller is held weakly, so a download that outlives it changes nothing here.
    return [weak](std::optional<os::Error>) {
        whileAlive(weak, [](TLChatViewController& self) {
            if (self.messageTableView())
                self.messageTableView()->reloadData();
        })();
    };
}

// Returns the row at once, while its media may still be on the way. The caller must still set the
// sender's look and bind the row to its message.
QVMessagePtr TLChatViewController::generateMessageModel(const TLMessage& message, DownloadCompletion completion) {
    const TLChatRow made = TLChatRows::make(message, m_generation->stripsPushTitle);
    startDownload(made, std::move(completion));
    return made.row;
}

// The completion belongs to the download: a row that needs none returns here and the completion is
// dropped uncalled.
void TLChatViewController::startDownload(const TLChatRow& made, DownloadCompletion completion) {
    if (!made.needsDownload())
        return;
    const bool photo = made.row->messageMediaType() == QVMessageMediaTypePhoto;
    // Held weakly so that a running download does not keep a row alive after the chat has let it
    // go.
    std::weak_ptr<QVMessage> row = made.row;
    const QString path = made.downloadPath;
    os::net::downloadMediaFile(made.downloadAddress, path,
                               [row, path, photo, completion](std::optional<os::Error> error) {
                                   const auto shown = row.lock();
                                   // The picture is put into the row before the completion runs,
                                   // so the table reload in that completion already finds it. A
                                   // file that does not decode gives an empty image.
                                   if (photo && shown) {
                                       const QImage pixels(path);
                                       shown->setPhoto(pixels.isNull() ? os::Image() : os::Image(pixels));
                                   }
                                   if (completion)
                                       completion(error);
                               });
}

// Sets the avatar, name and bubble side. With directAvatar, which the full load passes, own rows
// take the avatar from the user data and the others that of m_schoolApp if there is one. Every
// remaining case, including paged and pushed rows, asks the message manager by sender id.
void TLChatViewController::setSenderLook(const QVMessagePtr& shown, const TLMessage& message, bool directAvatar) {
    QVMessage& row = *shown;
    row.setAvatar(os::Image::named(QStringLiteral("AvatarIcon")));
    row.setShouldShowUserName(static_cast<bool>(m_chatRoom));
    const auto& own = TLConfig::sharedConfig()->userData();
    // With no user data loaded, no message counts as own and the row goes to the receiving side.
    const bool mine = own && message.fromId == own->userIdentifier;
    row.setBubbleMessageType(mine ? QVBubbleMessageTypeSending : QVBubbleMessageTypeReceiving);
    if (directAvatar && mine) {
        row.setAvatarUrl(own->mediumAvatar.toString());
        return;
    }
    if (directAvatar && m_schoolApp) {
        row.setAvatarUrl(m_schoolApp->avatar.toString());
        return;
    }
    // The lookup gives a path to use now and may call back with another one. The callback holds
    // row and controller weakly and updates each on its own, so a row that is still alive gets its
    // avatar even after the controller has gone.
    std::weak_ptr<QVMessage> weakRow = shown;
    row.setAvatarUrl(TLMessageManager::sharedManager()->userAvatarPathById(
        message.fromId, [weakRow, weak = weakSelf()](QString avatar) {
            if (const auto r = weakRow.lock())
                r->setAvatarUrl(avatar);
            reloadWhileAlive(weak)(std::nullopt);
        }));
}

// The map is keyed by the row's bare address and does not keep the row alive. Unbind a row before
// it is released, or a new row at the same address would find the old message.
void TLChatViewController::bindRow(const QVMessagePtr& row, const std::shared_ptr<TLMessage>& message) {
    if (message)
        m_messageOfRow.insert(row.get(), message);
    else
        m_messageOfRow.remove(row.get());
}

// Gives null for a null row and for one not bound yet, such as an own row still being sent.
std::shared_ptr<TLMessage> TLChatViewController::messageOf(const QVMessagePtr& row) const {
    return row ? m_messageOfRow.value(row.get()) : nullptr;
}

std::shared_ptr<TLMessage> TLChatViewController::messageOfRow(int row) const {
    if (row < 0 || row >= messages().size())
        return nullptr;
    return messageOf(messages().at(row));
}

// Compares addresses, not contents, and walks the rows from the top. Gives -1 when the row is no
// longer shown.
int TLChatViewController::rowOf(const QVMessage* row) const {
    const auto& rows = messages();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).get() == row)
            return i;
    return -1;
}

// The picture list stores row numbers, so it is wrong once rows are replaced or put in above.
// Dropping both lists makes the next call of their getters build them afresh from messages().
void TLChatViewController::dropDerivedLists() {
    m_imageDataSource.reset();
    m_unReadMessageDatas.reset();
}

// Built on first use and then kept. With rows text, photo, text, photo it holds rows 1 and 3. The
// reference points into the optional, so do not hold it across dropDerivedLists().
const QList<os::IndexPath>& TLChatViewController::imageDataSource() {
    if (!m_imageDataSource) {
        QList<os::IndexPath> list;
        const auto& rows = messages();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i)->messageMediaType() == QVMessageMediaTypePhoto)
                list.append(os::IndexPath::forRow(i, 0));
        m_imageDataSource = list;
    }
    return *m_imageDataSource;
}

// Kept like the picture list, but it holds the rows themselves, not their numbers. The read flag
// is looked at when the list is built.
const QList<QVMessagePtr>& TLChatViewController::unReadMessageDatas() {
    if (!m_unReadMessageDatas) {
        QList<QVMessagePtr> list;
        for (const auto& row : messages())
            if (row->messageMediaType() == QVMessageMediaTypeVoice && !row->isRead())
                list.append(row);
        m_unReadMessageDatas = list;
    }
    return *m_unReadMessageDatas;
}

// --- full load and clear

void TLChatViewController::loadMessages(const os::Notification* notification) {
    // A call without a notification, or with one of another name, means a full load; only the
    // clear notification goes on to the matching below.
    if (!notification || notification->name != TLNotificationNames::kClearMessagesNotification) {
        startFullLoad();
        return;
    }
    // A clear names what it cleared; one naming another chat is not ours.
    const QVariantMap& info = notification->userInfo;
    const QString convNo = info.value(TLNotificationNames::kClearedConvNoKey).toString();
    const QString targetId = info.value(TLNotificationNames::kClearedTargetIdKey).toString();
    const QString type = info.value(TLNotificationNames::kClearedTypeKey).toString();
    // Empty values never match, so a chat without a number is not cleared by a notification that
    // names none. The room's identifier counts only together with its type.
    const bool ours = (!convNo.isEmpty() && convNo == m_conversationNo) ||
                      (!targetId.isEmpty() && m_chatRoom && targetId == m_chatRoom->chatRoomIdentifier &&
                       type == m_chatRoom->type);
    if (ours)
        clearHistory();
}

// Empties the rows and everything kept beside them. The bindings go first, while messages() still
// lists the rows they belong to. m_loadsInFlight is left alone, because a load under way still
// answers and counts itself down.
void TLChatViewController::clearHistory() {
    for (const auto& row : messages())
        bindRow(row, nullptr);
    m_pendingEchoes.clear();
    setMessages({});
    m_messageDatas.clear();
    m_allMessageDatas.clear();
    m_pushedDuringLoad.clear();
    dropDerivedLists();
    // A load or page under way read the messages before they went; nothing
    // older is left to page in.
    ++m_loadRound;
    // A page requested before the clear carries the old epoch, so loadMoreMessagesScrollTotop()
    // throws it away instead of bringing cleared rows back.
    ++m_rowsEpoch;
    m_oldestStoreRowId = 0;
    m_reachedOldest = true;
    // The conversation's preview empties on the store's queue: the main
    // thread does not wait for the file.
    TLIMDBManager::sharedManager()->clearConversationPreview(m_conversationNo, [convNo = m_conversationNo](bool written) {
        // A failed write is only logged; the rows stay cleared. The number was copied into the
        // callback, so it does not need the controller.
        if (!written)
            qCWarning(lcChatLoading) << "the preview of a cleared chat stays in the store:" << convNo;
    });
    if (messageTableView()) {
        messageTableView()->reloadData();
        scrollToBottomAnimated(false);
    }
}

void TLChatViewController::startFullLoad() {
    if (!hasConversationNo())
        return;
    // The latest load wins. If loads 1 and 2 are both under way, the answer to 1 finds m_loadRound
    // at 2 and is dropped, whichever comes first.
    const int round = ++m_loadRound;
    // While this is above zero, pushMessageParsing() also keeps its messages in
    // m_pushedDuringLoad, since the answer will replace all rows.
    ++m_loadsInFlight;
    // Only the last page: the store reads it on its queue, newest first
    // through the conversation's index, and answers here.
    TLIMDBManager::sharedManager()->selectMessagesBefore(
        m_conversationNo, 0, kPageSize, [weak = weakSelf(), round](std::optional<TLIMDBManager::Messages> page) {
            whileAlive(weak, [&](TLChatViewController& self) {
                // A store that cannot be read shows an empty chat.
                self.applyFullLoad(round, page.value_or(TLIMDBManager::Messages{}));
            })();
        });
}

void TLChatViewController::applyFullLoad(int round, QList<std::shared_ptr<TLMessage>> page) {
    // Counted down before the round is checked: an outdated answer ends its load too. Otherwise
    // the count would never return to zero and each later push would be kept for a load that is
    // not coming.
    --m_loadsInFlight;
    if (round != m_loadRound)
        return;
    // Own rows still sending take the place of their stored messages, as
    // the store orders them; one whose message the page does not hold stays
    // below the loaded ones. None is shown twice.
    QList<QVMessagePtr> pending;
    QSet<QString> pendingIds;
    // Both hold the same keys at first. pendingIds stays whole to filter the message list, while
    // pendingById shrinks as each echo finds its place.
    QHash<QString, QVMessagePtr> pendingById;
    for (const auto& row : messages()) {
        const auto it = m_pendingEchoes.constFind(row.get());
        if (it != m_pendingEchoes.constEnd()) {
            pending.append(row);
            // The value is null while the send call has not yet handed over its message. Such a
            // row cannot be matched to the page and ends up below it.
            if (it.value()) {
                pendingIds.insert(identityOf(*it.value()));
                pendingById.insert(identityOf(*it.value()), row);
            }
        }
        bindRow(row, nullptr);
    }
    QList<QVMessagePtr> rows;
    // Messages still being sent are left out of both lists, because sendCompleted() appends them
    // when their send ends. Put in here as well, they would stand twice.
    m_allMessageDatas.clear();
    for (const auto& message : std::as_const(page))
        if (!pendingIds.contains(identityOf(*message)))
            m_allMessageDatas.append(message);
    m_messageDatas.clear();
    dropDerivedLists();
    const Weak weak = weakSelf();
    QSet<QString> loadedIds;
    for (const auto& message : std::as_const(page))
        loadedIds.insert(identityOf(*message));
    for (const auto& message : std::as_const(page)) {
        // For a page A, B, C with B still sending, the rows become A, the existing echo of B, and
        // C. m_messageDatas gets A and C only. Reusing the echo keeps its loading sign and the
        // pointer its completion holds.
        if (const QVMessagePtr echo = pendingById.take(identityOf(*message))) {
            rows.append(echo);
            continue;
        }
        const QVMessagePtr row = generateMessageModel(*message, reloadWhileAlive(weak));
        setSenderLook(row, *message, true);
        TLChatRows::applyStatusFlags(*row, message->status);
        rows.append(row);
        m_messageDatas.append(message);
        bindRow(row, message);
    }
    ++m_rowsEpoch;
    // Reset first because notePageRead() leaves the value as it is for an empty page. At 0 it then
    // marks the top as reached.
    m_oldestStoreRowId = 0;
    notePageRead(page);
    // Messages pushed while the store was read: those it did not hold yet
    // stay below the loaded ones.
    for (const auto& [row, message] : std::exchange(m_pushedDuringLoad, {})) {
        if (loadedIds.contains(identityOf(*message)))
            continue;
        rows.append(row);
        m_messageDatas.append(message);
        m_allMessageDatas.append(message);
        bindRow(row, message);
    }
    // Adds the echoes that took no place in the page; contains() compares pointers, so those
    // placed above are skipped.
    for (const auto& row : std::as_const(pending))
        if (!rows.contains(row))
            rows.append(row);
    setMessages(rows);
    if (messageTableView()) {
        messageTableView()->reloadData();
        scrollToBottomAnimated(false);
    }
}

// --- paging

void TLChatViewController::notePageRead(const QList<std::shared_ptr<TLMessage>>& page) {
    // Pages come oldest first, so the first entry marks where the next older page ends.
    if (!page.isEmpty())
        m_oldestStoreRowId = page.first()->storeRowId;
    // A short page was the top of the conversation.
    m_reachedOldest = page.size() < kPageSize || m_oldestStoreRowId <= 0;
}

// With nothing older to read, the answer is called within this call; otherwise it comes with the
// store's reply. An unreadable store answers with an empty list as well.
void TLChatViewController::fetchOldMessages(std::function<void(QList<std::shared_ptr<TLMessage>>)> answer) const {
    if (m_reachedOldest || m_oldestStoreRowId <= 0 || !hasConversationNo()) {
        answer({});
        return;
    }
    TLIMDBManager::sharedManager()->selectMessagesBefore(
        m_conversationNo, m_oldestStoreRowId, kPageSize,
        [answer = std::move(answer)](std::optional<TLIMDBManager::Messages> page) {
            answer(page.value_or(TLIMDBManager::Messages{}));
        });
}

void TLChatViewController::loadMoreMessagesScrollTotop() {
    if (loadingMoreMessage())
        return;
    // Set before the fetch, because the answer may come within that call and clears the flag
    // again.
    setLoadingMoreMessage(true);
    const int epoch = m_rowsEpoch;
    fetchOldMessages([weak = weakSelf(), epoch](QList<std::shared_ptr<TLMessage>> page) {
        whileAlive(weak, [&](TLChatViewController& self) {
            // Rows replaced meanwhile (a load, a clear) have their own top.
            if (epoch != self.m_rowsEpoch || page.isEmpty()) {
                // Only the rows this page was requested for may be marked as complete. After a
                // change of epoch the flag describes other rows and must stay as it is.
                if (epoch == self.m_rowsEpoch)
                    self.m_reachedOldest = true;
                self.setLoadingMoreMessage(false);
                return;
            }
            self.notePageRead(page);
            self.insertOlderPage(page);
        })();
    });
}

void TLChatViewController::insertOlderPage(const QList<std::shared_ptr<TLMessage>>& page) {
    QList<QVMessagePtr> rows;
    for (const auto& message : page) {
        QVMessagePtr row = generateMessageModel(*message, reloadWhileAlive(weakSelf()));
        setSenderLook(row, *message, false);
        // The same flags as the full load gives the message.
        TLChatRows::applyStatusFlags(*row, message->status);
        rows.append(row);
        bindRow(row, message);
    }
    // The page goes in front of both lists, in the order of its rows, so they stay oldest first.
    m_messageDatas = page + m_messageDatas;
    m_allMessageDatas = page + m_allMessageDatas;
    // The loading flag stays up until the rows are in, which keeps a second page from starting
    // meanwhile. The derived lists go then because the numbers shift: with 20 rows put in above, a
    // photo at row 3 is at row 23.
    insertOldMessages(rows, whileAlive(weakSelf(), [](TLChatViewController& self) {
                          self.setLoadingMoreMessage(false);
                          self.dropDerivedLists();
                      }));
}

// --- pushed messages

void TLChatViewController::pushMessageParsing(const os::Notification& notification) {
    // A notification that carries no message says only that something changed, so the page is read
    // again from the store.
    const auto message = notification.object.value<std::shared_ptr<TLMessage>>();
    if (!message) {
        startFullLoad();
        return;
    }
    if (!hasConversationNo() || message->convNo != m_conversationNo)
        return;
    // A message shown already (a load that read it, or a second post) stays one row.
    for (const auto& shown : std::as_const(m_messageDatas))
        if (shown == message || identityOf(*shown) == identityOf(*message))
            return;
    const Weak weak = weakSelf();
    // The completion has to be made before the row it refers to exists. It gets this empty holder,
    // which is filled once generateMessageModel() has returned.
    auto rowRef = std::make_shared<std::weak_ptr<QVMessage>>();
    QVMessagePtr row = generateMessageModel(*message, [weak, rowRef](std::optional<os::Error>) {
        if (const auto r = rowRef->lock())
            r->dismissLoading();
        whileAlive(weak, [](TLChatViewController& self) { self.messageTableView()->reloadData(); })();
    });
    *rowRef = row;
    setSenderLook(row, *message, false);
    appendPushedRow(row);
    const auto kind = row->messageMediaType();
    if (kind == QVMessageMediaTypePhoto || kind == QVMessageMediaTypeVoice)
        row->showLoading();
    m_messageDatas.append(message);
    m_allMessageDatas.append(message);
    bindRow(row, message);
    // Taken after the row was appended, so the last number is that of the new row.
    const os::IndexPath last = os::IndexPath::forRow(static_cast<int>(messages().size()) - 1, 0);
    if (kind == QVMessageMediaTypePhoto) {
        // A list that exists gets the new row's number. A missing one is built from messages(),
        // which already holds the row; appending then as well would list it twice.
        if (m_imageDataSource)
            m_imageDataSource->append(last);
        else
            imageDataSource();
    }
    if (kind == QVMessageMediaTypeVoice) {
        if (m_unReadMessageDatas)
            m_unReadMessageDatas->append(row);
        else
            unReadMessageDatas();
    }
    // The store may have been read before this message was in it. applyFullLoad() puts the row
    // back below the page unless the page turns out to hold the message.
    if (m_loadsInFlight > 0)
        m_pushedDuringLoad.append({row, message});
}

bool TLChatViewController::showsLastRow() const {
    QVMessageTableView* table = messageTableView();
    const int rows = table ? table->numberOfRowsInSection(0) : 0;
    if (rows == 0)
        return true;
    const os::Rect last = table->rectForRowAtIndexPath(os::IndexPath::forRow(rows - 1, 0));
    const os::Rect visible = table->bounds();
    // Example: offset 100, height 500 and bottom inset 50 give 100 + 500 - 50 + 8 = 558. A last
    // row starting at 558 still counts as shown, one at 559 does not. Only its top matters, so a
    // tall row may be partly cut off.
    return visible.y() + visible.height() - table->contentInset().bottom + kFollowSlack >= last.y();
}

void TLChatViewController::appendPushedRow(const QVMessagePtr& row) {
    // Asked before the row goes in, so it is about the row that was last until now. An empty or
    // missing table counts as being at the bottom.
    if (showsLastRow()) {
        addMessage(row);
        return;
    }
    // Scrolled up to read: the row goes in below, out of sight, and the
    // offset stays, so the rows shown do not move.
    QList<QVMessagePtr> rows = messages();
    rows.append(row);
    // The rows are replaced before the table is told, since the number of the inserted row is
    // taken from the new list.
    setMessages(std::move(rows));
    messageTableView()->insertRowsAtIndexPaths({os::IndexPath::forRow(static_cast<int>(messages().size()) - 1, 0)},
                                               os::TableViewRowAnimation::None);
}
