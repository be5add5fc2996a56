#include "TolvaneIM/TLMessageManager.h"

#include "Helpers/TLConfig.h"
#include "Helpers/TLDataCache.h"
#include "Helpers/TLKeyWindowHost.h"
#include "Helpers/TLNetAPIClient.h"
#include "Models/TLCatalogReplies.h"
#include "Models/TLCourseData.h"
#include "Models/TLSchoolAppData.h"
#include "Models/TLUserData.h"
#include "TolvaneIM/TLChatRoomData.h"
#include "TolvaneIM/TLIMSessionReset.h"
#include "TolvaneIM/TLIMStoreName.h"
#include "os/ui/DeviceOrientation.h"
#include "os/ui/NavigationController.h"

#include <QJsonObject>
#include <QVariantList>

namespace {

const QString kSchoolAppsCacheKey = QStringLiteral("SchoolAppsCache");
const QString kContactTypeUser = QStringLiteral("user");
const QString kContactTypeChatroom = QStringLiteral("chatroom");
const QString kContactTypeCourse = QStringLiteral("course");

std::unique_ptr<TLMessageManager>& sharedSlot() {
    static std::unique_ptr<TLMessageManager> manager;
    return manager;
}

const TLContact* findContact(const QList<TLContact>& contacts, const QString& uid) {
    for (const TLContact& contact : contacts) {
        if (contact.uid == uid)
            return &contact;
    }
    return nullptr;
}

// A cached list of school apps as the data cache gives it back.
std::optional<QList<std::shared_ptr<TLSchoolAppData>>> schoolAppsFromCache(const QVariant& cached) {
    if (!cached.isValid())
        return std::nullopt;
    QList<std::shared_ptr<TLSchoolAppData>> apps;
    for (const QVariant& element : cached.toList()) {
        if (auto app = TLSchoolAppData::fromArchivedValue(element))
            apps.append(std::move(app));
    }
    return apps;
}

}  // namespace

TLMessageManager::TLMessageManager() : m_storeFileName(TLIMStoreFileName()) {}

TLMessageManager* TLMessageManager::sharedManager() {
    if (!sharedSlot()) {
        sharedSlot().reset(new TLMessageManager);
        TLIMRegisterSessionReset();
    }
    return sharedSlot().get();
}

void TLMessageManager::resetManager() { sharedSlot().reset(); }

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
            if (block)
                block(TLConfig::sharedConfig()->IMEnabled());
        });
}

void TLMessageManager::disconnectIMServer() {
    // No IM socket client exists yet: nothing delivers messages to the
    // manager after this.
    m_serverConnected = false;
}

void TLMessageManager::loadSchoolAppsFromCacheOnce() {
    if (m_schoolAppsCacheRead)
        return;
    m_schoolAppsCacheRead = true;
    if (!m_schoolApps)
        m_schoolApps = schoolAppsFromCache(TLDataCache::sharedCache()->cachedDataWithKey(kSchoolAppsCacheKey));
}

const std::optional<QList<std::shared_ptr<TLSchoolAppData>>>& TLMessageManager::schoolAppsData() {
    loadSchoolAppsFromCacheOnce();
    return m_schoolApps;
}

void TLMessageManager::setSchoolAppsData(std::optional<QList<std::shared_ptr<TLSchoolAppData>>> apps) {
    m_schoolAppsCacheRead = true;
    if (apps) {
        m_schoolApps = std::move(apps);
        return;
    }
    m_schoolApps.reset();
    std::weak_ptr<int> alive = m_alive;
    TLSchoolAppData::requestFriendsDataByParameters(
        {{QStringLiteral("limit"), QStringLiteral("10000")}},
        [this, alive](QList<std::shared_ptr<TLSchoolAppData>> fetched, std::optional<os::Error> error) {
            if (error || alive.expired())
                return;
            QVariantList archived;
            for (const auto& app : fetched)
                archived.append(TLSchoolAppData::archivedValue(app));
            TLDataCache::sharedCache()->cacheData(archived, kSchoolAppsCacheKey, [] {});
            m_schoolApps = std::move(fetched);
        });
}

std::shared_ptr<TLSchoolAppData> TLMessageManager::schoolAppById(const QString& appId) {
    loadSchoolAppsFromCacheOnce();
    if (m_schoolApps) {
        for (const auto& app : *m_schoolApps) {
            if (app && app->appIdentifierid == appId)
                return app;
        }
    }
    setSchoolAppsData(std::nullopt);
    return nullptr;
}

