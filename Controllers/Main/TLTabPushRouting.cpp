// Push routing of the root tab controllers: a tapped push notification
// ("JumpToMessage") opens the conversation, thread, news or live lesson
// page its IM message names, on the explore tab's stack.
#include "Controllers/Main/TLRootTabViewController.h"

#include "Controllers/Chat/TLSNewsViewController.h"
#include "Controllers/Thread/TLQuestionData.h"
#include "Controllers/Thread/TLQuestionViewController.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLTools.h"
#include "Models/TLSchoolAppData.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLIMRecordValues.h"
#include "TolvaneIM/TLMBTarget.h"
#include "TolvaneIM/TLMessage.h"
#include "TolvaneIM/TLMessageBody.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/ui/NavigationController.h"
#include "os/ui/View.h"

#include <QJsonObject>
#include <QPointer>

namespace {

// These texts are compared with target and conversation types, and the news, global and notice
// ones also serve as conversation numbers. "live_start" is different: it is compared with the
// payload's own "type".
const QString kNews = QStringLiteral("news");
const QString kGlobal = QStringLiteral("global");
const QString kNotice = QStringLiteral("notice");
const QString kUser = QStringLiteral("user");
const QString kCourse = QStringLiteral("course");
const QString kClassroom = QStringLiteral("classroom");
const QString kLiveStart = QStringLiteral("live_start");

// A missing target gives an empty text, which equals none of the type constants, so the routing
// below falls through without a null check at each use.
QString typeOf(const std::shared_ptr<TLMBTarget>& target) { return target ? target->type : QString(); }
QString idOf(const std::shared_ptr<TLMBTarget>& target) { return target ? target->uId : QString(); }

// The push payload: the body's "body" as a dictionary, or its UTF-8 JSON
// text parsed into one; anything else is no payload.
std::optional<QJsonObject> payloadOf(const std::shared_ptr<TLMessageBody>& body) {
    // A message without a body has no payload, and payloadText then answers with an empty text for
    // every key.
    return body ? tl_im_values::objectOrObjectText(body->body) : std::nullopt;
}

// A payload value as text: identifiers come as text or as numbers.
QString payloadText(const std::optional<QJsonObject>& payload, const QString& key) {
    if (!payload)
        return {};
    const QJsonValue value = payload->value(key);
    if (value.isString())
        return value.toString();
    // Seventeen significant digits keep whole-number identifiers out of exponent form: 12345678
    // becomes "12345678", where the default precision of 6 would give "1.23457e+07". Values that
    // are neither text nor number, and absent keys, give an empty text.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

void pushHidingBottomBar(os::NavigationController* stack, os::ViewController* page, bool animated) {
    page->setHidesBottomBarWhenPushed(true);
    stack->pushViewController(page, animated);
}

}  // namespace

// Checks whether the push can be routed now, clears the way on the explore tab, then picks a page
// from the payload type or the conversation type. A push without content, without a logged-in user
// or without a selected navigation container is dropped and not stored.
void TLRootTabViewController::gotoMessageView(const os::Notification& notification) {
    const auto content = notification.userInfo.constFind(QStringLiteral("content"));
    if (content == notification.userInfo.constEnd() || !content->isValid() || content->isNull())
        return;
    // Pushes are for the logged-in user only; no login page is shown.
    if (TLTools::shouldLoginFirstByPresentingView(false))
        return;
    auto* selected = qobject_cast<os::NavigationController*>(selectedViewController());
    if (!selected)
        return;
    // The selected tab serves only to tell whether the controller is on screen; the page itself
    // opens on tab 0. view() is asked only once the view is known to be loaded.
    if (!selected->isViewLoaded() || !selected->view()->window()) {
        // Routed when the controller comes on screen; a newer push wins.
        m_pushNotification = notification;
        return;
    }

    setSelectedIndex(0);
    os::NavigationController* stack = navigationControllerAt(0);
    if (!stack)
        return;
    // The new page then lies directly on the explore root, so going back leads there and not to a
    // page left from earlier. This happens before the message is read, so content that is no
    // message still leaves the user on the explore root.
    if (stack->viewControllers().size() > 1)
        stack->popToRootViewControllerAnimated(false);

    const std::shared_ptr<TLMessage> message =
        TLMessage::modelObjectWithDictionary(QJsonValue::fromVariant(*content));
    // From here the push counts as handled, whether or not a page opens. The returns above leave a
    // waiting push in place, and the next viewDidAppear tries it again.
    m_pushNotification.reset();
    // A "content" that is not a message names nothing to open.
    if (!message)
        return;
    const std::shared_ptr<TLConversation> conversation = conversationOfMessage(*message);
    const std::shared_ptr<TLMessageBody> body = message->messageBody();
    const std::optional<QJsonObject> payload = payloadOf(body);
    const QString payloadType = payloadText(payload, QStringLiteral("type"));
    // Overrides whatever type the message's targets gave, so that openConversationPage takes its
    // notice branch, the one that also opens the lesson page.
    if (payloadType == kLiveStart) {
        conversation->type = kNotice;
        conversation->convNo = kNotice;
        conversation->targetName = QStringLiteral("通知中心");
    }
    // Matches any type containing the word, for example "new_question". Dereferencing the payload
    // is sound here, because without one payloadType is empty and cannot match.
    if (payloadType.contains(QStringLiteral("question"))) {
        openThreadPage(typeOf(body ? body->source : nullptr), *payload, stack);
        return;
    }
    openConversationPage(conversation, *message, payload, stack);
}

// Starts from the destination and lets a news or global source replace it. With a source of type
// "news" and id "7", the result has type "news", targetId "7" and convNo "news", whatever the
// destination was.
std::shared_ptr<TLConversation> TLRootTabViewController::conversationOfMessage(const TLMessage& message) const {
    const std::shared_ptr<TLMessageBody> body = message.messageBody();
    const std::shared_ptr<TLMBTarget> destination = body ? body->destination : nullptr;
    const std::shared_ptr<TLMBTarget> source = body ? body->source : nullptr;
    auto conversation = std::make_shared<TLConversation>();
    conversation->convNo = message.convNo;
    conversation->type = typeOf(destination);
    conversation->targetId = idOf(destination);
    conversation->targetName = message.toName;
    conversation->unRead = 1;
    const QString sourceType = typeOf(source);
    if (sourceType == kNews || sourceType == kGlobal) {
        conversation->type = sourceType;
        conversation->targetId = idOf(source);
        conversation->convNo = sourceType;
        // An unknown school app leaves the avatar empty. A news conversation keeps the message's
        // toName as its name; only the global one gets a fixed title.
        const std::shared_ptr<TLSchoolAppData> app = TLMessageManager::sharedManager()->schoolAppById(idOf(source));
        conversation->avatar = app ? app->avatar.toString(QUrl::FullyEncoded) : QString();
        if (sourceType == kGlobal)
            conversation->targetName = QStringLiteral("网校公告");
    }
    return conversation;
}

void TLRootTabViewController::openThreadPage(const QString& sourceType, const QJsonObject& payload,
                                             os::NavigationController* stack) {
    const QString token = TLConfig::sharedConfig()->userToken();
    // The thread arrives through a callback, by which time the container may be gone; the QPointer
    // turns null in that case and the callback does nothing.
    QPointer<os::NavigationController> target(stack);
    auto open = [target](const QString& questionType) {
        return [target, questionType](std::shared_ptr<TLQuestionData> thread, std::optional<os::Error>) {
            // A thread that fails to load opens nothing.
            if (!thread || !target)
                return;
            pushHidingBottomBar(target, new TLQuestionViewController(questionType, thread), true);
        };
    };
    const std::optional<QJsonObject> values(payload);
    // The course request needs both the course and the thread id, the classroom request only the
    // thread id. Any other source type requests nothing, so the user stays on the explore root.
    if (sourceType == kCourse) {
        const QVariantMap params{{QStringLiteral("courseId"), payloadText(values, QStringLiteral("courseId"))},
                                 {QStringLiteral("threadId"), payloadText(values, QStringLiteral("threadId"))}};
        TLQuestionData::requestThreadDataWithParams(params, token, open(kCourse));
    } else if (sourceType == kClassroom) {
        TLQuestionData::requestClassThreadDataWithUserToken(token, payloadText(values, QStringLiteral("threadId")),
                                                            open(kClassroom));
    }
}

void TLRootTabViewController::openConversationPage(const std::shared_ptr<TLConversation>& conversation,
                                                   const TLMessage& message,
                                                   const std::optional<QJsonObject>& payload,
                                                   os::NavigationController* stack) {
    const std::shared_ptr<TLMessageBody> body = message.messageBody();
    const QString type = conversation->type;
    TLMessageManager* manager = TLMessageManager::sharedManager();
    if (type == kClassroom || type == kCourse) {
        conversation->avatar = manager->chatroomAvatarPathById(idOf(body ? body->destination : nullptr), type);
    } else if (type == kUser) {
        // In a one-to-one chat the other party is the sender, while conversationOfMessage filled
        // in the destination. For a message from user 5 to user 9, targetId changes from "9" to
        // "5", and the name changes from toName to fromName.
        conversation->targetId = idOf(body ? body->source : nullptr);
        conversation->targetName = message.fromName;
        conversation->avatar = manager->userAvatarPathById(message.fromId);
    }

    if (type == kUser || type == kClassroom || type == kGlobal) {
        pushHidingBottomBar(stack, m_generation.makeChatPage(conversation), true);
    } else if (type == kNotice) {
        // Pushed without animation because a live lesson page may follow at once with its own;
        // going back from the lesson then shows the notice conversation.
        stack->pushViewController(m_generation.makeChatPage(conversation), false);
        if (payloadText(payload, QStringLiteral("type")) == kLiveStart)
            stack->pushViewController(m_generation.makeLiveLessonPage(payloadText(payload, QStringLiteral("courseId")),
                                                                      payloadText(payload, QStringLiteral("lessonId"))),
                                      true);
    } else if (type == kCourse) {
        // A course message whose body type is "push" opens no page, while one without a body still
        // opens the chat.
        if (!body || body->type != QStringLiteral("push"))
            pushHidingBottomBar(stack, m_generation.makeChatPage(conversation), true);
    } else if (type == kNews) {
        // The news page is built from the school app, so an id the manager does not know opens
        // nothing. A conversation type that matches no branch also ends here without a page.
        if (const std::shared_ptr<TLSchoolAppData> app = manager->schoolAppById(conversation->targetId))
            pushHidingBottomBar(stack, new TLSNewsViewController(app), true);
    }
}
