#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>

// One row of the classroom's chat lists: a chat message, a flower gift or
// a room notice (a vote, a lottery result, a broadcast, a user muted or
// sent out). Mapped from the row dictionary by the field names, except the
// notice texts, whose keys hold a colon ("vote:new").
class ChatModel : public TLModel<ChatModel> {
public:
    QString avatar;
    QJsonObject chat;
    qint64 gender = 0;
    QString msg;
    QString nickname;
    QString role;  // "spadmin" teacher, "admin" assistant, else a member
    QString time;  // seconds since 1970, as text
    QString sendtime;
    QString uid;
    QString vid;
    QString isShow;  // "0" hides the vote button
    // Flowers sent: a number, or Undefined when the row is no flower gift.
    QJsonValue amount{QJsonValue::Undefined};
    QString vote_new;
    QString vote_pub;
    QString lottery_stop;
    QString broadcast;
    QString chat_disable;
    QString member_kick;
    QString launch_nickname;
    QString mess;
    QString starttime;
    QString startTime;

    static TLModelSchema buildModelSchema();

    // The fields whose keys differ from their names.
    static QHash<QString, QString> replacedKeyFromPropertyName();

    // A row dictionary mapped; null when it is not a dictionary or a field
    // holds a value of a kind it cannot take.
    static std::shared_ptr<ChatModel> modelWithDictionary(const QJsonObject& row,
                                                          std::optional<os::Error>* error = nullptr);
    // The model back as a dictionary keyed by field name; fields without a
    // value are left out.
    QJsonObject keyValues() const;
};
