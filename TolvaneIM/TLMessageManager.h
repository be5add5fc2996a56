#pragma once

#include "TolvaneIM/TLContact.h"
#include "TolvaneIM/TLConversationSendQueue.h"
#include "TolvaneIM/TLIMClient.h"
#include "TolvaneIM/TLMessage.h"
#include "TolvaneIM/TLMessageTarget.h"
#include "os/foundation/Clock.h"
#include "os/foundation/Error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TLSchoolAppData;
class TLChatRoomData;
class TLCourseData;
class TLUserData;
class TLCloudUpload;

namespace os {
class Timer;
class ViewController;
}  // namespace os

// The per-user, per-school IM hub: the school's IM switch, the IM login and
// the socket (it is TLIMClient's delegate while connected), the filing of
// every received message into the store and its conversation, sending,
// resending, the cloud upload of media files, forwarding through the
// contact picker, and the contact lists and avatar look-ups.
//
// Main thread, except filing: every received message, live or offline, is
// filed on the store's serial queue in the order it came (an offline batch
// as one store transaction), so rows follow arrival; a live message is
// announced on the main thread once filed. A number the store holds is
// never filed or announced again, whatever the client's seen numbers have
// forgotten. The contact lists are immutable snapshots replaced on the main
// thread; filing reads them and hands look-up misses (their requests) to
// the main thread.
//
// The operations live in TLMessageManager.cpp (life cycle, login,
// receiving), TLMessageManagerSending.cpp (sending, upload, forwarding) and
// TLMessageManagerContacts.cpp (contacts, school apps, avatars).
class TLMessageManager : public TLIMClientReceiveMessageDelegate {
public:
    using ConnectCompletion = std::function<void(std::optional<os::Error> error)>;
    using OfflineFinished = std::function<void(bool finished, bool hasMessages)>;
    using SendCallback = std::function<void(std::shared_ptr<TLMessage> message, std::optional<os::Error> error)>;
    using ResendCallback = std::function<void(std::optional<os::Error> error)>;
    using UploadCallback = std::function<void(QString address, std::optional<os::Error> error)>;
    using AvatarCallback = std::function<void(QString avatar)>;
    using Contacts = QList<TLContact>;
    using SchoolApps = QList<std::shared_ptr<TLSchoolAppData>>;

    // Posted on the main thread with the TLMessage (std::shared_ptr) as
    // object for every live message and every forward.
    static inline const QString kMessagePushNotification = QStringLiteral("MessagePush");
    // The data-cache key of the school apps.
    static inline const QString kSchoolAppsCacheKey = QStringLiteral("SchoolAppsCache");
    // Login retries wait 1 s, doubling up to 60 s; a success starts again at 1 s.
    static constexpr os::Duration kFirstRetryDelay = std::chrono::seconds(1);
    static constexpr os::Duration kLongestRetryDelay = std::chrono::seconds(60);

    // --- life cycle (TLMessageManager.cpp)

    // The manager; the first use after start or a reset opens the store of
    // the current school and user, loads the stored contacts and the cached
    // school apps and creates the caches' "Image" and "Audio" folders.
    static TLMessageManager* sharedManager();
    // The manager when one exists, without making one.
    static TLMessageManager* existingManager();
    // Drops the manager (its login retries stop); the next sharedManager()
    // builds one for the current user and school.
    static void resetManager();
    ~TLMessageManager() override;

    // The store file the manager uses: "<school API host>_<user id>.sqlite".
    const QString& storeFileName() const { return m_storeFileName; }

    // Asks the school whether IM is on (REST GET "setting/app_im" with the
    // user token). A JSON object reply sets TLConfig's IMEnabled from its
    // "enabled"; then the block (when given) gets TLConfig::IMEnabled()
    // after a reply, or true after a failed request (the switch unchanged).
    static void schoolEnabledIM(std::function<void(bool enabled)> block = {});
    // REST POST "im/sync" with the user token; the reply is not read.
    static void imSync();

