#pragma once

#include "Models/TLBaseModel.h"
#include "Models/TLVIPData.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The system's user. The mobile API sends the user object under "user"
// beside a top-level "token".
class TLUserData : public TLModel<TLUserData> {
public:
    QString userIdentifier;
    QString createdTime;
    QStringList roles;
    QString currentIp;
    QUrl mediumAvatar;
    QString type;
    QString title;
    QUrl largeAvatar;
    QString nickname;
    QString email;
    QString about;
    QUrl avatar;
    std::shared_ptr<TLVIPData> vip;
    QString weibo;
    QString setup;
    QString classProperty;
    QString company;
    QString indirectPromote;
    QString locked;
    QString payPasswordSalt;
    QString follower;
    QString consecutivePasswordErrorTimes;
    QString weixin;
    QString following;
    QString idcard;
    QString verifiedMobile;
    QString birthday;
    QString site;
    QString truename;
    QString payPassword;
    QString city;
    QString school;
    QString directPromote;
    QString iam;
    QString mobile;
    QString emailVerified;
    QString job;
    QString lockDeadline;
    QString promoteKey;
    QString lastPasswordFailTime;
    QString consum;
    QString gender;
    QString qq;
    QUrl uri;
    QString signature;
    QString userRoleType;
    QString token;
    QUrl smallAvatar;        // mapped by the teacher subclasses only
    int sectionNumber = 0;   // section index kept by the contact lists

    static TLModelSchema buildModelSchema();

    // A user from a bare user object (wrapped as {"user": object}).
    static std::shared_ptr<TLUserData> modelFromUserObject(const QJsonValue& object,
                                                            std::optional<os::Error>* error = nullptr);

    // A login reply is the user with its token. A reply without a "user"
    // object (or with one without an id) is a failed login: no user, no
    // token, an error whose "message" is the server's or "登录失败".
    using LoginCallback = std::function<void(std::shared_ptr<TLUserData> user, QString token,
                                             std::optional<os::Error> error)>;
    using Callback = std::function<void(std::shared_ptr<TLUserData> user, std::optional<os::Error> error)>;
    using ListCallback = std::function<void(QList<std::shared_ptr<TLUserData>> users,
                                            std::optional<os::Error> error)>;

    // Older API, no token, POST "User/login" with the caller's login form.
    static void loginParameters(const QVariantMap& params, LoginCallback callback = {});
    // Older API, no token, POST "User/regist" with the registration form.
    static void registParameters(const QVariantMap& params, LoginCallback callback = {});
    // REST, no token, POST "users/bind_login" with an outside platform's login data.
    static void bindOpenLoginParameters(const QVariantMap& params, LoginCallback callback = {});
    // Older API, no token, POST "User/getUserInfo" with "userId".
    static void requestUserDataByID(const QString& userId, Callback callback = {});
    // Older API, no token, GET "ClassRoom/getTeachers" (the pages send "classRoomId").
    static void requestClassroomTeachersParamters(const QVariantMap& params, ListCallback callback = {});
};
