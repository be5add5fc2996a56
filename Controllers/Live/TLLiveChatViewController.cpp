/*
 * Runs the text chat of one live room on top of the chat kit's message table. Loading the view
 * joins the room, asks for the client record and the latest announcement, and starts observing the
 * live message notification. What the shared message manager posts there is sorted into join
 * lines, chat bubbles, announcements and chat switches. The user's own texts take another path:
 * they are put in the table when sent, and their echo from the room is skipped. Blocks that can
 * answer late hold a weak reference to m_alive and do nothing once the page is gone.
 */
#include "Controllers/Live/TLLiveChatViewController.h"

#include "ChatKit/QVMessage.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Live/TLClientData.h"
#include "Controllers/Live/TLLiveData.h"
#include "Controllers/Live/TLLiveMessageManager.h"
#include "Controllers/Live/TLLiveNoticeView.h"
#include "Controllers/Live/TLLiveService.h"
#include "Helpers/TLConfig.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLMessage.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/Color.h"
#include "os/ui/Image.h"

#include <QJsonObject>

#include <cmath>

namespace {

const QString kCanChatPlaceholder = QStringLiteral("跟同学聊聊天吧...");
const QString kCannotChatPlaceholder = QStringLiteral("当前不可发送消息");

// Empty when there is no user data, so callers can compare it without a null check.
QString userIdentifier() {
    const std::shared_ptr<TLUserData> user = TLConfig::sharedConfig()->userData();
    return user ? user->userIdentifier : QString();
}

// Ids come as numbers or as text. A number becomes its whole decimal text, so 12 and "12" compare
// equal.
QString jsonText(const QJsonValue& value) {
    return value.isDouble() ? QString::number(qint64(value.toDouble())) : value.toString();
}

// Takes true, a non-zero number, or the text "1" or "true" in any letter case and with spaces
// around it. A missing value, null or other text gives false.
bool jsonFlag(const QJsonValue& value) {
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("1") || text == QLatin1String("true");
}

// Rounds to the nearest millisecond instead of cutting off: 1.2346 seconds becomes 1235 ms, not
// 1234.
QDateTime fromSeconds(double seconds) { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000))); }

}  // namespace

// A null record is replaced by an empty one, because the methods below read m_liveData without
// checking it.
TLLiveChatViewController::TLLiveChatViewController(std::shared_ptr<TLLiveData> liveData)
    : m_liveData(liveData ? std::move(liveData) : std::make_shared<TLLiveData>()) {
    setAllowsSendFace(false);
    setAllowsSendMultiMedia(false);
    setAllowsSendVoice(false);
}

// The observer block holds a plain `this`, so it has to be removed before the page goes. The
// connection belongs to the shared manager and would outlive the page if it were not closed here.
TLLiveChatViewController::~TLLiveChatViewController() {
    os::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    TLLiveMessageManager::sharedManager()->disconnectLiveIMServer();
}

void TLLiveChatViewController::viewDidLoad() {
    QVMessageTableViewController::viewDidLoad();
    setAvoidsKeyboard(false);
    messageTableView()->setBackgroundColor(os::rgb(246, 246, 246));
    view()->setBackgroundColor(os::black());
    messageInputView()->inputTextView()->setCornerRadius(5.0);
    messageInputView()->setMasksToBounds(true);
    messageInputView()->inputTextView()->setPlaceHolder(kCanChatPlaceholder);
    connectChatRoom();
    getLatestNotice();
    os::NotificationCenter::defaultCenter().addObserver(
        TLNotificationNames::kLiveMessagePushNotification,
        [this](const os::Notification& notification) { liveMessagePush(notification.object); }, this);
}

void TLLiveChatViewController::connectChatRoom() {
    TLLiveMessageManager::sharedManager()->connectToLiveIMServerWithLiveData(m_liveData, [](os::Error) {});
    // Expires together with the page's members, which tells the block that its captured `this` may
    // no longer be used.
    std::weak_ptr<int> alive = m_alive;
    TLClientData::requestClientInfoWithUrl(
        m_liveData->url, m_liveData->token, m_liveData->roomNo, m_liveData->clientId,
        [this, alive](std::shared_ptr<TLClientData> client, std::optional<os::Error>) {
            if (alive.expired())
                return;
            // Counted before the record is looked at, so an answer without a record counts too.
            ++m_clientAnswers;
            // Without a record the chat state stays as it was, which is allowed at the start.
            if (client)
                setIsCanChat(!client->isBanned());
        });
}

