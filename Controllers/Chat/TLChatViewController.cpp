// Opening a chat: the init forms, the conversation number, the view's
// set-up, appearing and disappearing, and the header's actions.
#include "Controllers/Chat/TLChatViewController.h"

#include "ChatKit/QVConfigurationHelper.h"
#include "Controllers/Chat/TLCInfoViewController.h"
#include "Controllers/Chat/V9TLCInfoViewController.h"
#include "Controllers/Common/TLHUDView.h"
#include "Controllers/Common/TLNotificationNames.h"
#include "Controllers/Common/routes/ExploreRoutes.h"
#include "Controllers/Common/routes/WebRoutes.h"
#include "Helpers/TLConfig.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLSchoolAppData.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLConversation.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLMessageManager.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Locale.h"
#include "os/foundation/UsageStatistics.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/Font.h"
#include "os/ui/Label.h"
#include "os/ui/NavigationController.h"
#include "os/ui/NavigationItem.h"

#include <QJsonObject>

#include <chrono>

namespace {

// Counted by both header actions, the user page and the class page, so the event alone does not
// tell them apart.
const QString kHeaderEvent = QStringLiteral("chatWindow_topRightCourseDetailsButton");
constexpr unsigned kPost = 1;

// Applied to stored numbers and to server replies alike. A JSON 0 also ends up here as "0",
// through textOf, and counts as missing.
bool isUsableNumber(const QString& number) { return !number.isEmpty() && number != QLatin1String("0"); }

// A reply's value as text (numbers written without a fraction).
QString textOf(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    // The fixed format keeps large numbers free of an exponent: 1234567 gives "1234567", where the
    // default format would give "1.23457e+06". The value passes through a double, so whole numbers
    // above 2^53 can lose their last digits.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'f', 0);
    // Null, booleans, objects and an absent key give a null string, which isUsableNumber then
    // rejects.
    return {};
}

QString textOrEmpty(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

// Hours since a time in seconds since 1970; 0 for a time to come.
double hoursSince(const QString& seconds) {
    // Wall-clock time is needed because the stored time is counted from 1970. Text that is not a
    // number converts to 0, so the result is the hours since 1970 and the conversation counts as
    // long out of date.
    const double now = std::chrono::duration<double>(os::clock::wallNow().time_since_epoch()).count();
    const double elapsed = now - seconds.toDouble();
    // 5400 seconds ago gives 1.5. A time ahead of the local clock gives 0, so it counts as just
    // updated.
    return elapsed > 0 ? elapsed / 3600.0 : 0.0;
}

TLConfig& config() { return *TLConfig::sharedConfig(); }

}  // namespace

// The public forms use the first generation's texts and pages; a subclass picks another through
// the protected forms. Only a pointer to the generation is kept, so that object must outlive the
// screen.
TLChatViewController::TLChatViewController(std::shared_ptr<TLConversation> conversation)
    : TLChatViewController(TLChatGeneration::first(), std::move(conversation)) {}
TLChatViewController::TLChatViewController(std::shared_ptr<TLUserData> user)
    : TLChatViewController(TLChatGeneration::first(), std::move(user)) {}
TLChatViewController::TLChatViewController(std::shared_ptr<TLSchoolAppData> schoolApp)
    : TLChatViewController(TLChatGeneration::first(), std::move(schoolApp)) {}
TLChatViewController::TLChatViewController(std::shared_ptr<TLChatRoomData> chatRoom)
    : TLChatViewController(TLChatGeneration::first(), std::move(chatRoom)) {}

TLChatViewController::TLChatViewController(const TLChatGeneration& generation,
                                           std::shared_ptr<TLConversation> conversation)
    : m_generation(&generation), m_conversation(std::move(conversation)) {
    // Must come before anything that sends a request: until it has run, weakSelf() is empty and a
    // callback made from it would drop its reply.
    setUpInit();
    openStoredConversation();
}

TLChatViewController::TLChatViewController(const TLChatGeneration& generation, std::shared_ptr<TLUserData> user)
    : m_generation(&generation), m_user(std::move(user)) {
    setUpInit();
    // With a null user the screen still opens, but without a number and with the group look, since
    // nothing is set.
    if (!m_user)
        return;
    // The number and the profile are requested independently, so neither reply may rely on the
    // other having arrived.
    requestConversationNoWithTarget(m_user->userIdentifier);
    fetchUserWhenIncomplete();
}

TLChatViewController::TLChatViewController(const TLChatGeneration& generation,
                                           std::shared_ptr<TLSchoolAppData> schoolApp)
    : m_generation(&generation), m_schoolApp(std::move(schoolApp)) {
    setUpInit();
    // A service account's code serves directly as the conversation number, so no request is made
    // and viewDidLoad can start the load at once.
    if (m_schoolApp)
        m_conversationNo = m_schoolApp->code;
}

TLChatViewController::TLChatViewController(const TLChatGeneration& generation,
                                           std::shared_ptr<TLChatRoomData> chatRoom)
    : m_generation(&generation), m_chatRoom(std::move(chatRoom)) {
    setUpInit();
    // The number comes later through conversationNoArrived; until then hasConversationNo() is
    // false.
    if (m_chatRoom)
        requestConversationNoWithTarget(m_chatRoom->chatRoomIdentifier, m_chatRoom->type);
}

TLChatViewController::~TLChatViewController() {
    *m_self = nullptr;
    // The player is shared between screens. Its delegate is cleared only if it is still this one,
    // so a screen that has taken over playback keeps its callbacks.
    QVAudioPlayerHelper* player = QVAudioPlayerHelper::shareInstance();
    if (player->delegate() == this)
        player->setDelegate(nullptr);
    // The observer blocks hold a plain `this`, so they must be gone before the screen is.
    for (const auto token : m_observers)
        os::NotificationCenter::defaultCenter().removeObserver(token);
}

void TLChatViewController::setUpInit() {
    // The shared pointer owns only a small cell holding the screen's address, not the screen
    // itself. Callbacks keep weak references to the cell, so a pending request never prolongs the
    // screen's life.
    m_self = std::make_shared<TLChatViewController*>(this);
    setAllowsSendFace(false);
}

// Returns a function and runs nothing yet. The reply handlers call the result on the spot, which
// is what lets their blocks capture locals by reference; a block kept for later, as in failAndPop,
// must not do so.
std::function<void()> TLChatViewController::whileAlive(Weak weak, std::function<void(TLChatViewController&)> block) {
    return [weak = std::move(weak), block = std::move(block)] {
        const auto self = weak.lock();
        // Both checks count: the cell may be gone, or still be there with its address already
        // cleared by the destructor.
        if (self && *self)
            block(**self);
    };
}

bool TLChatViewController::hasConversationNo() const { return isUsableNumber(m_conversationNo); }

// Turns a stored conversation into the model for its kind, so the rest of the screen need not know
// how it was opened. A type outside the three groups leaves user, service account and chat room
// all null, and the number empty.
void TLChatViewController::openStoredConversation() {
    if (!m_conversation)
        return;
    const TLConversation& c = *m_conversation;
    const QString& type = c.type;
    if (type == QLatin1String("friend") || type == QLatin1String("user") || type == QLatin1String("teacher")) {
        m_conversationNo = c.convNo;
        // The stored fields are laid out as the JSON the model parser takes, with the user nested
        // under "user". The conversation's type doubles as the role, and no profile request
        // follows on this path.
        const QJsonObject user{{QStringLiteral("id"), c.targetId},
                               {QStringLiteral("nickname"), c.targetName},
                               {QStringLiteral("mediumAvatar"), textOrEmpty(c.avatar)},
                               {QStringLiteral("userRoleType"), type}};
        m_user = TLUserData::modelFromJSON(QJsonObject{{QStringLiteral("user"), user}});
    } else if (type == QLatin1String("global") || type == QLatin1String("notice")) {
        m_conversationNo = c.convNo;
        m_schoolApp = TLSchoolAppData::modelFromJSON(QJsonObject{{QStringLiteral("id"), c.targetId},
                                                                 {QStringLiteral("name"), c.targetName},
                                                                 {QStringLiteral("avatar"), textOrEmpty(c.avatar)}});
    } else if (type == QLatin1String("classroom") || type == QLatin1String("course")) {
        // The stored number is reused only when there is a last message and the update is at most
        // an hour old: 1800 seconds ago is 0.5 hours and reuses it, 5400 seconds ago is 1.5 and
        // asks the server. Meanwhile m_conversationNo stays empty, so viewDidLoad keeps the input
        // off.
        if (!c.laterMsg.isEmpty() && hoursSince(c.updatedTime) <= kFreshGroupHours)
            m_conversationNo = c.convNo;
        else
            requestConversationNoWithTarget(c.targetId, type);
        m_chatRoom = TLChatRoomData::modelFromJSON(QJsonObject{{QStringLiteral("id"), c.targetId},
                                                               {QStringLiteral("type"), type},
                                                               {QStringLiteral("title"), c.targetName},
                                                               {QStringLiteral("picture"), textOrEmpty(c.avatar)}});
    }
}

// Needs a non-null m_user. It asks the server only when the nickname or the avatar is empty.
void TLChatViewController::fetchUserWhenIncomplete() {
    if (!m_user->nickname.isEmpty() && !m_user->mediumAvatar.isEmpty())
        return;
    TLUserData::requestUserDataByID(
        m_user->userIdentifier, [weak = weakSelf()](std::shared_ptr<TLUserData> user, std::optional<os::Error> error) {
            whileAlive(weak, [&](TLChatViewController& self) {
                if (user) {
                    // The whole user is replaced, not just the empty fields. If this happens
                    // before the view loads, viewDidLoad takes the title from the new user; if
                    // after, the next line updates it.
                    self.m_user = user;
                    self.setTitle(user->nickname);
                    return;
                }
                const QString text = self.m_generation->userFetchFailureText;
                // A reply can carry neither a user nor an error; a placeholder error then gives
                // the HUD something to show.
                const os::Error shown = error.value_or(os::Error(QStringLiteral("TLChatErrorDomain"), 0));
                self.failAndPop([&](std::function<void()> dismissed) {
                    if (text.isEmpty())
                        TLHUDView::sharedInstance()->showError(shown, std::move(dismissed));
                    else
                        TLHUDView::sharedInstance()->showErrorMessage(text, std::move(dismissed));
                });
            })();
        });
}

// One-to-one form: posts both members' ids and expects the number under "no". Own id 7 and user 12
// give "7,12".
void TLChatViewController::requestConversationNoWithTarget(const QString& userId) {
    const QString ownId = config().userData() ? config().userData()->userIdentifier : QString();
    const QVariantMap params{{QStringLiteral("memberIds"), QStringLiteral("%1,%2").arg(ownId, userId)}};
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("im/conversations"), config().userToken(), params, kPost,
        [weak = weakSelf()](QJsonValue result, std::optional<os::Error> error) {
            whileAlive(weak, [&](TLChatViewController& self) {
                // A reply that is not an object reads as an empty one, so the number comes out
                // empty and takes the failure path below, just as an error does.
                const QString number = error ? QString() : textOf(result.toObject().value(QStringLiteral("no")));
                if (isUsableNumber(number)) {
                    self.conversationNoArrived(number);
                    return;
                }
                const QString text = self.m_generation->conversationFailureText;
                self.failAndPop([&](std::function<void()> dismissed) {
                    // The server's error is shown only when the generation has no text of its own.
                    // A reply without a usable number and without an error has nothing to show, so
                    // it falls back to the generation's text or the common default.
                    if (error && text.isEmpty())
                        TLHUDView::sharedInstance()->showError(*error, std::move(dismissed));
                    else
                        TLHUDView::sharedInstance()->showErrorMessage(text.isEmpty() ? TLChatGeneration::kConversationFailureText : text,
                                                                      std::move(dismissed));
                });
            })();
        });
}

