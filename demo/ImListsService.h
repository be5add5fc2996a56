#pragma once

#include "demo/SchoolServer.h"

#include <QString>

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
// - GET "/api/courses/<id>/members" for each "members/course_<id>_members.json":
//   the fixture's "data" and "paging" as they stand (the plan's member pages
//   read them), plus the same entries as "resources" with the paging total as
//   the number "total" (the group information page reads these).
// The friends fixture spreads its nicknames over many index letters (pinyin
// initials, Latin names, a few under "#"); the groups ("/api/me/chatrooms")
// and the service accounts ("/api/mobileschools/apps", among them "global")
// are plain fixtures.
class ImListsService {
public:
    static constexpr const char* kFriendsPath = "/api/me/friends";
    static constexpr const char* kUsersPath = "/api/users";

    // Answers the routes above on `server` from now on.
    static std::shared_ptr<ImListsService> install(SchoolServer& server);

    explicit ImListsService(const SchoolServer& server);

    Reply friends(const RecordedRequest& request) const;
    Reply searchUsers(const RecordedRequest& request) const;
    Reply courseMembers(const QString& fixture) const;

private:
    const SchoolServer& server_;
};

}  // namespace demo
