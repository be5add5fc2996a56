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

const QString kContactTypeUser = QStringLiteral("user");
const QString kContactTypeChatroom = QStringLiteral("chatroom");
const QString kContactTypeCourse = QStringLiteral("course");

std::optional<TLContact> findContact(const QList<TLContact>& contacts, const QString& uid) {
    for (const TLContact& contact : contacts) {
        if (contact.uid == uid)
            return contact;
    }
    return std::nullopt;
}

// A known contact's avatar is never null (null means "being fetched").
QString knownAvatar(const TLContact& contact) {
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
    return m_courses;
}

TLMessageManager::Contacts TLMessageManager::friendsData() const { return *snapshot(kContactTypeUser); }
TLMessageManager::Contacts TLMessageManager::chatroomsData() const { return *snapshot(kContactTypeChatroom); }
TLMessageManager::Contacts TLMessageManager::coursesData() const { return *snapshot(kContactTypeCourse); }

// Replaces the list of `type` with the store's contacts of that type.
void TLMessageManager::reloadContacts(const QString& type) {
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

void TLMessageManager::updateContact(const TLContact& contact) {
    TLIMDBManager::sharedManager()->updateContact(&contact);
    reloadContacts(contact.type);
}

void TLMessageManager::setFriendsData(std::optional<QList<std::shared_ptr<TLUserData>>> users) {
    if (!users || users->isEmpty()) {
        fetchFriends();
        return;
    }
    for (const std::shared_ptr<TLUserData>& user : std::as_const(*users)) {
        if (user) {
            const TLContact contact = contactFromData(*user);
            TLIMDBManager::sharedManager()->updateContact(&contact);
        }
    }
    reloadContacts(kContactTypeUser);
}

void TLMessageManager::setFriendsData(const Contacts& storedContacts) {
    if (storedContacts.isEmpty()) {
        fetchFriends();
        return;
    }
    reloadContacts(kContactTypeUser);
}

void TLMessageManager::fetchFriends() {
    std::weak_ptr<int> alive = m_alive;
    TLFriendsData::requestFriendsDataByParameters(
        {{QStringLiteral("limit"), QStringLiteral("10000")}}, TLConfig::sharedConfig()->userToken(),
        [this, alive](std::shared_ptr<TLFriendsData> friends, std::optional<os::Error> error) {
            if (error || !friends || alive.expired())
                return;
            for (const std::shared_ptr<TLUserData>& user : std::as_const(friends->friendsArray)) {
                if (user) {
                    const TLContact contact = contactFromData(*user);
                    TLIMDBManager::sharedManager()->updateContact(&contact);
                }
            }
            reloadContacts(kContactTypeUser);
        });
}

void TLMessageManager::setChatroomsData(std::optional<QList<std::shared_ptr<TLChatRoomData>>> rooms) {
    if (!rooms || rooms->isEmpty()) {
        fetchChatrooms();
        return;
    }
    for (const std::shared_ptr<TLChatRoomData>& room : std::as_const(*rooms)) {
        if (room) {
            const TLContact contact = contactFromData(*room);
            TLIMDBManager::sharedManager()->updateContact(&contact);
        }
    }
    reloadContacts(kContactTypeChatroom);
}

void TLMessageManager::setChatroomsData(const Contacts& storedContacts) {
    if (storedContacts.isEmpty()) {
        fetchChatrooms();
        return;
    }
    reloadContacts(kContactTypeChatroom);
}

void TLMessageManager::fetchChatrooms() {
    std::weak_ptr<int> alive = m_alive;
    // The school's chat-room list takes "limits", not "limit".
    TLChatRoomData::requestchatRoomsDataByParameters(
        {{QStringLiteral("limits"), QStringLiteral("10000")}}, TLConfig::sharedConfig()->userToken(),
        [this, alive](std::optional<QList<std::shared_ptr<TLChatRoomData>>> rooms, std::optional<os::Error> error) {
            if (error || !rooms || alive.expired())
                return;
            for (const std::shared_ptr<TLChatRoomData>& room : std::as_const(*rooms)) {
                if (room) {
                    const TLContact contact = contactFromData(*room);
                    TLIMDBManager::sharedManager()->updateContact(&contact);
                }
            }
            reloadContacts(kContactTypeChatroom);
            reloadContacts(kContactTypeCourse);
        });
}

void TLMessageManager::setCoursesData(Contacts courses) {
    auto contacts = std::make_shared<const Contacts>(std::move(courses));
    std::lock_guard<std::mutex> lock(m_listsMutex);
    m_courses = std::move(contacts);
}

TLContact TLMessageManager::contactFromData(const TLUserData& user) {
    return TLContact{user.userIdentifier, user.nickname, kContactTypeUser, QString(), TLIMAbsoluteText(user.mediumAvatar),
                     user.about};
}

TLContact TLMessageManager::contactFromData(const TLChatRoomData& room) {
    const QString avatar = room.picture.isEmpty() ? room.middlePicture : room.picture;
    const QString type = room.type == kContactTypeCourse ? kContactTypeCourse : kContactTypeChatroom;
    return TLContact{room.chatRoomIdentifier, room.title, type, room.conversationId, avatar, QString()};
}

TLContact TLMessageManager::contactFromData(const TLCourseData& course) {
    return TLContact{course.courseId, course.title, kContactTypeCourse, course.conversationId,
                     TLIMAbsoluteText(course.middlePicture), QString()};
}

// --- school apps

std::optional<TLMessageManager::SchoolApps> TLMessageManager::schoolAppsData() const {
    std::lock_guard<std::mutex> lock(m_listsMutex);
    return *m_schoolApps;
}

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
    }
    std::weak_ptr<int> alive = m_alive;
    onMain([this, alive] {
        if (alive.expired())
            return;
        TLSchoolAppData::requestFriendsDataByParameters(
            {{QStringLiteral("limit"), QStringLiteral("10000")}},
            [this, alive](QList<std::shared_ptr<TLSchoolAppData>> fetched, std::optional<os::Error> error) {
                if (error || alive.expired())
                    return;
                QVariantList archived;
                for (const auto& app : fetched)
                    archived.append(TLSchoolAppData::archivedValue(app));
                TLDataCache::sharedCache()->cacheData(archived, TLMessageManager::kSchoolAppsCacheKey, [] {});
                auto list = std::make_shared<const std::optional<SchoolApps>>(std::move(fetched));
                std::lock_guard<std::mutex> lock(m_listsMutex);
                m_schoolApps = std::move(list);
            });
    });
}

