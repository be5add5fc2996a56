/*
 * Runs the life cycle of the one IM manager, its login with back-off, and the filing of received
 * messages. A login asks the school for servers, hands them to the client and becomes its delegate
 * once connected; a failed connection arms a timer that logs in again. Messages then pass from the
 * delegate calls to the store's queue, where they are checked for duplicates, stored and tied to a
 * conversation, and the outcome returns to the main thread. Late replies are held off by a life
 * token and a login round, queued filing by a gate that the destructor closes.
 */
#include "TolvaneIM/TLMessageManager.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLSchoolAppData.h"
#include "Models/TLSiteData.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLCloudUpload.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLIMValues.h"
#include "TolvaneIM/TLIMSessionReset.h"
#include "TolvaneIM/TLIMStoreName.h"
#include "TolvaneIM/TLMessagePreview.h"
#include "os/foundation/DeviceIdentity.h"
#include "os/foundation/Dispatch.h"
#include "os/foundation/Locale.h"
#include "os/foundation/NotificationCenter.h"
#include "os/foundation/Paths.h"
#include "os/foundation/Timer.h"
#include "os/ui/SystemSound.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {


// The single slot that building, looking up and resetting the manager share. It has no lock, so
// these calls belong on one thread.
std::unique_ptr<TLMessageManager>& sharedSlot() {
    static std::unique_ptr<TLMessageManager> manager;
    return manager;
}

}  // namespace

// The contact lists start as empty snapshots, never as null pointers, so they can be read before
// firstUse() has loaded anything. The school apps start as "no list", which is not the same as an
// empty list.
TLMessageManager::TLMessageManager()
    : m_storeFileName(TLIMStoreFileName()), m_friends(std::make_shared<const Contacts>()),
      m_chatrooms(std::make_shared<const Contacts>()), m_courses(std::make_shared<const Contacts>()),
      m_schoolApps(std::make_shared<const std::optional<SchoolApps>>()), m_uploads(std::make_shared<TLCloudUpload>()) {}

TLMessageManager::~TLMessageManager() {
    {
        // A running filing holds this mutex, so the destructor waits for it to end; filings still
        // queued then find the gate closed and never touch the destroyed manager. The manager must
        // therefore not be destroyed from inside a filing, which would lock the same mutex twice.
        std::lock_guard<std::mutex> lock(m_filingGate->mutex);
        m_filingGate->closed = true;
    }
    if (m_retryTimer)
        m_retryTimer->cancel();
}

TLMessageManager* TLMessageManager::sharedManager() {
    if (!sharedSlot()) {
        // The slot is filled before firstUse() runs, so a call to sharedManager() made during the
        // loading finds this manager instead of building a second one.
        sharedSlot().reset(new TLMessageManager);
        TLIMRegisterSessionReset();
        sharedSlot()->firstUse();
    }
    return sharedSlot().get();
}

TLMessageManager* TLMessageManager::existingManager() { return sharedSlot().get(); }

void TLMessageManager::resetManager() {
    if (!sharedSlot())
        return;
    // Nothing of the old user's socket reaches the next manager.
    sharedSlot()->stopRetries();
    TLIMClient* client = TLIMClient::sharedClient();
    // The delegate is cleared only when it is this manager, and before the manager is destroyed,
    // so the client is not left with a dangling pointer to it.
    if (client->delegate() == sharedSlot().get())
        client->setDelegate(nullptr);
    sharedSlot().reset();
}

