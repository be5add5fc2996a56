#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>

// One question of the live question list, mapped from the room's question
// record by field name. `answer` holds the reply records as they came;
// liveid, replies, sn, startTime, status and uid are carried, not read.
class QuestionModel : public TLModel<QuestionModel> {
public:
    QString content;
    QString liveid;
    QString nickname;
    QString qid;
    QString replies;
    QString replyId;
    QString role;  // "spadmin" teacher, "admin" assistant, else a member
    QString sn;
    QString startTime;
    QString status;
    QString time;  // seconds since 1970, as text
    QString uid;
    QString xid;
    // The reply records: Undefined when the record has no "answer" entry.
    QJsonValue answer{QJsonValue::Undefined};
    bool hasAnswer() const { return !answer.isUndefined(); }
    QJsonArray answerList() const { return answer.toArray(); }

    static TLModelSchema buildModelSchema();
    // Null when the record is not a dictionary or a field holds a value of
    // a kind it cannot take.
    static std::shared_ptr<QuestionModel> modelWithDictionary(const QJsonObject& record,
                                                              std::optional<os::Error>* error = nullptr);
    // Back as a dictionary keyed by field name, fields without a value left out.
    QJsonObject keyValues() const;
};