// Group form: posts the target's id and type and expects the number under "convNo", not "no" as in
// the one-to-one form.
void TLChatViewController::requestConversationNoWithTarget(const QString& targetId, const QString& type) {
    const QVariantMap params{{QStringLiteral("targetId"), targetId}, {QStringLiteral("targetType"), type}};
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("im/members"), config().userToken(), params, kPost,
        [weak = weakSelf(), type](QJsonValue result, std::optional<os::Error> error) {
            whileAlive(weak, [&](TLChatViewController& self) {
                if (error) {
                    // Only courses and classrooms report the failure and close the screen. For
                    // other types it passes silently and the screen stays open without a number.
                    if (type != QLatin1String("course") && type != QLatin1String("classroom"))
                        return;
                    // The generation decides between the "message" text the server put in the
                    // error's user info and the error itself.
                    const bool serverMessage = self.m_generation->membersFailureShowsServerMessage;
                    self.failAndPop([&](std::function<void()> dismissed) {
                        if (serverMessage)
                            TLHUDView::sharedInstance()->showErrorMessage(
                                error->userInfo().value(QStringLiteral("message")).toString(), std::move(dismissed));
                        else
                            TLHUDView::sharedInstance()->showError(*error, std::move(dismissed));
                    });
                    return;
                }
                const QJsonObject reply = result.toObject();
                if (reply.contains(QStringLiteral("convNo")))
                    self.conversationNoArrived(textOf(reply.value(QStringLiteral("convNo"))));
            })();
        });
}

