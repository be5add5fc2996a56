// The message manager's outgoing side: sending, resending, the cloud
// upload of media files and forwarding through the contact picker.

#include "TolvaneIM/TLMessageManager.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLKeyWindowHost.h"
#include "Helpers/TLNetAPIClient.h"
#include "Helpers/TLScreenHooks.h"
#include "TolvaneIM/TLCloudUpload.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLIMValues.h"
#include "TolvaneIM/TLMessagePreview.h"
#include "os/foundation/NotificationCenter.h"
#include "os/ui/AlertController.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/NavigationController.h"

#include <QJsonObject>
#include <QPointer>
#include <QUuid>

#include <chrono>

namespace {

// Builds outgoing messages, files them in the store and sends them through a queue.
// reserveMessageType writes the row and takes a queue ticket, then completeMessage sets the final
// content and hands the ticket back with the send, so a slow upload keeps the place it took.
// m_reserved links the two calls by the message's uId. Resending goes past the queue. Forwarding
// lets the user pick a target, asks the server for a conversation number where needed and, once
// confirmed, ends in sendMessageType.
const QString kManagerErrorDomain = QStringLiteral("TLMessageManagerErrorDomain");

// Seconds since 1970 as the text of a floating-point number.
QString nowText() {
    // The time is cut to whole microseconds to match the six decimals printed: 1.5 seconds give
    // "1.500000". The 'f' format keeps large values out of exponent notation.
    const auto since = os::clock::wallNow().time_since_epoch();
    const double seconds = std::chrono::duration_cast<std::chrono::microseconds>(since).count() / 1e6;
    return QString::number(seconds, 'f', 6);
}

// A conversation number of a reply: text or number, "0" and absent are none.
QString conversationNumber(const QJsonValue& value) {
    // Values of another kind leave the number null. The JSON number 1205 gives "1205", while 0 and
    // "0" both give null, so callers need only test isEmpty().
    QString number;
    if (value.isString())
        number = value.toString();
    else if (value.isDouble())
        number = QString::number(qint64(value.toDouble()));
    return number == QLatin1String("0") ? QString() : number;
}

// The preview of a sent message: the received messages' rule for the kinds
// the chat screens send, the content itself for any other kind.
QString sentPreview(const QString& type, const QJsonValue& content) {
    static const QStringList previewed{QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("audio"),
                                       QStringLiteral("multi")};
    return previewed.contains(type) ? TLMessagePreviewOf(type, content).text : TLMessageBodyText(content);
}

}  // namespace

// Called twice for a message, for the sender with isSource true and for the receiver with false,
// and fills the message and its body side together. A null target still leaves a side object with
// null fields, so reserveMessageType can read the destination without a null test. Only a user can
// be a source.
void TLMessageManager::fillMessage(TLMessage& message, TLMessageBody& body, const TLMessageTarget& target,
                                   bool isSource) {
    auto side = std::make_shared<TLMBTarget>();
    if (isSource) {
        if (const auto* user = std::get_if<std::shared_ptr<TLUserData>>(&target); user && *user) {
            side->uId = (*user)->userIdentifier;
            side->type = QStringLiteral("user");
            message.fromId = (*user)->userIdentifier;
            message.fromName = (*user)->nickname;
        }
        body.source = side;
        return;
    }
    if (const auto* user = std::get_if<std::shared_ptr<TLUserData>>(&target); user && *user) {
        side->uId = (*user)->userIdentifier;
        side->type = QStringLiteral("user");
        message.toName = (*user)->nickname;
        message.toId = (*user)->userIdentifier;
    } else if (const auto* conversation = std::get_if<std::shared_ptr<TLConversation>>(&target);
               conversation && *conversation) {
        side->uId = (*conversation)->targetId;
        side->type = (*conversation)->type;
        message.toName = (*conversation)->targetName;
        // A group message is addressed to "all", so the group's real id is kept only in the
        // destination side. The group avatar look-up therefore uses that uId and not toId.
        message.toId = TLIMIsGroupType((*conversation)->type) ? QStringLiteral("all") : (*conversation)->targetId;
    } else if (const auto* room = std::get_if<std::shared_ptr<TLChatRoomData>>(&target); room && *room) {
        side->uId = (*room)->chatRoomIdentifier;
        side->type = (*room)->type;
        message.toName = (*room)->title;
        message.toId = QStringLiteral("all");
    }
    body.destination = side;
}

