// The message manager's contact lists, school apps and avatar look-ups.

#include "TolvaneIM/TLMessageManager.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Models/TLCourseData.h"
#include "Models/TLSchoolAppData.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLFriendsData.h"
#include "TolvaneIM/TLIMDBManager.h"
#include "TolvaneIM/TLIMValues.h"

#include <QVariantList>

namespace {

// Keeps the contact lists and the school-app list in memory as immutable shared snapshots and
// answers avatar look-ups from them. A writer builds a new list first and swaps the pointer under
// m_listsMutex, so a reader holding an older snapshot is undisturbed. Contact records go to the
// store first and the list in memory is then read back from it; setCoursesData alone replaces just
// the memory. A look-up that misses in a handled type returns a null string at once, starts a
// fetch and passes the avatar to a callback later. Replies test a weak m_alive before they touch
// the manager.
const QString kContactTypeUser = QStringLiteral("user");
const QString kContactTypeChatroom = QStringLiteral("chatroom");
const QString kContactTypeCourse = QStringLiteral("course");

// Returns a copy, not a pointer: callers pass a dereferenced temporary snapshot, which may be
// freed once that expression ends. The first match wins if a uid occurs twice.
std::optional<TLContact> findContact(const QList<TLContact>& contacts, const QString& uid) {
    for (const TLContact& contact : contacts) {
        if (contact.uid == uid)
            return contact;
    }
    return std::nullopt;
}

// A known contact's avatar is never null (null means "being fetched").
QString knownAvatar(const TLContact& contact) {
    // The literal is empty but not null. Both values are isEmpty(), so a caller must test isNull()
    // to tell a miss from a contact without an avatar.
    return contact.avatar.isNull() ? QStringLiteral("") : contact.avatar;
}

}  // namespace

// --- the lists

std::shared_ptr<const TLMessageManager::Contacts> TLMessageManager::snapshot(const QString& type) const {
    std::lock_guard<std::mutex> lock(m_listsMutex);
    if (type == kContactTypeUser)
        return m_friends;
    if (type == kContactTypeChatroom)
        return m_chatrooms;
    // A type other than user and chatroom reads the courses here, whereas reloadContacts stores
    // nothing for an unknown type.
    return m_courses;
}

// The temporary shared pointer keeps the list alive while it is copied, so the copying needs no
// lock.
TLMessageManager::Contacts TLMessageManager::friendsData() const { return *snapshot(kContactTypeUser); }
TLMessageManager::Contacts TLMessageManager::chatroomsData() const { return *snapshot(kContactTypeChatroom); }
TLMessageManager::Contacts TLMessageManager::coursesData() const { return *snapshot(kContactTypeCourse); }

// Replaces the list of `type` with the store's contacts of that type.
void TLMessageManager::reloadContacts(const QString& type) {
    // The store is read before the lock is taken, so readers don't wait for the query. A select
    // without a result counts as an empty list.
    auto contacts = std::make_shared<const Contacts>(
        TLIMDBManager::sharedManager()->selectContactById(QString(), type).value_or(Contacts()));
    std::lock_guard<std::mutex> lock(m_listsMutex);
    if (type == kContactTypeUser)
        m_friends = std::move(contacts);
    else if (type == kContactTypeChatroom)
        m_chatrooms = std::move(contacts);
    else if (type == kContactTypeCourse)
        m_courses = std::move(contacts);
}

// The contact's own type picks the list to reload, so it must be one of the three known types for
// the change to show in memory.
void TLMessageManager::updateContact(const TLContact& contact) {
    TLIMDBManager::sharedManager()->updateContact(&contact);
    reloadContacts(contact.type);
}

// Writes each record as a contact of the store (same uid and type rewritten),
// then reads the lists of `types` back.
template <typename Data>
void TLMessageManager::keepContacts(const QList<std::shared_ptr<Data>>& records, const QStringList& types) {
    // All records are written before a list is read back: 300 friends mean 300 writes but one
    // reload. Null records are skipped.
    for (const std::shared_ptr<Data>& record : records) {
        if (record) {
            const TLContact contact = contactFromData(*record);
            TLIMDBManager::sharedManager()->updateContact(&contact);
        }
    }
    for (const QString& type : types)
        reloadContacts(type);
}

// Contacts the store already holds are only read back; none fetch the list.
void TLMessageManager::readBackOrFetch(const Contacts& storedContacts, const QString& type,
                                       void (TLMessageManager::*fetch)()) {
    // The stored contacts only decide between the two ways. Their entries are not used, because
    // reloadContacts reads the list from the store again.
    if (storedContacts.isEmpty())
        return (this->*fetch)();
    reloadContacts(type);
}

// No value and an empty list are treated alike, so passing an empty list starts a fetch and does
// not clear the friends.
void TLMessageManager::setFriendsData(std::optional<QList<std::shared_ptr<TLUserData>>> users) {
    if (!users || users->isEmpty())
        return fetchFriends();
    keepContacts(*users, {kContactTypeUser});
}

