#pragma once

#include "TolvaneIM/TLContact.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TLSchoolAppData;
class TLChatRoomData;
class TLCourseData;
class TLUserData;

namespace os {
class ViewController;
}

// The per-user IM message manager.
//
// The IM socket client and the message store come with the IM client's own
// work; this manager keeps the singleton and its reset, the school's IM
// switch, the school apps and the avatars of contacts (kept in memory for
// the manager's life), and stands in for forwarding (see
// transpondMessageContent).
class TLMessageManager {
public:
    // The singleton; its first use stands for opening the IM store of the
    // school and user then configured.
    static TLMessageManager* sharedManager();
    // Drops the singleton; the next sharedManager() builds a manager for
    // the current school and user.
    static void resetManager();

    // The store file the manager uses: "<school API host>_<user id>.sqlite".
    const QString& storeFileName() const { return m_storeFileName; }

    // Asks the school whether IM is on (REST GET "setting/app_im" with the
    // user token). A JSON object reply sets TLConfig's IMEnabled from its
    // "enabled"; then the block (when given) gets TLConfig::IMEnabled()
    // after a reply, or true after a failed request (the switch unchanged).
    static void schoolEnabledIM(std::function<void(bool enabled)> block = {});

    // Stops taking messages from the IM socket and closes it.
    void disconnectIMServer();
    // Whether the IM socket is open (never, until the IM client exists).
    bool serverConnected() const { return m_serverConnected; }

    // The school app (service account) with that identifier from the
    // manager's list, or null. A miss drops the list and fetches it again,
    // so that a later message of that app finds it.
    std::shared_ptr<TLSchoolAppData> schoolAppById(const QString& appId);
    // The list: null until it was read from the data cache or fetched.
    const std::optional<QList<std::shared_ptr<TLSchoolAppData>>>& schoolAppsData();
    // A list (empty ones included) becomes the manager's list as given; no
    // list fetches it (REST "mobileschools/apps", "limit" "10000") and keeps
    // the reply in the data cache under "SchoolAppsCache".
    void setSchoolAppsData(std::optional<QList<std::shared_ptr<TLSchoolAppData>>> apps);

    // The avatar of the course ("course") or classroom ("classroom") group
    // with that identifier when it is known; otherwise a null text, and the
    // group is fetched: its picture goes to the callback and the group is
    // kept. Any other type: null, nothing fetched.
    QString chatroomAvatarPathById(const QString& roomId, const QString& type,
                                   std::function<void(QString)> callback = {});
    // The avatar of the user with that identifier when known; otherwise a
    // null text, the user is fetched, the medium avatar goes to the callback
    // and the user is kept as a contact.
    QString userAvatarPathById(const QString& userId, std::function<void(QString)> callback = {});

    // Contacts known to the manager by type ("user", "chatroom", "course").
    const QList<TLContact>& friendsData() const { return m_friends; }
    const QList<TLContact>& chatroomsData() const { return m_chatrooms; }
    const QList<TLContact>& coursesData() const { return m_courses; }
    // Adds a contact or replaces the one with the same uid and type.
    void updateContact(const TLContact& contact);
    static TLContact contactFromData(const TLUserData& user);
    static TLContact contactFromData(const TLChatRoomData& room);
    static TLContact contactFromData(const TLCourseData& course);

    // The contact picker that forwarding presents: a new screen each time.
    // The chat screens install it (the IM knows no screen); it outlives
    // resets of the manager.
    using ContactPickerBlock = std::function<os::ViewController*()>;
    static void setContactPickerBlock(ContactPickerBlock block);

    // Forwards `content` (JSON text) as a message of `type` ("multi", ...):
    // turns the device to portrait and presents the contact picker in a
    // navigation container over the key window's front-most presented
    // screen. `controller` is not used. Sending needs the IM client, which
    // is not built: the picker is a placeholder and the content and type are
    // recorded (lastTranspond()).
    void transpondMessageContent(const QString& content, const QString& type, os::ViewController* controller);
    struct Transpond {
        QString content;
        QString type;
    };
    const std::optional<Transpond>& lastTranspond() const { return m_lastTranspond; }

private:
    TLMessageManager();
    QList<TLContact>* contactsOfType(const QString& type);
    void loadSchoolAppsFromCacheOnce();

    QString m_storeFileName;
    bool m_serverConnected = false;
    bool m_schoolAppsCacheRead = false;
    std::optional<QList<std::shared_ptr<TLSchoolAppData>>> m_schoolApps;
    QList<TLContact> m_friends;
    QList<TLContact> m_chatrooms;
    QList<TLContact> m_courses;
    std::optional<Transpond> m_lastTranspond;
    // Replies that arrive after a reset find this expired and keep nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