void TLMessageManager::firstUse() {
    // The store object follows the school and user too.
    if (TLIMDBManager::sharedManager()->databaseFileName() != m_storeFileName)
        TLIMDBManager::resetManager();
    TLIMDBManager* store = TLIMDBManager::sharedManager();
    store->setDatabasePath(store->databaseFilePathInDocuments());

    // A select that yields nothing counts as an empty list. The argument's type picks the overload
    // for contacts already in the store, so they are not written back.
    setFriendsData(store->selectContactById(QString(), QStringLiteral("user")).value_or(Contacts()));
    setChatroomsData(store->selectContactById(QString(), QStringLiteral("chatroom")).value_or(Contacts()));
    setCoursesData(store->selectContactById(QString(), QStringLiteral("course")).value_or(Contacts()));
    const QVariant cachedApps = TLDataCache::sharedCache()->cachedDataWithKey(TLMessageManager::kSchoolAppsCacheKey);
    // A valid cache entry counts as a list even when it is empty. Only a missing entry passes "no
    // list", which makes setSchoolAppsData() fetch one. Elements that cannot be turned back into
    // an app are skipped.
    if (cachedApps.isValid()) {
        SchoolApps apps;
        for (const QVariant& element : cachedApps.toList()) {
            if (auto app = TLSchoolAppData::fromArchivedValue(element))
                apps.append(std::move(app));
        }
        setSchoolAppsData(std::move(apps));
    } else {
        setSchoolAppsData(std::nullopt);
    }

    for (const char* folder : {"Image", "Audio"})
        os::paths::makePrivateDir(os::paths::cachesDir() + QLatin1Char('/') + QLatin1String(folder));
}

void TLMessageManager::onMain(std::function<void()> block) {
    if (os::isMainThread())
        block();
    else
        os::dispatchMain(std::move(block));
}

// --- the school's switch and sync

void TLMessageManager::schoolEnabledIM(std::function<void(bool enabled)> block) {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("setting/app_im"), TLConfig::sharedConfig()->userToken(), QVariantMap(), TLNetAPIClient::GET,
        [block = std::move(block)](QJsonValue result, std::optional<os::Error> error) {
            if (error) {
                // Without an answer the school is taken to have IM on; the
                // stored switch stays as it was.
                if (block)
                    block(true);
                return;
            }
            // "enabled" read as the server's flags are: true, a non-zero
            // number or a text such as "1".
            if (result.isObject())
                TLConfig::sharedConfig()->setIMEnabled(tl_catalog::flagMember(result, QStringLiteral("enabled")));
            // A reply that is not an object gets here with the switch untouched, so the block
            // receives the value stored earlier.
            if (block)
                block(TLConfig::sharedConfig()->IMEnabled());
        });
}

void TLMessageManager::imSync() {
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("im/sync"), TLConfig::sharedConfig()->userToken(), QVariantMap(), TLNetAPIClient::POST);
}

// --- login and connection

bool TLMessageManager::serverConnected() const { return TLIMClient::sharedClient()->getConnectionStatus() == 1; }

// The completion is kept before the request starts and is not cleared after use, so later retries
// report through it too.
void TLMessageManager::connectToIMServer(ConnectCompletion completion) {
    m_connectCompletion = std::move(completion);
    requestIMServerWithIgnore({});
}

void TLMessageManager::reportConnect(std::optional<os::Error> error) {
    // A copy: the completion may connect again and replace itself.
    if (ConnectCompletion completion = m_connectCompletion)
        completion(std::move(error));
}

// Cancelling the waiting retry first keeps a login started by hand from being followed by the
// timer's own.
void TLMessageManager::requestIMServerWithIgnore(const QStringList& ignoreServers) {
    if (m_retryTimer)
        m_retryTimer->cancel();
    const TLConfig* config = TLConfig::sharedConfig();
    os::DeviceIdentity& device = os::DeviceIdentity::shared();
    const QVariantMap params{
        {QStringLiteral("tag"), QStringLiteral("mobile")},
        {QStringLiteral("deviceKernel"), QStringLiteral("ios")},
        {QStringLiteral("deviceVersion"), device.systemVersion()},
        {QStringLiteral("deviceToken"), config->deviceToken().isNull() ? QString() : config->deviceToken()},
        {QStringLiteral("deviceName"), device.machine()},
        {QStringLiteral("ignoreServers"), ignoreServers.join(QLatin1Char(','))},
    };
    std::weak_ptr<int> alive = m_alive;
    const int round = m_loginRound;
    TLNetAPIClient::sharedClient()->newRequestJSONDataWithPath(
        QStringLiteral("im/me/login"), config->userToken(), params, TLNetAPIClient::POST,
        [this, alive, round](QJsonValue reply, std::optional<os::Error> error) {
            // The life token is tested first, because m_loginRound may not be read through a
            // destroyed manager. A login sent in round 0 and answered after a disconnect, which
            // makes the round 1, is dropped here.
            if (alive.expired() || round != m_loginRound)
                return;
            loginReplied(reply, std::move(error));
        });
}

