#pragma once

#include "demo/SchoolServer.h"

#include <memory>
#include <string>

namespace demo {

// The IM side's lists of the school's REST API, answered from the fixture
// folder "imlists/":
// - GET "/api/me/friends": "imlists/me_friends.json" (one friend element is
//   not an object and one has an id that is no text).
// - GET "/api/users": the users of "imlists/users.json" that match the search
//   text "q", in three lists: "nickname" (the nickname contains it), "mobile"
//   and "qq" (equal to it). Elements that are not objects never match. An
//   empty "q" matches nobody.
class ImListsService {
public:
    static constexpr const char* kFriendsPath = "/api/me/friends";
    static constexpr const char* kUsersPath = "/api/users";

    // Answers the routes above on `server` from now on.
    static std::shared_ptr<ImListsService> install(SchoolServer& server);

    explicit ImListsService(const SchoolServer& server);

    Reply friends(const RecordedRequest& request) const;
    Reply searchUsers(const RecordedRequest& request) const;

private:
    const SchoolServer& server_;
};

}  // namespace demo