// The number is set first so that it is in place when the load starts. The reply may come before
// the view exists: setInputInteractive then does nothing, and viewDidLoad finds the number and
// starts a load itself.
void TLChatViewController::conversationNoArrived(const QString& number) {
    m_conversationNo = number;
    setInputInteractive(true);
    startFullLoad();
}

void TLChatViewController::failAndPop(const std::function<void(std::function<void()> dismissed)>& show) {
    // `show` runs at once, so callers may capture by reference, but it has to hand `dismissed` on
    // to the HUD, or the screen never pops. If the screen is gone by the time the HUD closes, the
    // callback does nothing.
    show(whileAlive(weakSelf(), [](TLChatViewController& self) { self.popSelf(); }));
}

void TLChatViewController::popSelf() {
    os::NavigationController* navigation = navigationController();
    // The HUD closes some time after the failure. If the user has gone back or another page lies
    // on top by then, popping would remove the wrong page.
    if (navigation && navigation->topViewController() == this)
        navigation->popViewControllerAnimated(true);
}

void TLChatViewController::setInputInteractive(bool interactive) {
    if (messageInputView())
        messageInputView()->setUserInteractionEnabled(interactive);
}

void TLChatViewController::push(os::ViewController* page) {
    if (page && navigationController())
        navigationController()->pushViewController(page, true);
}