// The one-step form for content that is already final. If uploadState holds an error, the message
// is filed as failed without being sent, and the callback runs before this returns.
std::shared_ptr<TLMessage> TLMessageManager::sendMessageType(const QString& type, const QString& content,
                                                             const TLMessageTarget& toData, const QString& convNo,
                                                             std::optional<os::Error> uploadState,
                                                             SendCallback callback) {
    std::shared_ptr<TLMessage> message = reserveMessageType(type, content, toData, convNo, std::move(callback));
    completeMessage(message, content, std::move(uploadState));
    return message;
}

// The returned message is already stored and filed, though nothing has been sent. completeMessage
// must follow, or the ticket, body and callback stay held in m_reserved.
std::shared_ptr<TLMessage> TLMessageManager::reserveMessageType(const QString& type, const QString& provisionalContent,
                                                                const TLMessageTarget& toData, const QString& convNo,
                                                                SendCallback callback) {
    auto body = std::make_shared<TLMessageBody>();
    body->type = type;
    body->body = provisionalContent;
    body->createdTime = nowText();
    body->uId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    body->version = QStringLiteral("1");
    auto message = std::make_shared<TLMessage>();
    fillMessage(*message, *body, TLConfig::sharedConfig()->userData(), true);
    fillMessage(*message, *body, toData, false);
    message->convNo = convNo;
    message->time = body->createdTime;
    // The JSON is made after both fillMessage calls so that it holds the two sides.
    // completeMessage makes it again once the final content is known.
    message->msg = body->jsonString();
    message->uId = body->uId;
    // Set ahead of the outcome; a failed upload or send changes it to Failed later.
    message->status = TLMessage::Sent;

    // A hit gives the avatar at once. On a miss the conversation is first filed with a null
    // avatar, and the callback passes the fetched one to fileConversationLate. The look-up calls
    // back even when the manager is gone, hence the alive test.
    std::weak_ptr<int> alive = m_alive;
    const QString destinationType = body->destination->type;
    if (TLIMIsGroupType(destinationType)) {
        message->avatar = chatroomAvatarPathById(body->destination->uId, destinationType,
                                                 [this, alive, message](QString avatar) {
                                                     if (!alive.expired())
                                                         fileConversationLate(message, avatar);
                                                 });
    } else {
        message->avatar = userAvatarPathById(message->toId, [this, alive, message](QString avatar) {
            if (!alive.expired())
                fileConversationLate(message, avatar);
        });
    }
    message->content = sentPreview(type, provisionalContent);

    // Its row is taken now: the store lists the conversation's messages in
    // the order they were made, as the open chat shows them.
    TLIMDBManager::sharedManager()->insertMessage(*message);
    // Preview and avatar have to be set before this, since the conversation is filed from the
    // message.
    generateConversationDataFromMessage(*message, true);
    // The ticket is drawn now, at the moment of sending, and not when an upload ends. The uId is
    // the key by which completeMessage finds it.
    m_reserved.insert(message->uId, Reserved{m_sendQueue.reserve(convNo), body, std::move(callback)});
    return message;
}

// Returns false for a null message or one with no reservation, which includes a message completed
// before. True means the reservation was used up, not that the message was sent: a failed upload
// returns true as well.
bool TLMessageManager::completeMessage(const std::shared_ptr<TLMessage>& message, const QString& content,
                                       std::optional<os::Error> uploadState) {
    if (!message || !m_reserved.contains(message->uId))
        return false;
    // take() removes the entry, so a second call for the same message finds nothing and can't send
    // it twice.
    Reserved reserved = m_reserved.take(message->uId);
    reserved.body->body = content;
    message->msg = reserved.body->jsonString();
    TLIMDBManager* store = TLIMDBManager::sharedManager();
    if (uploadState) {
        // Failed at its place; the sends behind it go on.
        message->status = TLMessage::Failed;
        store->updateMessage(*message);
        m_sendQueue.ready(reserved.ticket, {});
        if (reserved.callback)
            reserved.callback(message, uploadState);
        return true;
    }
    // The final content is stored before the network send, so the row holds it even if no reply
    // comes.
    store->updateMessage(*message);
    std::weak_ptr<int> alive = m_alive;
    // The job captures the message, body and callback but not the manager. If the manager is gone
    // when the reply comes, the callback still gets the outcome and only the store update is
    // skipped.
    m_sendQueue.ready(reserved.ticket, [alive, message, body = reserved.body, callback = reserved.callback] {
        // Each send has its own callback: overlapping sends keep their outcomes.
        TLIMClient::sharedClient()->sendMessage(
            *body, message->convNo, [alive, message, callback](std::optional<os::Error> error) {
                message->status = error ? TLMessage::Failed : TLMessage::Sent;
                if (!alive.expired())
                    TLIMDBManager::sharedManager()->updateMessage(*message);
                if (callback)
                    callback(message, error);
            });
    });
    return true;
}