    // --- login and connection

    // YES while the IM socket is open.
    bool serverConnected() const;
    // Keeps `completion` (it also gets the outcome of every later login of
    // this manager) and logs in: null once the socket is connected and
    // confirmed, or the login request's error.
    void connectToIMServer(ConnectCompletion completion);
    // One login attempt (REST POST "im/me/login") ignoring the given
    // server keys; connects to the servers of the reply. When every server
    // fails, the next attempt ignores that reply's keys, after the back-off.
    void requestIMServerWithIgnore(const QStringList& ignoreServers = {});
    // Stops receiving, closes the socket and stops pending login retries.
    void disconnectIMServer();
    // Asks for the messages that came while the user was away; the block
    // runs on the main thread once they are filed.
    void checkOfflineMessages(OfflineFinished block);

    const ConnectCompletion& connectCompletion() const { return m_connectCompletion; }
    const OfflineFinished& checkOfflineFinished() const { return m_checkOfflineFinished; }
    // The wait before the next login retry.
    os::Duration nextRetryDelay() const { return m_retryDelay; }
    // Whether a login retry waits for its time.
    bool loginRetryPending() const;

    // --- receiving

    // Stores and files one received message: status 2, the preview as
    // content, the conversation created or moved. False when the message
    // is dropped (a body whose source is a course group, or a number the
    // store holds) or the store refused it. Runs on the store's queue, behind the filing queued
    // before it, and returns when done.
    bool messageReceiving(const std::shared_ptr<TLMessage>& message);
    // Creates the message's conversation, or moves it to the top with the
    // message's name, avatar, preview, time and one more unread for a
    // received message.
    void generateConversationDataFromMessage(const TLMessage& message, bool isSent);

    // Files the message on the store's queue, announces it once filed, and
    // tells `filed` whether the store kept it (filed, held already or
    // dropped on purpose) once the filing committed or failed.
    void onReceived(std::shared_ptr<TLMessage> message, Filed filed) override;
    void offlineMessages(std::optional<QList<std::shared_ptr<TLMessage>>> messages, bool finished) override;
    void connectionFailed() override;

    // --- sending, upload and forwarding (TLMessageManagerSending.cpp)

    // Builds, stores (status 0) and files a message of `type` with `content`
    // to `toData` in conversation `convNo`, then sends it. An `uploadState`
    // (a failed upload) stores it as failed (1) and sends nothing. The
    // callback gets the message and the outcome; status 1 on an error, 0
    // without. Returns the message.
    // The sends of one conversation go out in the order their messages
    // were made: one made after a message still waiting for its content
    // waits behind it.
    std::shared_ptr<TLMessage> sendMessageType(const QString& type, const QString& content,
                                               const TLMessageTarget& toData, const QString& convNo,
                                               std::optional<os::Error> uploadState, SendCallback callback);
    // A message whose content comes later (a picture or voice file still
    // uploading): built, stored (status 0, `provisionalContent` as its
    // body) and filed now, so that the store holds it at its place from the
    // start; completeMessage() gives its content. Returns the message.
    std::shared_ptr<TLMessage> reserveMessageType(const QString& type, const QString& provisionalContent,
                                                  const TLMessageTarget& toData, const QString& convNo,
                                                  SendCallback callback);
    // The reserved message's content: stored at once; with an
    // `uploadState` the message is stored as failed (1) and reported now,
    // otherwise it is sent once every send of its conversation made before
    // it went out. False, doing nothing, for a message not reserved here
    // (the manager was reset since).
    bool completeMessage(const std::shared_ptr<TLMessage>& message, const QString& content,
                         std::optional<os::Error> uploadState);
    // Sends of `convNo` made and not handed to the socket yet.
    int waitingSendCount(const QString& convNo) const { return m_sendQueue.waitingCount(convNo); }
    // Sends a stored message's body again (same uId); status, store row and
    // conversation follow the outcome.
    void resendMessage(const std::shared_ptr<TLMessage>& message, const QString& convNo, ResendCallback callback);
    // Fills the source side (isSource, the record is the user) or the
    // destination side of a new message and its body from a record.
    static void fillMessage(TLMessage& message, TLMessageBody& body, const TLMessageTarget& target, bool isSource);