void TLMessageManager::loginReplied(const QJsonValue& reply, std::optional<os::Error> error) {
    // A failed request goes to the completion and arms no retry here; the back-off serves failed
    // connections.
    if (error) {
        reportConnect(std::move(error));
        return;
    }
    const QJsonValue servers = reply.toObject().value(QStringLiteral("servers"));
    if (!servers.isObject())
        return;
    const QJsonObject serverMap = servers.toObject();
    QStringList addresses;
    // The map's values are the addresses to connect to. Its keys are what the school understands
    // in "ignoreServers", so they are kept for a retry.
    for (auto it = serverMap.begin(); it != serverMap.end(); ++it)
        addresses.append(it.value().toString());
    const QStringList keys = serverMap.keys();
    const std::shared_ptr<TLUserData>& user = TLConfig::sharedConfig()->userData();
    std::weak_ptr<int> alive = m_alive;
    const int round = m_loginRound;
    TLIMClient::sharedClient()->connectClientWithName(
        user ? user->nickname : QString(), addresses,
        [this, alive, round] {
            if (alive.expired() || round != m_loginRound)
                return;
            // Only an established connection resets the back-off; a login reply alone does not.
            // The manager becomes the delegate here, before the completion hears of the success.
            m_retryDelay = kFirstRetryDelay;
            TLIMClient::sharedClient()->setDelegate(this);
            reportConnect(std::nullopt);
        },
        [this, alive, round, keys](os::Error) {
            if (alive.expired() || round != m_loginRound)
                return;
            // The school is asked for other servers than these.
            scheduleRetry(keys);
        });
}

void TLMessageManager::scheduleRetry(QStringList ignoreServers) {
    // The current delay is taken before it is doubled, so successive failures wait 1, 2, 4, 8, 16,
    // 32 and then 60 seconds, as 64 is cut to the limit.
    const os::Duration delay = m_retryDelay;
    m_retryDelay = std::min(m_retryDelay * 2, kLongestRetryDelay);
    if (!m_retryTimer)
        m_retryTimer = os::Timer::create();
    std::weak_ptr<int> alive = m_alive;
    // The one timer is reused, so a newer failure replaces the waiting retry together with its
    // list of servers to ignore.
    m_retryTimer->setHandler([this, alive, ignoreServers = std::move(ignoreServers)] {
        if (!alive.expired())
            requestIMServerWithIgnore(ignoreServers);
    });
    m_retryTimer->arm(delay, delay, false);
}

void TLMessageManager::stopRetries() {
    // Cancelling the timer does not stop a request already sent; the new round makes its reply,
    // and any connection outcome tied to the old round, count for nothing.
    ++m_loginRound;
    m_retryDelay = kFirstRetryDelay;
    if (m_retryTimer) {
        m_retryTimer->cancel();
        m_retryTimer.reset();
    }
}

bool TLMessageManager::loginRetryPending() const { return m_retryTimer && m_retryTimer->isArmed(); }

// No server is ignored after a lost connection, and the wait follows the same back-off as failed
// connections.
void TLMessageManager::connectionFailed() { scheduleRetry({}); }

void TLMessageManager::disconnectIMServer() {
    stopRetries();
    TLIMClient* client = TLIMClient::sharedClient();
    // The delegate goes before the socket is closed, so that what the client reports while closing
    // does not reach this manager and start a retry.
    client->setDelegate(nullptr);
    client->disconnectClient();
}