// Sends at once without a queue ticket, and updates the existing row instead of inserting a new
// one. The convNo argument is used for the send, while the conversation is looked up by the
// message's own convNo.
void TLMessageManager::resendMessage(const std::shared_ptr<TLMessage>& message, const QString& convNo,
                                     ResendCallback callback) {
    // A null message and one without a body end alike: the callback gets the error before this
    // returns, and the store is not touched.
    const std::shared_ptr<TLMessageBody> body = message ? message->messageBody() : nullptr;
    if (!body) {
        if (callback)
            callback(os::Error(kManagerErrorDomain, 1,
                               {{os::kLocalizedDescriptionKey, QStringLiteral("the message has no body to send")}}));
        return;
    }
    // A message read back from the store has neither preview nor avatar:
    // filing it again must not blank its conversation's.
    if (message->content.isNull())
        message->content = sentPreview(body->type, body->body);
    // The test is for null, not empty: an empty avatar belongs to a known contact without one and
    // is left alone.
    if (message->avatar.isNull()) {
        const auto conversations = TLIMDBManager::sharedManager()->selectConversationByNo(message->convNo);
        if (conversations && !conversations->isEmpty())
            message->avatar = conversations->first()->avatar;
    }
    std::weak_ptr<int> alive = m_alive;
    TLIMClient::sharedClient()->sendMessage(
        *body, convNo, [this, alive, message, callback = std::move(callback)](std::optional<os::Error> error) {
            message->status = error ? TLMessage::Failed : TLMessage::Sent;
            // The status is set on the message in either case, but storing it and filing the
            // conversation need a living manager. Both happen after a failure too.
            if (!alive.expired()) {
                TLIMDBManager::sharedManager()->updateMessage(*message);
                generateConversationDataFromMessage(*message, true);
            }
            if (callback)
                callback(error);
        });
}

// The outcome goes only to the callback; no message or ticket is touched here. Without a user, a
// null user id is passed.
void TLMessageManager::uploadMediaFileToCloud(const QString& path, UploadCallback callback) {
    const std::shared_ptr<TLUserData>& user = TLConfig::sharedConfig()->userData();
    m_uploads->upload(path, user ? user->userIdentifier : QString(), TLConfig::sharedConfig()->schoolAPIToken(),
                      std::move(callback));
}

// --- forwarding

namespace {
// One block serves the whole process. As a function-local static it is built on first use, so it
// can be set at any point of start-up, and it stays empty until then.
TLMessageManager::ContactPickerBlock& contactPickerBlock() {
    static TLMessageManager::ContactPickerBlock block;
    return block;
}
}  // namespace

void TLMessageManager::setContactPickerBlock(ContactPickerBlock block) { contactPickerBlock() = std::move(block); }

