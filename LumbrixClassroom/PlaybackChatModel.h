#pragma once

#include "Models/TLBaseModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

// One chat message of a recorded class, mapped by field name; `starttime`
// is whole seconds from the start of the recording.
class PlaybackChatModel : public TLModel<PlaybackChatModel> {
public:
    QString message;
    QString nickname;
    QString role;
    QString starttime;
    QString timestamp;
    QString xid;
    QJsonArray answer;

    static TLModelSchema buildModelSchema();
    static std::shared_ptr<PlaybackChatModel> modelWithDictionary(const QJsonObject& row,
                                                                  std::optional<os::Error>* error = nullptr);
    QJsonObject keyValues() const;
};