void TLMessageManager::checkOfflineMessages(OfflineFinished block) {
    // Kept before asking, since the answer comes through offlineMessages(). The block stays in
    // place and runs for each batch delivered there.
    m_checkOfflineFinished = std::move(block);
    TLIMClient::sharedClient()->checkOfflineMessages();
}

// --- receiving

void TLMessageManager::onReceived(std::shared_ptr<TLMessage> message, Filed filed) {
    if (!message)
        return;
    std::weak_ptr<int> alive = m_alive;
    // The context is captured here, on the calling thread, and travels with the filing, which
    // itself runs on the store's queue.
    fileInOrder([this, alive, message, filed = std::move(filed), context = FilingContext::current()] {
        const Filing outcome = fileOnce(message, context);
        os::dispatchMain([alive, message, filed, outcome] {
            // Only a newly stored message is announced. The client is answered even when the
            // manager has gone meanwhile, and a message held already or dropped counts as dealt
            // with: just Failed gives false.
            if (outcome == Filing::Filed && !alive.expired())
                announce(message);
            if (filed)
                filed(outcome != Filing::Failed);
        });
    });
}

void TLMessageManager::announce(const std::shared_ptr<TLMessage>& message) {
    os::NotificationCenter::defaultCenter().post(kMessagePushNotification, QVariant::fromValue(message));
    const QStringList settings = TLConfig::sharedConfig()->notiSettings();
    // QStringList::value() gives an empty text past the end, so a short settings list means no
    // sound. The two settings are independent: "1", "0" plays the tone without vibrating.
    if (settings.value(0) == QLatin1String("1"))
        os::SystemSound::shared().play(os::SystemSound::kNewMessage);
    if (settings.value(1) == QLatin1String("1"))
        os::SystemSound::shared().play(os::SystemSound::kVibrate);
}

void TLMessageManager::offlineMessages(std::optional<QList<std::shared_ptr<TLMessage>>> messages, bool finished) {
    // A missing list is treated as an empty batch and still goes through the queue, so the
    // finished block runs behind all filing queued before it.
    const QList<std::shared_ptr<TLMessage>> batch = messages.value_or(QList<std::shared_ptr<TLMessage>>());
    std::weak_ptr<int> alive = m_alive;
    fileInOrder([this, alive, batch, finished, context = FilingContext::current()] {
        QStringList numbers;
        for (const std::shared_ptr<TLMessage>& message : batch)
            numbers.append(message->msgNo);
        TLIMDBManager::sharedManager()->inTransaction([&](TLIMDBManager& store) {
            // One look for the whole batch; the numbers it files join them.
            QSet<QString> held = store.selectExistingMessageNumbers(numbers).value_or(QSet<QString>());
            for (const std::shared_ptr<TLMessage>& message : batch) {
                // A message without a number cannot be recognised again and is always filed. With
                // 8 already held, a batch of 7, 8, 7 files the first 7 and skips the other two.
                if (!message->msgNo.isEmpty() && held.contains(message->msgNo))
                    continue;
                if (fileMessage(message, context))
                    held.insert(message->msgNo);
            }
            return true;
        });
        // The flag tells whether the batch brought messages, not whether any were new: a batch of
        // known numbers still gives true. Offline messages are not announced one by one.
        os::dispatchMain([this, alive, finished, hasMessages = !batch.isEmpty()] {
            if (alive.expired())
                return;
            if (OfflineFinished block = m_checkOfflineFinished)
                block(finished, hasMessages);
        });
    });
}

void TLMessageManager::fileInOrder(std::function<void()> filing) {
    // The queued block owns a share of the gate, so it can test it after the manager has gone. The
    // lock is held throughout the filing, which is what makes the destructor wait.
    std::shared_ptr<FilingGate> gate = m_filingGate;
    TLIMDBManager::sharedManager()->async([gate, filing = std::move(filing)] {
        std::lock_guard<std::mutex> lock(gate->mutex);
        if (!gate->closed)
            filing();
    });
}

