#pragma once

#include "demo/SchoolServer.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace demo {

// The school's IM session routes of its REST API:
// - POST "/api/im/sync": {"success": true}.
// - POST "/api/im/me/login": {"servers": {key: address}} with the servers
//   set by setServers() whose keys are not in the request's "ignoreServers"
//   (keys joined by ","), at most setServersPerReply() of them, in the order set.
// - POST "/api/im/conversations" ("memberIds" "a,b"): {"no": "conv-a-b"}
//   (the ids sorted); no ids: a 400 error.
// - POST "/api/im/members" ("targetId", "targetType"): {"convNo":
//   "<targetType>-<targetId>"}; either missing: a 400 error.
// - GET "/api/setting/app_im": {"enabled": the school's IM switch}, on
//   unless setAppImEnabled(false).
class ImService {
public:
    static constexpr const char* kSyncPath = "/api/im/sync";
    static constexpr const char* kLoginPath = "/api/im/me/login";
    static constexpr const char* kConversationsPath = "/api/im/conversations";
    static constexpr const char* kMembersPath = "/api/im/members";
    static constexpr const char* kAppImPath = "/api/setting/app_im";

    // Answers the routes above on `server` from now on.
    static std::shared_ptr<ImService> install(SchoolServer& server);

    // The IM servers the school hands out, as key and WebSocket address
    // (none by default).
    using Servers = std::vector<std::pair<std::string, std::string>>;
    void setServers(Servers servers);
    // 0: all of them.
    void setServersPerReply(int count);
    // The school's IM switch.
    void setAppImEnabled(bool enabled);

    Reply sync(const RecordedRequest& request) const;
    Reply login(const RecordedRequest& request) const;
    Reply conversations(const RecordedRequest& request) const;
    Reply members(const RecordedRequest& request) const;
    Reply appIm(const RecordedRequest& request) const;

private:
    mutable std::mutex mutex_;
    Servers servers_;
    int perReply_ = 0;
    bool appImEnabled_ = true;
};

}  // namespace demo