std::shared_ptr<TLSchoolAppData> TLMessageManager::schoolAppById(const QString& appId) {
    std::shared_ptr<const std::optional<SchoolApps>> apps;
    {
        std::lock_guard<std::mutex> lock(m_listsMutex);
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

QString TLMessageManager::userAvatarPathById(const QString& userId, AvatarCallback callback) {
    if (const std::optional<TLContact> known = findContact(*snapshot(kContactTypeUser), userId))
        return knownAvatar(*known);
    std::weak_ptr<int> alive = m_alive;
    onMain([this, alive, userId, callback = std::move(callback)]() mutable {
        TLUserData::requestUserDataByID(
            userId, [this, alive, callback = std::move(callback)](std::shared_ptr<TLUserData> user,
                                                                   std::optional<os::Error>) {
                if (!user)
                    return;
                if (callback)
                    callback(TLIMAbsoluteText(user->mediumAvatar));
                if (!alive.expired())
                    updateContact(contactFromData(*user));
            });
    });
    return QString();
}

QString TLMessageManager::chatroomAvatarPathById(const QString& roomId, const QString& type,
                                                 AvatarCallback callback) {
    std::weak_ptr<int> alive = m_alive;
    if (type == QLatin1String("course")) {
        if (const std::optional<TLContact> known = findContact(*snapshot(kContactTypeCourse), roomId))
            return knownAvatar(*known);
        onMain([this, alive, roomId, callback = std::move(callback)]() mutable {
            TLCourseData::requestCourseDataById(
                roomId, TLConfig::sharedConfig()->userToken(),
                [this, alive, callback = std::move(callback)](std::shared_ptr<TLCourseData> course,
                                                              std::optional<os::Error>) {
                    if (!course)
                        return;
                    if (callback)
                        callback(TLIMAbsoluteText(course->middlePicture));
                    if (!alive.expired())
                        updateContact(contactFromData(*course));
                });
        });
        return QString();
    }
    if (type == QLatin1String("classroom")) {
        if (const std::optional<TLContact> known = findContact(*snapshot(kContactTypeChatroom), roomId))
            return knownAvatar(*known);
        onMain([this, alive, roomId, callback = std::move(callback)]() mutable {
            TLChatRoomData::requestchatroomDataByID(
                roomId, TLConfig::sharedConfig()->userToken(),
                [this, alive, callback = std::move(callback)](std::shared_ptr<TLChatRoomData> room,
                                                              std::optional<os::Error>) {
                    if (!room)
                        return;
                    if (callback)
                        callback(room->middlePicture.isEmpty() ? room->picture : room->middlePicture);
                    if (!alive.expired())
                        updateContact(contactFromData(*room));
                });
        });
        return QString();
    }
    return QString();
}