    // Puts a local picture or voice file into the maker's cloud: asks for
    // the addresses, renames the file to the readable address's last path
    // component, PUTs its bytes and confirms. The callback gets the readable
    // address, or the given path and an error on any failure.
    void uploadMediaFileToCloud(const QString& path, UploadCallback callback);

    // Forwards `content` as a message of `type` ("multi", ...): turns the
    // device to portrait and presents the contact picker; the pick asks for
    // confirmation and sends. `controller` is not used.
    void transpondMessageContent(const QString& content, const QString& type, os::ViewController* controller);
    // The confirmation over the picker: "确定" sends, dismisses the picker
    // and shows the outcome; "取消" keeps the picker.
    void transpondTo(const QString& name, const QString& convNo, const QString& type, const QString& content,
                     const TLMessageTarget& toData, os::ViewController* pickView);

    // The content and type of the latest forward started.
    struct Transpond {
        QString content;
        QString type;
    };
    const std::optional<Transpond>& lastTranspond() const { return m_lastTranspond; }

    // What the picker calls with the picked record and its conversation
    // number (null for a person).
    using ContactPicked = std::function<void(os::ViewController* picker, TLMessageTarget picked, QString convNo)>;
    // The chat screens install the picker (the IM knows no screen): a new
    // picker each time, calling `picked` on a pick. It outlives resets.
    using ContactPickerBlock = std::function<os::ViewController*(ContactPicked picked)>;
    static void setContactPickerBlock(ContactPickerBlock block);

    // --- contacts, school apps and avatars (TLMessageManagerContacts.cpp)

    // The store's contacts of type "user", "chatroom" and "course": a copy
    // of the current snapshot, safe on any thread.
    Contacts friendsData() const;
    Contacts chatroomsData() const;
    Contacts coursesData() const;
    // Users are written as contacts, then the list is read back from the
    // store; nothing or an empty list fetches "me/friends" ("limit" 10000).
    void setFriendsData(std::optional<QList<std::shared_ptr<TLUserData>>> users);
    // Contacts (the store's own): the list is only read back.
    void setFriendsData(const Contacts& storedContacts);
    // Rooms are written as contacts and the "chatroom" list read back;
    // nothing or an empty list fetches "me/chatrooms" ("limits" 10000) and
    // reads back both group lists.
    void setChatroomsData(std::optional<QList<std::shared_ptr<TLChatRoomData>>> rooms);
    void setChatroomsData(const Contacts& storedContacts);
    void setCoursesData(Contacts courses);
    // Writes the contact (same uid and type rewritten) and reads its list back.
    void updateContact(const TLContact& contact);

    static TLContact contactFromData(const TLUserData& user);
    static TLContact contactFromData(const TLChatRoomData& room);
    static TLContact contactFromData(const TLCourseData& course);

    // The list: null until it was read from the data cache or fetched.
    std::optional<SchoolApps> schoolAppsData() const;
    // A list (empty ones included) becomes the manager's list as given; no
    // list fetches it (REST "mobileschools/apps", "limit" "10000") and keeps
    // the reply in the data cache under "SchoolAppsCache".
    void setSchoolAppsData(std::optional<SchoolApps> apps);
    // The school app with that identifier, or null; a miss drops the list
    // and fetches it again (one fetch at a time), so that a later message
    // of that app finds it.
    std::shared_ptr<TLSchoolAppData> schoolAppById(const QString& appId);