// --- the view

void TLChatViewController::viewDidLoad() {
    QVMessageTableViewController::viewDidLoad();
    setBackgroundColor(QColor::fromRgbF(246 / 255.0, 246 / 255.0, 246 / 255.0, 1.0));
    if (config().userData())
        setMessageSender(config().userData()->nickname);

    const QString strings = QVConfigurationHelper::kStringsTable;
    QStringList menu{os::locale::localizedString(QStringLiteral("copy"), strings)};
    // Forwarding is offered only with IM on; with IM off the input is disabled even when the
    // number is known.
    if (config().IMEnabled())
        menu.append(os::locale::localizedString(QStringLiteral("transpond"), strings));
    else
        setInputInteractive(false);
    QVConfigurationHelper::appearance()->setupPopMenuTitles(menu);

    // The service account is tested first and gets no input bar, header button or share menu,
    // which makes its list read-only.
    if (m_schoolApp) {
        messageInputView()->setHidden(true);
        setTitle(m_schoolApp->name);
    } else {
        // Anything that is not a user chat gets the group icon and action, including a screen
        // opened with a null model.
        const bool oneToOne = static_cast<bool>(m_user);
        os::Image icon = os::Image::named(oneToOne ? QStringLiteral("NavUserIcon") : QStringLiteral("NavGroupIcon"));
        auto* item = new os::BarButtonItem(icon, os::BarButtonItem::Style::Plain,
                                           [this, oneToOne](os::BarButtonItem*) {
                                               if (oneToOne)
                                                   showChatRoomUserInfo();
                                               else
                                                   showClassInfo();
                                           },
                                           this);
        if (!oneToOne && m_generation->tintsGroupIcon)
            item->setTintColor(QColor::fromRgbF(1.0, 114 / 255.0, 0.0, 1.0));
        navigationItem()->setRightBarButtonItem(item);

        // didSelecteShareMenuItem receives an item's index, so the order matters: 0 is the
        // picture, 1 the question and 2 the topic, the last two only in group chats.
        QList<QVShareMenuItem> items{{os::Image::named(QStringLiteral("MenuPic")), QStringLiteral("图片")}};
        if (m_chatRoom) {
            view()->addSubview(jumpButton());
            setTitle(m_chatRoom->title);
            items.append({os::Image::named(QStringLiteral("ChatItemQuestion")), QStringLiteral("问题")});
            items.append({os::Image::named(QStringLiteral("ChatItemTopic")), QStringLiteral("话题")});
        } else if (m_user) {
            setTitle(m_user->nickname);
        }
        setShareMenuItems(items);
    }

    os::NotificationCenter& center = os::NotificationCenter::defaultCenter();
    // Every token is kept in m_observers, which the destructor goes through to unregister them.
    m_observers.append(center.addObserver(TLMessageManager::kMessagePushNotification,
                                          [this](const os::Notification& n) { pushMessageParsing(n); }, this));
    // Both names share one handler; the notification is passed along so that loadMessages can tell
    // clearing from loading.
    for (const QString& name : {TLNotificationNames::kClearMessagesNotification, TLNotificationNames::kOfflineMessageNotification})
        m_observers.append(center.addObserver(name, [this](const os::Notification& n) { loadMessages(&n); }, this));

    // The number is already here for a service account, a stored number or an early reply.
    // Otherwise conversationNoArrived turns the input on and starts the load later.
    if (hasConversationNo())
        startFullLoad();
    else
        setInputInteractive(false);
    checkIM();
}

