#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// A course or classroom group of the IM side, mapped from the school's
// chat-room lists (and from a classroom's detail).
class TLChatRoomData : public TLModel<TLChatRoomData> {
public:
    QString chatRoomIdentifier;  // "id"
    QString conversationId;      // "convNo"
    QString type;                // "course" or "classroom"
    QString title;
    QString picture;
    QString about;
    QJsonArray assistantIds;
    QString auditorNum;
    QString buyable;
    QString categoryId;
    QString courseNum;
    QString createdTime;
    QString descript;  // "description"
    QString headTeacherId;
    QString hitNum;
    QString income;
    QString largePicture;
    QString lessonNum;
    QString maxRate;
    QString middlePicture;
    QString noteNum;
    QString orgCode;
    QString orgId;
    QString postNum;
    QString price;
    QString isPrivate;  // "private"
    QString rating;
    QString ratingNum;
    QString recommended;
    QString recommendedSeq;
    QString recommendedTime;
    QJsonArray service;
    QString showable;
    QString smallPicture;
    QString status;
    QString studentNum;
    QJsonArray teacherIds;
    QString threadNum;
    QString vipLevelId;

    static TLModelSchema buildModelSchema();

    using Callback = std::function<void(std::shared_ptr<TLChatRoomData> room, std::optional<os::Error> error)>;
    using ListCallback = std::function<void(std::optional<QList<std::shared_ptr<TLChatRoomData>>> rooms,
                                            std::optional<os::Error> error)>;

    // REST GET "me/chatrooms" with the user token: the reply's "resources".
    static void requestchatRoomsDataByParameters(const QVariantMap& params, const QString& user,
                                                 ListCallback callback);
    // REST GET "classrooms/<id>" with the user token: the reply as one room.
    static void requestchatroomDataByID(const QString& roomId, const QString& user, Callback callback);
};
