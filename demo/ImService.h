#pragma once

#include "demo/SchoolServer.h"

#include <QJsonObject>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace demo {

// The school's IM session routes of its REST API:
// - POST "/api/im/sync": {"success": true}.
// - POST "/api/im/me/login": {"servers": {key: address}} with the servers
//   set by setServers() whose keys are not in the request's "ignoreServers"
//   (keys joined by ","), at most setServersPerReply() of them, in key order.
// - POST "/api/im/conversations" ("memberIds" "a,b"): {"no": "conv-a-b"}
//   (the ids sorted); no ids: a 400 error.
// - POST "/api/im/members" ("targetId", "targetType"): {"convNo":
//   "<targetType>-<targetId>"}; either missing: a 400 error.
class ImService {
public:
    static constexpr const char* kSyncPath = "/api/im/sync";
    static constexpr const char* kLoginPath = "/api/im/me/login";
    static constexpr const char* kConversationsPath = "/api/im/conversations";
    static constexpr const char* kMembersPath = "/api/im/members";

    // Answers the routes above on `server` from now on.
    static std::shared_ptr<ImService> install(SchoolServer& server);

    // The IM servers the school hands out (none by default).
    void setServers(const QJsonObject& servers);
    // 0: all of them.
    void setServersPerReply(int count);

    Reply sync(const RecordedRequest& request) const;
    Reply login(const RecordedRequest& request) const;
    Reply conversations(const RecordedRequest& request) const;
    Reply members(const RecordedRequest& request) const;

private:
    mutable std::mutex mutex_;
    QJsonObject servers_;
    int perReply_ = 0;
};

}  // namespace demo