QList<TLContact>* TLMessageManager::contactsOfType(const QString& type) {
    if (type == kContactTypeUser)
        return &m_friends;
    if (type == kContactTypeChatroom)
        return &m_chatrooms;
    if (type == kContactTypeCourse)
        return &m_courses;
    return nullptr;
}

void TLMessageManager::updateContact(const TLContact& contact) {
    QList<TLContact>* contacts = contactsOfType(contact.type);
    if (!contacts)
        return;
    // The lists are replaced as a whole, never changed under a reader.
    QList<TLContact> updated = *contacts;
    for (TLContact& existing : updated) {
        if (existing.uid == contact.uid) {
            existing = contact;
            *contacts = updated;
            return;
        }
    }
    updated.append(contact);
    *contacts = updated;
}

TLContact TLMessageManager::contactFromData(const TLUserData& user) {
    return TLContact{user.userIdentifier, user.nickname, kContactTypeUser, QString(), user.mediumAvatar.toString(),
                     user.about};
}

TLContact TLMessageManager::contactFromData(const TLChatRoomData& room) {
    const QString avatar = room.picture.isEmpty() ? room.middlePicture : room.picture;
    const QString type = room.type == kContactTypeCourse ? kContactTypeCourse : kContactTypeChatroom;
    return TLContact{room.chatRoomIdentifier, room.title, type, room.conversationId, avatar, QString()};
}

TLContact TLMessageManager::contactFromData(const TLCourseData& course) {
    return TLContact{course.courseId, course.title, kContactTypeCourse, course.conversationId,
                     course.middlePicture.toString(), QString()};
}

QString TLMessageManager::userAvatarPathById(const QString& userId, std::function<void(QString)> callback) {
    if (const TLContact* known = findContact(m_friends, userId))
        return known->avatar;
    std::weak_ptr<int> alive = m_alive;
    TLUserData::requestUserDataByID(
        userId, [this, alive, callback = std::move(callback)](std::shared_ptr<TLUserData> user,
                                                               std::optional<os::Error>) {
            if (!user)
                return;
            if (callback)
                callback(user->mediumAvatar.toString());
            if (!alive.expired())
                updateContact(contactFromData(*user));
        });
    return QString();
}

QString TLMessageManager::chatroomAvatarPathById(const QString& roomId, const QString& type,
                                                 std::function<void(QString)> callback) {
    const QString userToken = TLConfig::sharedConfig()->userToken();
    std::weak_ptr<int> alive = m_alive;
    if (type == QLatin1String("course")) {
        if (const TLContact* known = findContact(m_courses, roomId))
            return known->avatar;
        TLCourseData::requestCourseDataById(
            roomId, userToken,
            [this, alive, callback = std::move(callback)](std::shared_ptr<TLCourseData> course,
                                                          std::optional<os::Error>) {
                if (!course)
                    return;
                if (callback)
                    callback(course->middlePicture.toString());
                if (!alive.expired())
                    updateContact(contactFromData(*course));
            });
        return QString();
    }
    if (type == QLatin1String("classroom")) {
        if (const TLContact* known = findContact(m_chatrooms, roomId))
            return known->avatar;
        TLChatRoomData::requestchatroomDataByID(
            roomId, userToken,
            [this, alive, callback = std::move(callback)](std::shared_ptr<TLChatRoomData> room,
                                                          std::optional<os::Error>) {
                if (!room)
                    return;
                if (callback)
                    callback(room->middlePicture.isEmpty() ? room->picture : room->middlePicture);
                if (!alive.expired())
                    updateContact(contactFromData(*room));
            });
        return QString();
    }
    return QString();
}

namespace {
TLMessageManager::ContactPickerBlock& contactPickerBlock() {
    static TLMessageManager::ContactPickerBlock block;
    return block;
}
}  // namespace

void TLMessageManager::setContactPickerBlock(ContactPickerBlock block) { contactPickerBlock() = std::move(block); }

void TLMessageManager::transpondMessageContent(const QString& content, const QString& type,
                                               os::ViewController* controller) {
    (void)controller;
    os::DeviceOrientationSource& device = os::DeviceOrientationSource::current();
    if (device.respondsToOrientationSetter())
        device.setOrientation(os::DeviceOrientation::Portrait);
    m_lastTranspond = Transpond{content, type};
    os::ViewController* host = TLKeyWindowPresentationHost();
    if (!host)
        return;
    if (!contactPickerBlock()) {
        qWarning("TLMessageManager: no contact picker to forward with");
        return;
    }
    host->presentViewController(new os::NavigationController(contactPickerBlock()()), true);
}