void TLMessageManager::setFriendsData(const Contacts& storedContacts) {
    readBackOrFetch(storedContacts, kContactTypeUser, &TLMessageManager::fetchFriends);
}

void TLMessageManager::fetchFriends() {
    TLFriendsData::requestFriendsDataByParameters(
        {{QStringLiteral("limit"), QStringLiteral("10000")}}, TLConfig::sharedConfig()->userToken(),
        [this, alive = std::weak_ptr<int>(m_alive)](std::shared_ptr<TLFriendsData> friends,
                                                    std::optional<os::Error> error) {
            // On an error the list stays as it was. keepContacts only writes the records it gets,
            // so a friend absent from the reply is not removed here.
            if (!error && friends && !alive.expired())
                keepContacts(friends->friendsArray, {kContactTypeUser});
        });
}

void TLMessageManager::setChatroomsData(std::optional<QList<std::shared_ptr<TLChatRoomData>>> rooms) {
    if (!rooms || rooms->isEmpty())
        return fetchChatrooms();
    keepContacts(*rooms, {kContactTypeChatroom});
}

void TLMessageManager::setChatroomsData(const Contacts& storedContacts) {
    readBackOrFetch(storedContacts, kContactTypeChatroom, &TLMessageManager::fetchChatrooms);
}

void TLMessageManager::fetchChatrooms() {
    // The school's chat-room list takes "limits", not "limit"; it holds
    // the course groups too.
    TLChatRoomData::requestchatRoomsDataByParameters(
        {{QStringLiteral("limits"), QStringLiteral("10000")}}, TLConfig::sharedConfig()->userToken(),
        [this, alive = std::weak_ptr<int>(m_alive)](std::optional<QList<std::shared_ptr<TLChatRoomData>>> rooms,
                                                    std::optional<os::Error> error) {
            // One reply fills both lists: contactFromData files each room as a course or a
            // chatroom by its type, so both have to be read back.
            if (!error && rooms && !alive.expired())
                keepContacts(*rooms, {kContactTypeChatroom, kContactTypeCourse});
        });
}

// Nothing is written to the store, so the next reload of the course type replaces this list with
// the stored one. An empty list is kept as given and starts no fetch, unlike in the friend and
// chat-room setters.
void TLMessageManager::setCoursesData(Contacts courses) {
    auto contacts = std::make_shared<const Contacts>(std::move(courses));
    std::lock_guard<std::mutex> lock(m_listsMutex);
    m_courses = std::move(contacts);
}

// The initialiser is positional, so its order must match TLContact's fields. The fourth holds the
// conversation id for rooms and courses and stays null for a user.
TLContact TLMessageManager::contactFromData(const TLUserData& user) {
    return TLContact{user.userIdentifier, user.nickname, kContactTypeUser, QString(), TLIMAbsoluteText(user.mediumAvatar),
                     user.about};
}

TLContact TLMessageManager::contactFromData(const TLChatRoomData& room) {
    // middlePicture is used only if picture is empty: "" and "m.png" give "m.png".
    const QString avatar = room.picture.isEmpty() ? room.middlePicture : room.picture;
    // Everything but a course becomes a chatroom, so a room of type "classroom" is stored as
    // "chatroom". The classroom look-up searches the chatroom list for that reason.
    const QString type = room.type == kContactTypeCourse ? kContactTypeCourse : kContactTypeChatroom;
    return TLContact{room.chatRoomIdentifier, room.title, type, room.conversationId, avatar, QString()};
}

TLContact TLMessageManager::contactFromData(const TLCourseData& course) {
    return TLContact{course.courseId, course.title, kContactTypeCourse, course.conversationId,
                     TLIMAbsoluteText(course.middlePicture), QString()};
}

// --- school apps

std::optional<TLMessageManager::SchoolApps> TLMessageManager::schoolAppsData() const {
    // An optional without a value means the list was reset and not fetched yet; an empty list with
    // a value is a real answer.
    std::lock_guard<std::mutex> lock(m_listsMutex);
    return *m_schoolApps;
}