void TLChatViewController::viewWillAppear(bool animated) { QVMessageTableViewController::viewWillAppear(animated); }

void TLChatViewController::viewWillDisappear(bool animated) {
    QVMessageTableViewController::viewWillDisappear(animated);
    // Runs before the number check, so playback stops even in a chat that never got its number.
    QVAudioPlayerHelper::shareInstance()->stopAudio();
    if (!hasConversationNo())
        return;
    TLIMDBManager* store = TLIMDBManager::sharedManager();
    const auto stored = store->selectConversationByNo(m_conversationNo);
    // No stored conversation, or an empty result, leaves nothing to mark as read.
    if (stored && !stored->isEmpty()) {
        const auto first = stored->first();
        // The record is read afresh from the store, not taken from m_conversation, so writing it
        // back changes the unread count without restoring other fields to their values at opening.
        first->unRead = 0;
        store->updateConversation(*first);
    }
}

os::Button* TLChatViewController::jumpButton() {
    // The guarded pointer turns null if the button is destroyed, and the next call then makes a
    // new one.
    if (m_jumpButton)
        return m_jumpButton;
    auto* button = new os::Button(os::ButtonType::Custom);
    button->setBackgroundColor(QColor::fromRgbF(43 / 255.0, 51 / 255.0, 59 / 255.0, 0.4));
    // Flush with the right edge: a view 375 points wide puts the button at x = 293. The position
    // is worked out once, from the width at the time of creation.
    button->setFrame({view()->bounds().size.width - 82, 8, 82, 34});
    button->titleLabel()->setFont(os::fontWithName(QStringLiteral("PingFangSC-Regular"), 13));
    button->setTitleColor(Qt::white);
    const bool course = m_chatRoom && m_chatRoom->type == QLatin1String("course");
    button->setTitle(course ? QStringLiteral("前往课程") : QStringLiteral("前往班级"));
    // Half of the height of 34, which makes both ends full half circles.
    button->setCornerRadius(17);
    button->setMasksToBounds(true);
    button->addTarget([this](os::Control&) { jumpToDetailsView(); }, os::ControlEventTouchUpInside);
    m_jumpButton = button;
    return button;
}

void TLChatViewController::jumpToDetailsView() {
    if (!m_chatRoom)
        return;
    // The page comes from an installed factory, so this screen does not depend on its class;
    // without a factory the tap does nothing.
    const auto& make = ExploreRoutes::installed().makeThreadOrigin;
    // Every type other than "course" counts as a classroom, the same split as the button's title.
    const QString kind = m_chatRoom->type == QLatin1String("course") ? QStringLiteral("course") : QStringLiteral("classroom");
    if (make)
        push(make(kind, m_chatRoom->chatRoomIdentifier, m_generation->firstGenerationPages));
}

void TLChatViewController::showChatRoomUserInfo(const std::shared_ptr<TLMessage>& message) {
    os::UsageStatistics::current().event(kHeaderEvent);
    // The header button passes no message and so opens the chat partner; a given message opens its
    // sender, who may be someone else in a group.
    const QString userId = message ? message->fromId : (m_user ? m_user->userIdentifier : QString());
    WebRoutes::pushWebPage(navigationController(),
                              config().apiBaseURLString() + QStringLiteral("/mobile/main#/userinfo/%1").arg(userId));
}

void TLChatViewController::showClassInfo() {
    os::UsageStatistics::current().event(kHeaderEvent);
    const QString classId = m_chatRoom ? m_chatRoom->chatRoomIdentifier : QString();
    // 1 stands for a course, 0 for a classroom or no room at all.
    const int type = m_chatRoom && m_chatRoom->type == QLatin1String("course") ? 1 : 0;
    // The two page classes differ, so one branch is cast to the common base to give the
    // conditional a single type.
    os::ViewController* page = m_generation->firstGenerationPages
                                   ? static_cast<os::ViewController*>(new TLCInfoViewController(classId, type))
                                   : new V9TLCInfoViewController(classId, type);
    page->setHidesBottomBarWhenPushed(true);
    push(page);
}