TLMessageManager::Filing TLMessageManager::fileOnce(const std::shared_ptr<TLMessage>& message,
                                                    const FilingContext& context) {
    Filing outcome = Filing::Failed;
    // The check and the filing are one transaction on the store's queue:
    // nothing can file the same number between them. A write that fails
    // rolls it back whole.
    const bool committed = TLIMDBManager::sharedManager()->inTransaction([&](TLIMDBManager& store) {
        if (!message->msgNo.isEmpty() && store.isMessageExists(message->msgNo)) {
            outcome = Filing::Held;
            return true;
        }
        // A dropped message commits as well; fileMessage() turns it away before its first write,
        // so there is nothing to undo.
        outcome = fileMessage(message, context) ? Filing::Filed : Filing::Dropped;
        return true;
    });
    // The outcome is set before the commit, so a commit that fails must override it; otherwise a
    // lost message would be reported as filed.
    return committed ? outcome : Filing::Failed;
}

TLMessageManager::FilingContext TLMessageManager::FilingContext::current() {
    const std::shared_ptr<TLSiteData>& site = TLConfig::sharedConfig()->siteData();
    return FilingContext{site ? TLIMAbsoluteText(site->logo) : QString()};
}

bool TLMessageManager::messageReceiving(const std::shared_ptr<TLMessage>& message) {
    return fileOnce(message, FilingContext::current()) == Filing::Filed;
}

bool TLMessageManager::fileMessage(const std::shared_ptr<TLMessage>& message, const FilingContext& context) {
    const std::shared_ptr<TLMessageBody> body = message->messageBody();
    // Without a readable body both types stay null, and the message takes the last branch below,
    // like one from a person.
    const QString sourceType = body && body->source ? body->source->type : QString();
    const QString destinationType = body && body->destination ? body->destination->type : QString();
    if (sourceType == QLatin1String("course"))
        return false;

    const TLMessagePreview preview = body ? TLMessagePreviewOf(body->type, body->body)
                                          : TLMessagePreview{TLMessageBodyText(message->msg)};
    // Changed before the insert, so the row is stored under the "notice" conversation from the
    // start.
    if (preview.liveStartNotice) {
        message->fromName = os::locale::localizedString(QStringLiteral("通知中心"));
        message->convNo = QStringLiteral("notice");
    }
    message->content = preview.text;
    if (body)
        message->uId = body->uId;
    message->status = TLMessage::Received;
    TLIMDBManager* store = TLIMDBManager::sharedManager();
    store->insertMessage(*message);

    std::weak_ptr<int> alive = m_alive;
    // For a group the conversation's preview names the sender, as in "Ann: hello". The name is
    // added after the insert, which received the plain preview.
    if (TLIMIsGroupType(destinationType)) {
        message->content = QStringLiteral("%1: %2").arg(message->fromName, preview.text);
        message->avatar = chatroomAvatarPathById(
            body->destination->uId, destinationType, [this, alive, message](QString avatar) {
                if (!alive.expired())
                    fileConversationLate(message, avatar);
            });
        // Passing true for a received message makes the conversation point to its destination, the
        // group, and not to the person who wrote it. It still counts as unread, since that follows
        // from the status.
        generateConversationDataFromMessage(*message, true);
    } else if (sourceType == QLatin1String("global")) {
        // Reaching this branch means that body and source exist. A body sent as an object is
        // replaced by its JSON text before the row is rewritten below.
        if (message->msg.isObject())
            message->msg = body->jsonString();
        message->fromId = body->source->uId;
        message->fromName = os::locale::localizedString(QStringLiteral("网校公告"));
        // The type serves as the conversation number, so all announcements gather in one
        // conversation. The row was inserted with the sender's own values, hence the update that
        // follows.
        message->convNo = sourceType;
        message->avatar = context.siteLogo;
        store->updateMessage(*message);
        generateConversationDataFromMessage(*message, false);
    } else if (sourceType == QLatin1String("news")) {
        // News from every app shares the "news" conversation. An app not in the list leaves the
        // avatar null for this message; the look-up itself fetches the list again for later ones.
        const std::shared_ptr<TLSchoolAppData> app = schoolAppById(body->source->uId);
        message->avatar = app ? TLIMAbsoluteText(app->avatar) : QString();
        message->fromId = body->source->uId;
        message->fromName = os::locale::localizedString(QStringLiteral("资讯"));
        message->convNo = sourceType;
        store->updateMessage(*message);
        generateConversationDataFromMessage(*message, false);
    } else {
        // The sender "0" is never looked up and gets no avatar. For others a known avatar is used
        // at once, and an unknown one arrives later through the callback.
        if (message->fromId != QLatin1String("0")) {
            message->avatar = userAvatarPathById(message->fromId, [this, alive, message](QString avatar) {
                if (!alive.expired())
                    fileConversationLate(message, avatar);
            });
        }
        generateConversationDataFromMessage(*message, false);
    }
    return true;
}

