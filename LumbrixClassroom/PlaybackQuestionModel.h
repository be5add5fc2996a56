#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>

// One question of a recorded class, with the same question fields as the
// live record; `answer` holds the reply records (nickname, starttime or
// startTime in whole seconds into the recording, role, content).
// expressionDict and heightArray are kept for the page, not read by cells.
class PlaybackQuestionModel : public TLModel<PlaybackQuestionModel> {
public:
    QString content;
    QString liveid;
    QString nickname;
    QString qid;
    QString replies;
    QString replyId;
    QString role;
    QString sn;
    QString startTime;  // whole seconds into the recording, as text
    QString status;
    QString time;
    QString uid;
    QString xid;
    QJsonObject expressionDict;
    double heightArray = 0;
    // The reply records: Undefined when the record has no "answer" entry.
    QJsonValue answer{QJsonValue::Undefined};
    bool hasAnswer() const { return !answer.isUndefined(); }
    QJsonArray answerList() const { return answer.toArray(); }

    static TLModelSchema buildModelSchema();
    static std::shared_ptr<PlaybackQuestionModel> modelWithDictionary(const QJsonObject& record,
                                                                      std::optional<os::Error>* error = nullptr);
    QJsonObject keyValues() const;
};
