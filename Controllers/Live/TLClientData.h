#pragma once

#include "Models/TLBaseModel.h"
#include "os/foundation/Error.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One client of a room of the school's own live service.
class TLClientData : public TLModel<TLClientData> {
public:
    QString Id;
    QString appId;
    QString accountId;
    QString roomNo;
    QString clientId;
    QString clientName;
    QString role;
    QString ban;  // true: the client may not chat
    QString lastLoginTime;
    QString createdTime;
    QString updatedTime;

    static TLModelSchema buildModelSchema();

    // `ban` read as a flag ("1", "true" or a true JSON value).
    bool isBanned() const;

    using Block = std::function<void(std::shared_ptr<TLClientData> client, std::optional<os::Error> error)>;
    // GET "<url>/rooms/<roomNo>/clients/<clientId>" with the room's token:
    // the mapped record (none when the reply is no record) or the request's
    // error. Without a block nothing is sent.
    static void requestClientInfoWithUrl(const QString& url, const QString& token, const QString& roomNo,
                                         const QString& clientId, Block block);
};
