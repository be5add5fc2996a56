#pragma once

#include "Models/TLBaseModel.h"

#include <QString>
#include <QStringList>
#include <QUrl>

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
    QUrl smallAvatar;
    int sectionNumber = 0;

    static TLModelSchema buildModelSchema();
};