// Shows the contact picker, finds the conversation number of the picked target and leaves the
// confirmation and the send to transpondTo. The picker is presented on the key window's host, not
// on `controller`.
void TLMessageManager::transpondMessageContent(const QString& content, const QString& type,
                                               os::ViewController* controller) {
    (void)controller;
    os::DeviceOrientationSource& device = os::DeviceOrientationSource::current();
    if (device.respondsToOrientationSetter())
        device.setOrientation(os::DeviceOrientation::Portrait);
    // Recorded before the early returns below, so it is kept even when no picker can be shown.
    m_lastTranspond = Transpond{content, type};
    os::ViewController* host = TLKeyWindowPresentationHost();
    if (!host)
        return;
    if (!contactPickerBlock()) {
        qWarning("TLMessageManager: no contact picker to forward with");
        return;
    }
    std::weak_ptr<int> alive = m_alive;
    os::ViewController* picker = contactPickerBlock()(
        [this, alive, content, type](os::ViewController* picker, TLMessageTarget picked, QString convNo) {
            if (alive.expired())
                return;
            // A QPointer turns null when the picker is destroyed, so a reply arriving after that
            // is dropped without an alert.
            QPointer<os::ViewController> pickView(picker);
            const QString userToken = TLConfig::sharedConfig()->userToken();
            // Builds the reply handler shared by the two requests below. `name` is shown in the
            // confirmation and `key` names the reply field with the number: "no" for
            // im/conversations, "convNo" for im/members.
            auto lookedUp = [this, alive, pickView, content, type, picked](const QString& name, const QString& key) {
                return [this, alive, pickView, content, type, picked, name, key](QJsonValue reply,
                                                                                std::optional<os::Error> error) {
                    if (alive.expired() || !pickView)
                        return;
                    // An error, an absent field and a zero all become an empty number and end in
                    // the same message to the user.
                    const QString number = error ? QString() : conversationNumber(reply.toObject().value(key));
                    if (number.isEmpty()) {
                        TLScreens::showErrorMessage(QStringLiteral("会话获取失败"));
                        return;
                    }
                    transpondTo(name, number, type, content, picked, pickView);
                };
            };
            if (const auto* user = std::get_if<std::shared_ptr<TLUserData>>(&picked); user && *user) {
                const std::shared_ptr<TLUserData>& me = TLConfig::sharedConfig()->userData();
                // Both members go in one text, the current user first: "7" forwarding to "12"
                // gives "7,12".
                const QString memberIds =
                    QStringLiteral("%1,%2").arg(me ? me->userIdentifier : QString(), (*user)->userIdentifier);
                TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
                    QStringLiteral("im/conversations"), userToken, {{QStringLiteral("memberIds"), memberIds}},
                    TLNetAPIClient::POST, lookedUp((*user)->nickname, QStringLiteral("no")));
            } else if (const auto* room = std::get_if<std::shared_ptr<TLChatRoomData>>(&picked); room && *room) {
                // A number that came with the pick saves the request; only a room without one is
                // asked for at the server.
                if (!convNo.isEmpty()) {
                    transpondTo((*room)->title, convNo, type, content, picked, picker);
                    return;
                }
                TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
                    QStringLiteral("im/members"), userToken,
                    {{QStringLiteral("targetId"), (*room)->chatRoomIdentifier},
                     {QStringLiteral("targetType"), (*room)->type}},
                    TLNetAPIClient::POST, lookedUp((*room)->title, QStringLiteral("convNo")));
            } else if (const auto* conversation = std::get_if<std::shared_ptr<TLConversation>>(&picked);
                       conversation && *conversation) {
                // A picked conversation has no request to fall back on, so its number must come
                // with the pick.
                if (convNo.isEmpty()) {
                    TLScreens::showErrorMessage(QStringLiteral("会话获取失败"));
                    return;
                }
                transpondTo((*conversation)->targetName, convNo, type, content, picked, picker);
            }
        });
    // The block may return null, in which case nothing is presented.
    if (picker)
        host->presentViewController(new os::NavigationController(picker), true);
}

void TLMessageManager::transpondTo(const QString& name, const QString& convNo, const QString& type,
                                   const QString& content, const TLMessageTarget& toData,
                                   os::ViewController* pickView) {
    std::weak_ptr<int> alive = m_alive;
    QPointer<os::ViewController> picker(pickView);
    os::AlertHelper::showAlertWithTitle(
        pickView, QStringLiteral("确定发送给："), name, QStringLiteral("取消"), {QStringLiteral("确定")},
        [this, alive, picker, name, convNo, type, content, toData](int index) {
            // Index 1 is the confirm button. With any other index nothing is sent and the picker
            // stays open, so another target can be chosen.
            if (index != 1 || alive.expired())
                return;
            // The content is final, so there is no upload state. The completion captures nothing
            // and can still report and post after the manager and the picker are gone.
            sendMessageType(type, content, toData, convNo, std::nullopt,
                            [](std::shared_ptr<TLMessage> message, std::optional<os::Error> error) {
                                if (error)
                                    TLScreens::showErrorMessage(error->localizedDescription());
                                else
                                    TLScreens::showText(QStringLiteral("已发送"));
                                // Open lists refresh either way.
                                os::NotificationCenter::defaultCenter().post(kMessagePushNotification,
                                                                             QVariant::fromValue(message));
                            });
            // The picker closes as soon as the message is handed over, without waiting for the
            // outcome. It may have been destroyed while the alert was open, hence the test.
            if (picker)
                picker->dismissViewControllerAnimated(true);
        });
}