// An avatar known only after its look-up goes to the message row and to
// the conversation alone: the conversation keeps its place and its unread
// count (the message was counted when it was filed). The read and the
// rewrite are one transaction, so an offline batch filed meanwhile cannot
// slip between them and lose its unread messages.
void TLMessageManager::fileConversationLate(const std::shared_ptr<TLMessage>& message, const QString& avatar) {
    message->avatar = avatar;
    TLIMDBManager::sharedManager()->inTransaction([&](TLIMDBManager& store) {
        store.updateMessage(*message);
        const auto conversations = store.selectConversationByNo(message->convNo);
        // When the conversation no longer exists the message row keeps its new avatar, and no
        // conversation is created for it.
        if (!conversations || conversations->isEmpty())
            return true;
        std::shared_ptr<TLConversation> conversation = conversations->first()->copy();
        conversation->avatar = avatar;
        return store.updateConversation(*conversation);
    });
}

void TLMessageManager::generateConversationDataFromMessage(const TLMessage& message, bool isSent) {
    TLIMDBManager* store = TLIMDBManager::sharedManager();
    // An existing conversation is only updated; its target and type are worked out below just
    // once, when it is first created. An empty number matches nothing and goes on to the insert.
    if (!message.convNo.isEmpty() && store->isConversationExists(message.convNo)) {
        store->updateConversationByMessage(message, isSent);
        return;
    }
    const std::shared_ptr<TLMessageBody> body = message.messageBody();
    const std::shared_ptr<TLMBTarget> target = body ? (isSent ? body->destination : body->source) : nullptr;
    QString targetType = target ? target->type : QString();

    TLConversation conversation;
    conversation.uid = message.uId;
    conversation.targetId = isSent ? message.toId : message.fromId;
    conversation.targetName = isSent ? message.toName : message.fromName;
    // For groups, news and announcements the identifier comes from the body's target and replaces
    // the one from the message. This test needs the original type, so it stands before "notice"
    // can overwrite it.
    if (target && (TLIMIsGroupType(targetType) || targetType == QLatin1String("news") ||
                   targetType == QLatin1String("global")))
        conversation.targetId = target->uId;
    if (message.convNo == QLatin1String("notice"))
        targetType = QStringLiteral("notice");
    // Without a number the type stands in for it, so a message of type "news" would open the
    // conversation "news".
    conversation.convNo = message.convNo.isEmpty() ? targetType : message.convNo;
    conversation.type = targetType;
    conversation.avatar = message.avatar;
    conversation.laterMsg = message.content;
    conversation.createdTime = message.time;
    conversation.updatedTime = message.time;
    // A new conversation starts with this message as its only unread one, or with none when the
    // message was sent or failed.
    conversation.unRead = message.status == TLMessage::Received ? 1 : 0;
    store->insertConversation(conversation);
}