    // The avatar of the user when known; otherwise null, the user is
    // fetched (on the main thread), the medium avatar goes to the callback
    // and the user becomes a contact.
    QString userAvatarPathById(const QString& userId, AvatarCallback callback = {});
    // The same for a "course" or "classroom" group; any other type: null,
    // nothing fetched.
    QString chatroomAvatarPathById(const QString& roomId, const QString& type, AvatarCallback callback = {});

private:
    TLMessageManager();
    void firstUse();

    // Login and receiving.
    void loginReplied(const QJsonValue& reply, std::optional<os::Error> error);
    void scheduleRetry(QStringList ignoreServers);
    void stopRetries();
    void reportConnect(std::optional<os::Error> error);
    void fileConversationLate(const std::shared_ptr<TLMessage>& message, const QString& avatar);
    // What filing reads of the configuration, taken on the main thread (the
    // configuration is not to be read from the offline batch's queue).
    struct FilingContext {
        QString siteLogo;  // the avatar of school announcements
        static FilingContext current();
    };
    // Queues `filing` on the store's queue behind all filing before it; it
    // does not run once the manager has gone.
    void fileInOrder(std::function<void()> filing);
    // How one received message's filing ended.
    enum class Filing {
        Filed,    // stored and committed
        Held,     // the store holds its number already
        Dropped,  // not one to store (a course group's)
        Failed,   // the store refused it: nothing of it was kept
    };
    // Files the message unless the store holds its number (on the store's queue).
    Filing fileOnce(const std::shared_ptr<TLMessage>& message, const FilingContext& context);
    bool fileMessage(const std::shared_ptr<TLMessage>& message, const FilingContext& context);
    // "MessagePush" and the sounds of a filed live message (main thread).
    static void announce(const std::shared_ptr<TLMessage>& message);

    // Contacts.
    std::shared_ptr<const Contacts> snapshot(const QString& type) const;
    void reloadContacts(const QString& type);
    void fetchFriends();
    void fetchChatrooms();
    template <typename Data>
    void keepContacts(const QList<std::shared_ptr<Data>>& records, const QStringList& types);
    void readBackOrFetch(const Contacts& storedContacts, const QString& type, void (TLMessageManager::*fetch)());
    template <typename Data, typename Request>
    void lookUpAvatar(Request request, QString (*avatarOf)(const Data&), AvatarCallback callback);

    // Runs `block` on the main thread now when called there, else later.
    static void onMain(std::function<void()> block);

    QString m_storeFileName;
    ConnectCompletion m_connectCompletion;
    OfflineFinished m_checkOfflineFinished;
    os::Duration m_retryDelay = kFirstRetryDelay;
    std::shared_ptr<os::Timer> m_retryTimer;
    // Bumped by disconnect and reset: login replies of an older round are
    // not acted on.
    int m_loginRound = 0;

    mutable std::mutex m_listsMutex;
    std::shared_ptr<const Contacts> m_friends;
    std::shared_ptr<const Contacts> m_chatrooms;
    std::shared_ptr<const Contacts> m_courses;
    std::shared_ptr<const std::optional<SchoolApps>> m_schoolApps;
    // A fetch of the school apps is under way: further misses wait for it.
    bool m_schoolAppsFetching = false;

    std::shared_ptr<TLCloudUpload> m_uploads;
    // The messages made and not sent yet, by uId, with their place in the
    // conversation's line.
    struct Reserved {
        TLConversationSendQueue::Ticket ticket = 0;
        std::shared_ptr<TLMessageBody> body;
        SendCallback callback;
    };
    QHash<QString, Reserved> m_reserved;
    TLConversationSendQueue m_sendQueue;
    std::optional<Transpond> m_lastTranspond;
    // Filing runs on the store's queue under this gate; the manager closes
    // it before it goes, so a message or batch is either filed whole before
    // or not at all.
    struct FilingGate {
        std::mutex mutex;
        bool closed = false;
    };
    std::shared_ptr<FilingGate> m_filingGate = std::make_shared<FilingGate>();
    // Replies that arrive after a reset find this expired and keep nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
