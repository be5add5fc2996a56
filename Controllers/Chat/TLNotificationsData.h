#pragma once

#include "Models/TLBaseModel.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// One friend notice: a user who started ("follow") or stopped following
// the receiving user.
class TLNoticeData : public TLModel<TLNoticeData> {
public:
    QString notiIdentifierid;  // "id"
    QString createdTime;       // "yyyy-MM-dd'T'HH:mm:ssZZZZ"
    QString type;
    QString myUserId;          // "userId": the receiving user
    QUrl avatar;               // "content.avatar"
    QString opration;          // "content.opration"
    QString userId;            // "content.userId": the user who acted
    QString userName;          // "content.userName"

    static TLModelSchema buildModelSchema();
};

class TLNotificationsData;
using TLNotificationsCallback = std::function<void(std::shared_ptr<TLNotificationsData>, std::optional<os::Error>)>;

// The notice list reply.
class TLNotificationsData : public TLModel<TLNotificationsData> {
public:
    QList<std::shared_ptr<TLNoticeData>> notisArray;  // "data"
    QString total;

    static TLModelSchema buildModelSchema();

    // REST GET "me/notifications" with the query: the whole reply as a
    // list model, or nothing and the error. Nothing runs without a callback.
    static void requestFriendsDataByParameters(const QVariantMap& params, const QString& userToken,
                                               TLNotificationsCallback callback);
};