// A given list is stored as it is. Without one, the current list is dropped and fetched again,
// with at most one such fetch under way at a time.
void TLMessageManager::setSchoolAppsData(std::optional<SchoolApps> apps) {
    if (apps) {
        auto list = std::make_shared<const std::optional<SchoolApps>>(std::move(apps));
        std::lock_guard<std::mutex> lock(m_listsMutex);
        m_schoolApps = std::move(list);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_listsMutex);
        m_schoolApps = std::make_shared<const std::optional<SchoolApps>>();
        // The fetch under way brings the list.
        if (m_schoolAppsFetching)
            return;
        // The flag is tested and set under the same lock, so two threads resetting together can't
        // both start a fetch.
        m_schoolAppsFetching = true;
    }
    std::weak_ptr<int> alive = m_alive;
    // The manager may be gone before this runs on the main thread, and again before the reply
    // comes, so each step tests alive itself.
    onMain([this, alive] {
        if (alive.expired())
            return;
        TLSchoolAppData::requestFriendsDataByParameters(
            {{QStringLiteral("limit"), QStringLiteral("10000")}},
            [this, alive](QList<std::shared_ptr<TLSchoolAppData>> fetched, std::optional<os::Error> error) {
                if (alive.expired())
                    return;
                {
                    std::lock_guard<std::mutex> lock(m_listsMutex);
                    // Cleared before the error test, so that after a failed fetch the next reset
                    // can try again.
                    m_schoolAppsFetching = false;
                }
                if (error)
                    return;
                QVariantList archived;
                // The archive has to be built before `fetched` is moved into the new list below.
                for (const auto& app : fetched)
                    archived.append(TLSchoolAppData::archivedValue(app));
                TLDataCache::sharedCache()->cacheData(archived, TLMessageManager::kSchoolAppsCacheKey, [] {});
                auto list = std::make_shared<const std::optional<SchoolApps>>(std::move(fetched));
                std::lock_guard<std::mutex> lock(m_listsMutex);
                m_schoolApps = std::move(list);
            });
    });
}

// Both a missing list and an unknown id count as a miss: the list is dropped, a fetch starts and
// nullptr is returned. No callback reports the result, so the caller has to ask again.
std::shared_ptr<TLSchoolAppData> TLMessageManager::schoolAppById(const QString& appId) {
    std::shared_ptr<const std::optional<SchoolApps>> apps;
    {
        std::lock_guard<std::mutex> lock(m_listsMutex);
        // Holding the pointer allows the search to run unlocked. The lock must also be released
        // before setSchoolAppsData, which takes the same non-recursive mutex and would otherwise
        // deadlock.
        apps = m_schoolApps;
    }
    if (*apps) {
        for (const auto& app : **apps) {
            if (app && app->appIdentifierid == appId)
                return app;
        }
    }
    setSchoolAppsData(std::nullopt);
    return nullptr;
}

// --- avatars

// Fetches the record of a look-up miss on the main thread: `request` starts
// the fetch with its completion. The record's avatar (`avatarOf`) goes to the
// callback, and the record becomes a contact while the manager lives.
template <typename Data, typename Request>
void TLMessageManager::lookUpAvatar(Request request, QString (*avatarOf)(const Data&), AvatarCallback callback) {
    std::weak_ptr<int> alive = m_alive;
    // `mutable` lets the captured request and callback be changed and moved on instead of copied.
    onMain([this, alive, request = std::move(request), avatarOf, callback = std::move(callback)]() mutable {
        request([this, alive, avatarOf, callback = std::move(callback)](std::shared_ptr<Data> record,
                                                                        std::optional<os::Error>) {
            // The error is ignored and the record alone decides. Without one the callback is not
            // called.
            if (!record)
                return;
            // This runs even when the manager is gone, so a callback that uses the manager must
            // test for that itself.
            if (callback)
                callback(avatarOf(*record));
            if (!alive.expired())
                updateContact(contactFromData(*record));
        });
    });
}

// There are three outcomes: an avatar, an empty string for a known user without one, and null
// while the record is fetched. The callback is used only in the last case; a hit never calls it.
QString TLMessageManager::userAvatarPathById(const QString& userId, AvatarCallback callback) {
    if (const std::optional<TLContact> known = findContact(*snapshot(kContactTypeUser), userId))
        return knownAvatar(*known);
    lookUpAvatar<TLUserData>(
        [userId](TLUserData::Callback reply) { TLUserData::requestUserDataByID(userId, std::move(reply)); },
        [](const TLUserData& user) { return TLIMAbsoluteText(user.mediumAvatar); }, std::move(callback));
    return QString();
}

QString TLMessageManager::chatroomAvatarPathById(const QString& roomId, const QString& type,
                                                 AvatarCallback callback) {
    if (type == QLatin1String("course")) {
        if (const std::optional<TLContact> known = findContact(*snapshot(kContactTypeCourse), roomId))
            return knownAvatar(*known);
        lookUpAvatar<TLCourseData>(
            [roomId](TLCourseData::CourseCallback reply) {
                TLCourseData::requestCourseDataById(roomId, TLConfig::sharedConfig()->userToken(), std::move(reply));
            },
            [](const TLCourseData& course) { return TLIMAbsoluteText(course.middlePicture); }, std::move(callback));
        return QString();
    }
    if (type == QLatin1String("classroom")) {
        if (const std::optional<TLContact> known = findContact(*snapshot(kContactTypeChatroom), roomId))
            return knownAvatar(*known);
        lookUpAvatar<TLChatRoomData>(
            [roomId](TLChatRoomData::Callback reply) {
                TLChatRoomData::requestchatroomDataByID(roomId, TLConfig::sharedConfig()->userToken(),
                                                        std::move(reply));
            },
            [](const TLChatRoomData& room) { return room.middlePicture.isEmpty() ? room.picture : room.middlePicture; },
            std::move(callback));
        return QString();
    }
    // Types other than the two above have no look-up: the result is null, nothing is fetched and
    // the callback is never called.
    return QString();
}