void TLLiveChatViewController::disconnectLiveChatRoom() { TLLiveMessageManager::sharedManager()->disconnectLiveIMServer(); }

void TLLiveChatViewController::setIsCanChat(bool canChat) {
    m_isCanChat = canChat;
    // The input view is touched only once the view is loaded; before that, only the flag changes.
    if (!isViewLoaded())
        return;
    QVMessageTextView* textView = messageInputView()->inputTextView();
    textView->setUserInteractionEnabled(canChat);
    textView->setPlaceHolder(canChat ? kCanChatPlaceholder : kCannotChatPlaceholder);
}

// Sets nothing despite its name: it is a plain lookup from text to number. The comparison is
// case-sensitive, so "Teacher" gives 0.
qint64 TLLiveChatViewController::setRoleType(const QString& role) {
    if (role == QLatin1String("master"))
        return 2;
    if (role == QLatin1String("teacher"))
        return 1;
    if (role == QLatin1String("support"))
        return 3;
    if (role == QLatin1String("assist"))
        return 4;
    return 0;
}

void TLLiveChatViewController::getLatestNotice() {
    std::weak_ptr<int> alive = m_alive;
    tl_live::requestLiveService(
        tl_live::roomAddress(m_liveData->url, m_liveData->roomNo, {QStringLiteral("announcements"), QStringLiteral("latest")}),
        m_liveData->token, [this, alive](QJsonValue reply, std::optional<os::Error> error) {
            // An error or a reply that is not an object leaves the notice bar as it is, or absent.
            if (alive.expired() || error || !reply.isObject())
                return;
            configureNotice(reply.toObject().value(QStringLiteral("content")).toString());
        });
}

// The bar is created by the first call and reused by later ones, which only replace its text. It
// takes the view's width at that moment.
void TLLiveChatViewController::configureNotice(const QString& text) {
    if (!m_noticeView) {
        m_noticeView = new TLLiveNoticeView(os::Rect(0, 0, view()->frame().width(), kNoticeBarHeight));
        view()->addSubview(m_noticeView);
    }
    m_noticeView->setNoticeInfo(text);
}

// The bubble is added before the text is handed to the manager, so the user sees it without
// waiting for the server. The error block shares ownership of the message and can still mark it as
// failed later.
void TLLiveChatViewController::didSendText(const QString& text, const QString& sender, const QDateTime& date) {
    os::UsageStatistics::current().event(QStringLiteral("liveRoom_messageSendButton"));
    QVMessagePtr message = QVMessage::initWithText(text, sender, date);
    message->setAvatar(os::Image::named(QStringLiteral("AvatarIcon")));
    if (const std::shared_ptr<TLUserData> user = TLConfig::sharedConfig()->userData())
        message->setAvatarUrl(user->mediumAvatar.toString());
    addMessage(message);
    TLLiveMessageManager::sharedManager()->sendLiveMessageContent(
        text, [message](os::Error) { message->setIsFail(true); });
    finishSendMessageWithBubbleMessageType(QVBubbleMessageTypeSending);
}

// The first row, and a row outside the list, show a time. Other rows show one only when at least
// 180 whole seconds have passed since the row before: a gap of 179.9 s is cut to 179 and shows
// none, and neither does a message dated earlier than its predecessor.
bool TLLiveChatViewController::shouldDisplayTimestampForRowAtIndexPath(const os::IndexPath& indexPath) {
    const int row = indexPath.row;
    if (row == 0 || row >= messages().size())
        return true;
    const QDateTime previous = messages().at(row - 1)->timestamp();
    const QDateTime current = messages().at(row)->timestamp();
    const qint64 seconds = qint64(double(previous.msecsTo(current)) / 1000.0);
    return seconds >= 180;
}

void TLLiveChatViewController::inputTextViewDidBeginEditing(os::TextView* textView) {
    QVMessageTableViewController::inputTextViewDidBeginEditing(textView);
    os::UsageStatistics::current().event(QStringLiteral("liveRoom_inputBox"));
}

// The notification carries one of two payloads, told apart by the type stored in the variant: a
// JSON object for a room command, or a shared TLMessage for a message. Other types are ignored,
// and so is anything whose convNo is not this room's.
void TLLiveChatViewController::liveMessagePush(const QVariant& object) {
    if (object.metaType() == QMetaType::fromType<QJsonObject>()) {
        const QJsonObject command = object.value<QJsonObject>();
        if (command.value(QStringLiteral("cmd")).toString() != QLatin1String("memberJoined") ||
            jsonText(command.value(QStringLiteral("convNo"))) != m_liveData->convNo)
            return;
        const QJsonValue time = command.value(QStringLiteral("time"));
        // The time may be a number or numeric text; text that does not parse gives 0.
        const double seconds = time.isDouble() ? time.toDouble() : time.toString().toDouble();
        addMessage(QVMessage::initWithTagMessage(
            QStringLiteral("%1 加入直播教室").arg(command.value(QStringLiteral("clientName")).toString()),
            fromSeconds(seconds)));
        messageTableView()->reloadData();
        scrollToBottomAnimated(true);
        return;
    }
    if (object.metaType() != QMetaType::fromType<std::shared_ptr<TLMessage>>())
        return;
    const auto item = object.value<std::shared_ptr<TLMessage>>();
    if (!item || item->convNo != m_liveData->convNo)
        return;
    const std::shared_ptr<TLLiveMssageBody> body = item->liveMessageBody();
    if (!body)
        return;
    const QJsonObject data = body->data.toObject();
    if (body->type == TLLiveMssageBody::kChatType) {
        if (body->clientId == userIdentifier())
            return;  // the own text is on show already
        QVMessagePtr message = QVMessage::initWithText(data.value(QStringLiteral("info")).toString(), item->fromName,
                                                       fromSeconds(item->time.toDouble()));
        message->setAvatar(os::Image::named(QStringLiteral("AvatarIcon")));
        std::weak_ptr<int> alive = m_alive;
        // Held weakly so that a pending avatar lookup does not keep the message alive. The late
        // avatar is applied only if both the page and the message still exist.
        std::weak_ptr<QVMessage> weakMessage = message;
        const QString avatar = TLMessageManager::sharedManager()->userAvatarPathById(
            item->fromId, [this, alive, weakMessage](QString later) {
                const QVMessagePtr shown = weakMessage.lock();
                if (alive.expired() || !shown)
                    return;
                shown->setAvatarUrl(later);
                messageTableView()->reloadData();
            });
        // An empty result keeps the stock image set above until the block brings a path.
        if (!avatar.isEmpty())
            message->setAvatarUrl(avatar);
        message->setShouldShowUserName(true);
        message->setRoleType(setRoleType(body->role));
        // This compares the message's fromId, while the echo check above compares the body's
        // clientId. A message that passes that check can therefore still be drawn on the sending
        // side.
        message->setBubbleMessageType(item->fromId == userIdentifier() ? QVBubbleMessageTypeSending
                                                                       : QVBubbleMessageTypeReceiving);
        addMessage(message);
        messageTableView()->reloadData();
        scrollToBottomAnimated(true);
    } else if (body->type == TLLiveMssageBody::kNoticeType) {
        configureNotice(data.value(QStringLiteral("info")).toString());
    } else if (body->type == TLLiveMssageBody::kMemberCanChatType) {
        // This switch names one client, so it is applied only when that client is this user. The
        // id is compared as text because it may arrive as a number.
        if (jsonText(data.value(QStringLiteral("clientId"))) == m_liveData->clientId)
            setIsCanChat(jsonFlag(data.value(QStringLiteral("isCanChat"))));
    } else if (body->type == TLLiveMssageBody::kAllCanChatType) {
        // Applies to everyone in the room. A missing flag reads as false and forbids chatting.
        setIsCanChat(jsonFlag(data.value(QStringLiteral("isAllCanChat"))));
    }
}
